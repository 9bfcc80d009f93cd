// Playing a play back (--replay): the game's output goes to the platform's
// console, paced by the play's own times (scaled by the speed; 0 waits not
// at all), while a clock and a held-key model of the replay's own, fed from
// the file, answer every key wait, key poll and typed line. The player's
// keys do nothing here; the platform's waits still end the run on Ctrl+C.
#pragma once

#include <cstddef>

#include "console/backend.hpp"
#include "input/keyboard.hpp"
#include "plays/play_file.hpp"

namespace yq {

class ReplayBackend final : public Backend {
  public:
    struct Options {
        // 1 the recorded pace, 2 twice as fast, 0 no waits at all.
        double speed = 1;
        // Show each typed line where it was typed, as the terminal's echo
        // did (not in a transcript, which never held it).
        bool echo_lines = false;
    };
    // `out` shows the output; null: nothing is shown (tests).
    ReplayBackend(Play play, Backend* out, Options options);

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override;
    void clear() override;
    void flush() override;
    void pause() override;
    bool key_down(int vk) override;
    std::int64_t now_us() override { return now_; }
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override;
    void discard_typeahead() override;
    void text_frame(bool scrollable) override {
        if (out_ != nullptr) out_->text_frame(scrollable);
    }
    void keep_after_exit(std::string_view gbk_line) override {
        if (out_ != nullptr) out_->keep_after_exit(gbk_line);
    }

    // Every key wait and typed line of the file has been played (the game
    // may end itself before the file's end is reached).
    bool done() const;
    bool at_end() const { return next_ >= play_.events.size(); }

  private:
    const PlayEvent* peek() const;
    // Takes in key events up to the next marker (or only those before the
    // deadline); returns the marker, or null at the end of the file.
    const PlayEvent* take_keys(std::int64_t before_us = -1);
    [[noreturn]] void end_here(const PlayEvent& end);
    [[noreturn]] void mismatch(const PlayEvent* found, const char* game_does);
    void pace();
    void echo(const std::string& typed);

    Play play_;
    Backend* out_;
    Options options_;
    Keyboard played_;
    std::size_t next_ = 0;
    bool login_taken_ = false;
    bool keys_taken_ = false;
    std::int64_t now_ = 0;
    std::int64_t real_start_ = 0;
};

} // namespace yq
