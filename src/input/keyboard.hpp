// Which keys are held down, worked out from what the terminal sends. This
// is pure: bytes and the time they arrived go in, answers come out; the
// backend does the reading.
//
// Exact: a terminal that speaks the kitty keyboard protocol reports every
// press, repeat and release, Ctrl included, so the set of keys down is
// known at every instant.
//
// Approximate: a terminal without a key-release protocol sends one byte (or
// sequence) per press and per autorepeat. A key then counts as held when its
// latest event is the one that ended the last key wait, or came after it,
// and is less than 100 ms old: a key held through a wait keeps counting
// through its autorepeat, and a key tapped before the wait never counts.
//
// Keys a hand presses together land some milliseconds apart. So the press
// that ends a key wait opens a chord window: the turn's polls run only once
// it has passed (key_wait.hpp), and every key pressed from that press until
// the game next waits counts as held for those polls, even one let go
// inside the window. A wait ended by a key already held (its autorepeat)
// opens none: the hand is not pressing anything new.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/input_parser.hpp"

namespace yq {

class Keyboard {
  public:
    static constexpr std::int64_t fresh_us = 100'000;
    // How long after the press that ends a key wait the polls wait for the
    // rest of a chord. Hands land "simultaneous" presses up to some 40 ms
    // apart; well under fresh_us, so that the approximation still counts
    // every press of the window at the polls.
    static constexpr std::int64_t chord_window_us = 50'000;

    // `one_key_per_wait`: input that is not a keyboard (a pipe, a file):
    // every key wait takes the next key, which stays held until the next.
    explicit Keyboard(bool one_key_per_wait = false) : one_key_per_wait_(one_key_per_wait) {}

    // The protocol is on: its reports are taken as exact. Plain bytes still
    // count by the approximation.
    void set_exact(bool exact);
    bool exact() const { return exact_; }
    // Input that is not a keyboard: one key per wait.
    bool one_key_per_wait() const { return one_key_per_wait_; }

    void feed(std::string_view bytes, std::int64_t now_us);

    // A key named by the platform itself (the Windows console, a browser, a
    // recorded play) rather than by terminal bytes. `exact`: the source
    // reports releases too, so the press holds the key until its release;
    // otherwise it counts as a key byte does, by the approximation. `ctrl`:
    // Ctrl was down with it (Ctrl+C is an interrupt in every form).
    struct Report {
        int vk = 0;
        InputEvent::Type type = InputEvent::Type::press;
        bool ctrl = false;
        bool exact = false;
        bool operator==(const Report&) const = default;
    };
    void report(const Report& key, std::int64_t now_us);
    // The window lost the focus: the releases made elsewhere never come.
    void focus_lost();

    // Called with every key event the model takes in, in its own terms, and
    // whenever it forgets the held keys (focus lost, a typed line, a stop
    // and continue) as vk focus_lost_vk: what a recorded play keeps. Empty:
    // nobody listens.
    using Listener = std::function<void(const Report&, std::int64_t now_us)>;
    void set_listener(Listener listener) { listener_ = std::move(listener); }
    // A lone Escape at the end of the input so far is the Escape key.
    void flush_escape(std::int64_t now_us);
    bool partial_escape() const { return parser_.partial(); }

    // A key wait begins: keys that came before it no longer end it.
    void begin_wait(std::int64_t now_us);
    // Has a key press ended the wait? Takes it from the queue when so.
    bool end_wait(std::int64_t now_us);
    // When the chord window of the wait that has just ended closes: the
    // polls wait until then for more keys. -1 when there is none to wait
    // for (an autorepeat ended the wait, or the keys are piped).
    std::int64_t chord_deadline() const { return chord_deadline_us_; }
    // The game waits again (a timed wait; a key wait does this itself):
    // keys tapped in the chord window no longer count.
    void close_chord();

    bool held(int vk, std::int64_t now_us) const;
    // Ctrl+C was pressed: the player wants out.
    bool interrupted() const { return interrupted_; }
    // Forget every held key (focus lost, line input in between).
    void forget();

    // Replies to the terminal queries, in the order they came.
    std::vector<InputEvent> take_replies();
    // The wheel's steps since the last call: less than 0 up, more down.
    int take_wheel() { return std::exchange(wheel_, 0); }
    void wheel(int steps) { wheel_ += steps; }

  private:
    void apply(const InputEvent& e, std::int64_t now_us);
    void apply_exact(const InputEvent& e, std::int64_t now_us);
    void apply_approximate(const InputEvent& e, std::int64_t now_us);
    void wait_ended(const InputEvent& e, bool repeat, std::int64_t now_us);
    void note_chord(const InputEvent& e);
    void drop_held();
    void tell(const InputEvent& e, std::int64_t now_us) const;

    bool one_key_per_wait_;
    bool exact_ = false;
    InputParser parser_;
    std::vector<InputEvent> parsed_;
    std::deque<InputEvent> queue_; // piped keys not yet taken
    std::vector<InputEvent> replies_;
    std::map<int, int> down_; // exact: key code -> virtual-key code
    std::array<std::int64_t, 256> last_us_{};
    std::array<std::uint64_t, 256> last_seq_{};
    std::uint64_t seq_ = 0;
    std::uint64_t wait_seq_ = ~std::uint64_t{0};
    bool waiting_ = false;
    // From the press that ended the last wait until the game waits again:
    // the keys pressed meanwhile, which count as held whether let go or not.
    bool chord_open_ = false;
    std::int64_t chord_deadline_us_ = -1;
    std::set<int> chord_;
    bool interrupted_ = false;
    int wheel_ = 0;
    Listener listener_;
};

// The virtual-key code that stands for focus lost in a listener's report.
inline constexpr int focus_lost_vk = -1;

} // namespace yq
