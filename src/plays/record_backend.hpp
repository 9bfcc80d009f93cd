// Recording a play (--record): a console that stands between the game and
// the platform's own. Output and waits go through to the platform; the
// platform's held-key model is listened to, and every key event it takes
// in is written down with its time as it comes, so that a play cut short
// keeps everything up to there.
//
// Exact replay needs the game to see the same keys at every poll and the
// same clock, so the game is answered here, not by the platform: from a
// model of its own fed with just what the file keeps, and from a clock that
// moves only where a replay's clock moves too (at the end of a key wait, a
// timed wait or a typed line). Events are stamped so that a replay hands
// each to the same wait: those of a timed wait to before its deadline,
// those of a key wait up to the "go" that ends it.
#pragma once

#include <functional>
#include <string>

#include "console/backend.hpp"
#include "input/keyboard.hpp"
#include "plays/play_file.hpp"
#include "state/settings.hpp"

namespace yq {

class RecordBackend final : public Backend {
  public:
    // Where the file's text goes, a few lines at a time.
    using Sink = std::function<void(std::string_view text)>;
    // The platform must have a held-key model (keyboard() not null). The
    // play starts from these settings; `continued` is the save code the
    // login takes under --continue, when it takes one.
    RecordBackend(Backend& platform, Sink sink, const Settings& settings,
                  std::optional<std::string> continued = std::nullopt);
    ~RecordBackend() override;
    RecordBackend(const RecordBackend&) = delete;
    RecordBackend& operator=(const RecordBackend&) = delete;

    // The play ended with this status (a refused save code, the input's
    // end): written unless a wait has written the end already.
    void finish(int status);

    void write(std::string_view gbk) override { platform_.write(gbk); }
    void set_attribute(int attribute) override { platform_.set_attribute(attribute); }
    void clear() override { platform_.clear(); }
    void flush() override { platform_.flush(); }
    void pause() override;
    bool key_down(int vk) override;
    std::int64_t now_us() override { return now_; }
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override;
    void discard_typeahead() override;
    void text_frame(bool scrollable) override { platform_.text_frame(scrollable); }
    void keep_after_exit(std::string_view gbk_line) override {
        platform_.keep_after_exit(gbk_line);
    }
    Keyboard* keyboard() override { return platform_.keyboard(); }

  private:
    enum class Phase { none, sleep };
    void heard(const Keyboard::Report& report);
    std::int64_t real_ms();
    std::int64_t stamp();
    void add(PlayEvent event);
    void write_header();
    void ended(int status);
    template <class F>
    auto noting_the_end(F&& wait);

    Backend& platform_;
    Sink sink_;
    Play play_;
    bool header_written_ = false;
    bool ended_ = false;
    bool lines_read_ = false;
    std::vector<PlayEvent> held_back_; // events before the header
    Keyboard played_;
    std::int64_t start_us_ = 0; // the platform's clock at the start
    std::int64_t now_ = 0;      // the game's clock: time since the start
    std::int64_t floor_ms_ = 0; // no event of the current wait comes earlier
    Phase phase_ = Phase::none;
    std::int64_t deadline_ = 0;
};

} // namespace yq
