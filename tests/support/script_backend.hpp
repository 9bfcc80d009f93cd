// A console for tests: keys held by script, a virtual clock, and a record
// of everything written with its attribute. Nothing sleeps.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/backend.hpp"

namespace yq {

// Thrown by a key wait when the script has no step left: the test is over.
struct ScriptEnd {};

// What was on the screen at one moment: the text since the last clear.
struct Frame {
    // The game said the frame is text that flows, and whether it scrolls.
    bool flows = false;
    bool scrollable = false;
    struct Chunk {
        std::string bytes; // GBK
        int attribute;
    };
    std::vector<Chunk> chunks;

    std::string gbk() const;
    std::string text() const;               // UTF-8
    std::vector<std::string> lines() const; // UTF-8, one per screen line
    bool contains(std::string_view utf8_text) const;
    // The attribute the nth occurrence of the text was written in, -1 when
    // it is not there.
    int attribute_of(std::string_view utf8_text, int nth = 0) const;
    // The two-column cell at a screen line and column (GBK: a column is a
    // byte): its glyph in UTF-8 and its attribute.
    struct Cell {
        std::string glyph;
        int attribute = -1;
    };
    Cell cell(int line, int column) const;
};

class ScriptBackend final : public Backend {
  public:
    // Keys are written as characters: letters and digits for their keys,
    // '^' for Ctrl, so "^E" is Ctrl+E and "DA" is D and A together.
    struct Phase {
        std::int64_t after_ms = 0;
        std::string keys;
    };
    using Step = std::vector<Phase>;

    // The next key wait ends with these keys held.
    ScriptBackend& hold(std::string keys);
    // ... held from the end of the wait, then `later` from `ms` after it.
    ScriptBackend& hold_then(std::string keys, std::int64_t ms, std::string later);
    // A key pressed and let go before the polls: nothing held.
    ScriptBackend& tap() { return hold(""); }
    // A line the player types at a prompt ('\n' added).
    ScriptBackend& type(std::string line);
    std::size_t steps_left() const { return steps_.size(); }

    // Everything shown so far.
    const Frame& screen() const { return screen_; }
    // The screen at each key wait, in order.
    const std::vector<Frame>& frames() const { return frames_; }
    int attribute() const { return attribute_; }
    int clears() const { return clears_; }
    int pauses() const { return pauses_; }
    int line_reads() const { return line_reads_; }
    bool typeahead_discarded() const { return discarded_; }
    // Virtual time of every byte written, in the order written.
    struct Stamp {
        char byte;
        std::int64_t at_us;
    };
    const std::vector<Stamp>& stamps() const { return stamps_; }
    // The log of calls, as short words: "clear", "pause", "sleep 30", ...
    const std::vector<std::string>& log() const { return log_; }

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
    void keep_after_exit(std::string_view gbk_line) override;
    void text_frame(bool scrollable) override;
    // The lines kept for after the run, with their attributes.
    const Frame& kept_after_exit() const { return kept_; }

  private:
    std::deque<Step> steps_;
    Step current_;
    std::int64_t pause_ended_ = 0;
    std::deque<std::string> lines_;
    Frame screen_;
    Frame kept_;
    std::vector<Frame> frames_;
    std::vector<Stamp> stamps_;
    std::vector<std::string> log_;
    std::int64_t now_ = 0;
    int attribute_ = 7;
    int clears_ = 0;
    int pauses_ = 0;
    int line_reads_ = 0;
    bool discarded_ = false;
};

} // namespace yq
