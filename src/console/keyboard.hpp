// Which keys are held down, worked out from what the terminal sends. This
// is pure: bytes and the time they arrived go in, answers come out; the
// backend does the reading.
//
// A terminal without a key-release protocol sends one byte (or sequence)
// per press and per autorepeat. A key then counts as held when its latest
// event is the one that ended the last key wait, or came after it, and is
// less than 100 ms old: a key held through a wait keeps counting through its
// autorepeat, and a key tapped before the wait never counts.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace yq {

struct KeyEvent {
    int vk = 0;        // virtual-key code
    bool ctrl = false; // sent as a control byte: Ctrl is down as well
};

// Legacy terminal bytes to key events.
class LegacyParser {
  public:
    // Appends the events in `bytes`; an escape sequence may be split
    // anywhere across calls.
    void feed(std::string_view bytes, std::deque<KeyEvent>& events);
    // An Escape that no sequence followed in time is the Escape key.
    void flush(std::deque<KeyEvent>& events);
    bool partial() const { return !escape_.empty(); }

  private:
    std::string escape_;
};

class Keyboard {
  public:
    static constexpr std::int64_t fresh_us = 100'000;

    // `one_key_per_wait`: input that is not a keyboard (a pipe, a file):
    // every key wait takes the next key, which stays held until the next.
    explicit Keyboard(bool one_key_per_wait = false) : one_key_per_wait_(one_key_per_wait) {}

    void feed(std::string_view bytes, std::int64_t now_us);
    // A lone Escape at the end of the input so far is the Escape key.
    void flush_escape(std::int64_t now_us);
    bool partial_escape() const { return parser_.partial(); }

    // A key wait begins: keys that came before it no longer count.
    void begin_wait(std::int64_t now_us);
    // Has a key press ended the wait? Takes it from the queue when so.
    bool end_wait(std::int64_t now_us);

    bool held(int vk, std::int64_t now_us) const;
    // Ctrl+C was pressed: the player wants out.
    bool interrupted() const { return interrupted_; }
    // Forget every held key (focus lost, line input in between).
    void forget();

  private:
    void apply(const KeyEvent& e, std::int64_t now_us);
    bool one_key_per_wait_;
    LegacyParser parser_;
    std::deque<KeyEvent> queue_;
    std::array<std::int64_t, 256> last_us_{};
    std::array<std::uint64_t, 256> last_seq_{};
    std::uint64_t seq_ = 0;
    std::uint64_t wait_seq_ = ~std::uint64_t{0};
    bool waiting_ = false;
    bool interrupted_ = false;
};

} // namespace yq
