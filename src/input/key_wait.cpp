/*
 * Drives key waits and polls through the caller's Keyboard, which keeps the wait's state; Ctrl+C
 * only sets a flag there, turned here into a GameExit.
 */
#include "input/key_wait.hpp"

#include "console/backend.hpp"

namespace yq {

void stop_if_interrupted(const Keyboard& keyboard) {
    if (keyboard.interrupted()) throw GameExit{interrupted_status};
}

void key_wait(Keyboard& keyboard, const KeyWaitSteps& steps) {
    steps.take_arrived();
    keyboard.begin_wait(steps.now_us());
    steps.show();
    for (;;) {
        stop_if_interrupted(keyboard);
        if (keyboard.end_wait(steps.now_us())) break;
        steps.wait_for_more();
    }
    // end_wait can itself take a queued Ctrl+C and then the key that ends the wait.
    stop_if_interrupted(keyboard);
    // The rest of a chord is on its way.
    for (std::int64_t until = keyboard.chord_deadline(); until >= 0 && steps.now_us() < until;) {
        // Later keys don't extend the deadline: a press at 200,000 us ends this at 250,000.
        steps.wait_until(until);
        stop_if_interrupted(keyboard);
    }
}

bool feed_piped_key(Keyboard& keyboard, std::string& pending, bool input_ended,
                    std::int64_t now_us) {
    if (pending.empty()) {
        if (input_ended) throw GameExit{0};
        return false;
    }
    keyboard.feed(std::string_view(pending).substr(0, 1), now_us);
    pending.erase(0, 1);
    // A lone Escape at the very end is the Escape key.
    if (pending.empty() && input_ended) keyboard.flush_escape(now_us);
    // True means a byte went in, not that a key came: ESC [ A takes three calls.
    return true;
}

bool key_held(const Keyboard& keyboard, int vk, std::int64_t now_us) {
    stop_if_interrupted(keyboard);
    return keyboard.held(vk, now_us);
}

} // namespace yq
