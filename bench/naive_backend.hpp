// The console as a direct port of the original shell commands would drive
// it: a `clear` process for every clear, a colour sequence before every
// piece of text, and a write to the terminal after every piece. The
// benchmark draws the same frames through it to show what the real backend
// saves.
#pragma once

#include <string>

#include "console/backend.hpp"
#include "console/gbk.hpp"

namespace yq::bench {

class NaiveBackend final : public Backend {
  public:
    NaiveBackend(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override { attribute_ = attribute; }
    void clear() override;
    void flush() override {}
    void pause() override;
    bool key_down(int vk) override { return vk == held_; }
    std::int64_t now_us() override;
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override { return std::nullopt; }
    void discard_typeahead() override {}

  private:
    int in_fd_;
    int out_fd_;
    int attribute_ = 7;
    int held_ = -1;
    GbkDecoder decoder_;
};

} // namespace yq::bench
