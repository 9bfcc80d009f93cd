// The rules of a key wait and of a key poll, the same on every platform;
// a backend supplies only how input arrives and how a frame is shown.
//
// A key wait:
//   1. takes in every key that has already arrived, so that keys pressed
//      before the wait (during a story text, or the Enter of a typed line)
//      do not end it;
//   2. begins the wait, and only then shows the frame, so that a key
//      pressed on seeing the frame always counts, even one pressed while
//      the screen is still being set up;
//   3. blocks for more input until Keyboard::end_wait says a key (not a
//      modifier alone) ended it;
//   4. keeps taking input until the chord window of that press has passed,
//      so that keys a hand presses together count together.
// Ctrl+C, at any point of a wait or a poll, ends the run: GameExit{interrupted_status}.
//
// How a backend uses it, for instance:
//   void MyBackend::pause() {
//       key_wait(keyboard_, {.now_us = [this] { return now_us(); },
//                            .take_arrived = [this] { read_records(); },
//                            .show = [this] { flush(); },
//                            .wait_for_more = [this] { block_for_input(); },
//                            .wait_until = [this](auto t) { block_for_input(t); }});
//   }
//   bool MyBackend::key_down(int vk) {
//       read_records();
//       return key_held(keyboard_, vk, now_us());
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "input/keyboard.hpp"

namespace yq {

struct KeyWaitSteps {
    std::function<std::int64_t()> now_us;
    // Feeds the keyboard whatever input has arrived; never blocks.
    std::function<void()> take_arrived;
    // Makes the frame visible (a flush, and whatever the keys need first).
    std::function<void()> show;
    // Blocks until more input may have come (no busy loop: a wait on the
    // input, a timer for a pending Escape) and feeds it to the keyboard.
    // Throws GameExit{0} when the input has ended for good.
    std::function<void()> wait_for_more;
    // Blocks until more input may have come or the deadline (on now_us's
    // clock) has passed, and feeds what came to the keyboard; when the
    // input has ended, just until the deadline.
    std::function<void(std::int64_t deadline_us)> wait_until;
};

// Blocks until the player presses a key; shows nothing of its own.
void key_wait(Keyboard& keyboard, const KeyWaitSteps& steps);

// Is the key held at this instant? Feed the keyboard what has arrived
// first.
bool key_held(const Keyboard& keyboard, int vk, std::int64_t now_us);

// Keys from input that is not a keyboard (a pipe, a file): each key wait
// takes the next byte, leaving the rest of the stream for a later line
// read. Feeds one byte of `pending` to the keyboard; false when none is
// there and more must be waited for. Throws GameExit{0} when none is there
// and `input_ended`.
bool feed_piped_key(Keyboard& keyboard, std::string& pending, bool input_ended,
                    std::int64_t now_us);

// Ends the run when the player pressed Ctrl+C: for every wait that is not
// a key wait (a timed sleep, the typewriter's pacing), each time it wakes
// for input, so that Ctrl+C ends it at once and not when its time is up.
void stop_if_interrupted(const Keyboard& keyboard);

} // namespace yq
