// A console that hands every call on to another. A test derives from it to
// watch or change only the calls it cares about.
#pragma once

#include "console/backend.hpp"

namespace yq::test {

class PassingConsole : public Backend {
  public:
    explicit PassingConsole(Backend& inner) : inner_(inner) {}

    void write(std::string_view gbk) override { inner_.write(gbk); }
    void set_attribute(int attribute) override { inner_.set_attribute(attribute); }
    void clear() override { inner_.clear(); }
    void flush() override { inner_.flush(); }
    void pause() override { inner_.pause(); }
    bool key_down(int vk) override { return inner_.key_down(vk); }
    std::int64_t now_us() override { return inner_.now_us(); }
    void sleep_until(std::int64_t deadline_us) override { inner_.sleep_until(deadline_us); }
    std::optional<std::string> read_line() override { return inner_.read_line(); }
    void discard_typeahead() override { inner_.discard_typeahead(); }
    void text_frame(bool scrollable) override { inner_.text_frame(scrollable); }
    void keep_after_exit(std::string_view gbk_line) override { inner_.keep_after_exit(gbk_line); }
    Keyboard* keyboard() override { return inner_.keyboard(); }

  protected:
    Backend& inner_;
};

} // namespace yq::test
