// The console's talk with a terminal about the kitty keyboard protocol,
// which reports every key's press, repeat and release, so that held keys
// are known exactly:
//   - asked once, at the first key wait: a flags query, then the attributes
//     query. Every terminal answers the attributes query, so a flags reply
//     before its answer means yes, and a terminal without the protocol
//     costs no waiting (300 ms at most for one that answers nothing);
//   - pushed in key mode;
//   - popped before a typed line and at the end, behind a fence: after the
//     pop the attributes are asked for again, and whatever arrives before
//     the answer was sent under the protocol and is read as keys, not as
//     typed text (nor, at the end, left for the shell).
// While an answer is awaited the player's keys keep coming: they are kept,
// and what comes after the answer goes on to the console as any input. A
// change of the window, a stop, a continue or an end that comes meanwhile
// waits in the console's DeferredWakeUps until the terminal has answered.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/frame_writer.hpp"
#include "input/keyboard.hpp"
#include "port/port.hpp"
#include "port/wake_ups.hpp"

namespace yq {

class KeyboardHandshake final : private InputSink {
  public:
    // Ask the terminal, or take the protocol as spoken or not.
    enum class Keys { automatic, kitty, legacy };

    // What the handshake shares with the console it works for: where the
    // input after an answer goes, the wake-ups that wait meanwhile, and
    // whether the input has ended (then no answer is waited for).
    struct Console {
        InputSink& input;
        DeferredWakeUps& deferred;
        bool& input_ended;
    };

    KeyboardHandshake(Port& port, FrameWriter& screen, Keyboard& keyboard, Console console,
                      Keys keys, std::int64_t reply_timeout_us);

    // The terminal is still to be asked.
    bool ask_due() const { return protocol_ == Protocol::unknown; }
    // Asks, and waits for the answer.
    void ask();
    // Key mode: where the terminal speaks the protocol, the flags pushed
    // and its reports taken as exact.
    void push();
    // Out of key mode: the flags popped behind the fence, held keys known
    // by the approximation again. Nothing when none were pushed.
    void pop_fenced();

  private:
    enum class Protocol { unknown, spoken, not_spoken };

    // InputSink, while an answer is awaited.
    void bytes(std::string_view bytes, std::int64_t at_us) override;
    void records(std::span<const ConsoleRecord> records, std::int64_t at_us) override;
    void page(const PageEvent& event) override;

    // Sends the queries written so far, then waits for the answer to the
    // attributes query. True when a flags reply came before it.
    bool await_attributes();
    void take_input();

    Port& port_;
    FrameWriter& screen_;
    Keyboard& keyboard_;
    Console console_;
    std::int64_t reply_timeout_us_;
    Protocol protocol_;
    bool awaiting_ = false;      // the attributes reply is yet to come
    bool flags_replied_ = false; // ... and a flags reply came before it
};

} // namespace yq
