// The console the game plays on, on every platform: the game's calls in,
// the bytes of its writer (a screen's frame writer, or a transcript's) out
// through the platform's port, held keys from the port's input. Every rule
// lives here once, for every platform:
//   - the first word of the game opens its first frame, on a screen of the
//     game's own where the platform has one;
//   - a key wait takes the keys that came before it, begins, shows the
//     frame, and waits for a key (input/key_wait.hpp); input that is no
//     keyboard gives one key per wait;
//   - a timed wait flushes, and Ctrl+C or a signal ends it at once;
//   - a typed line is shown with the colour the game set and the cursor in
//     one write; its CR before the line end goes, its text becomes GBK;
//     Ctrl+C ends it, and the run;
//   - a window that changes size gets the current frame again at once;
//   - a run stopped from outside gives the terminal back, and takes it and
//     draws its frame again when continued;
//   - at the end, everything is given back in one order, and input typed
//     and not read is thrown away, so that none of it reaches the shell.
// A terminal's keyboard is asked about the kitty keyboard protocol at the
// first key wait, and the protocol is pushed in key mode and popped, fenced
// by a query, before a typed line and at the end (keyboard_handshake.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/backend.hpp"
#include "frame/frame_writer.hpp"
#include "frame/transcript_writer.hpp"
#include "input/console_keys.hpp"
#include "input/keyboard.hpp"
#include "port/keyboard_handshake.hpp"
#include "port/port.hpp"
#include "port/wake_ups.hpp"

namespace yq {

class PlatformConsole final : public Backend, private InputSink {
  public:
    struct Options {
        // How held keys are known on a terminal: ask it, or force the
        // choice.
        using Keys = KeyboardHandshake::Keys;
        Keys keys = Keys::automatic;
        // How long to wait for the terminal's answers.
        std::int64_t reply_timeout_us = 300'000;
    };
    PlatformConsole(Port& port, Options options);
    // ... on a port of its own.
    PlatformConsole(std::unique_ptr<Port> port, Options options);
    ~PlatformConsole() override;
    PlatformConsole(const PlatformConsole&) = delete;
    PlatformConsole& operator=(const PlatformConsole&) = delete;

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override { writer_.set_attribute(attribute); }
    void clear() override;
    void flush() override;
    void pause() override;
    bool key_down(int vk) override;
    std::int64_t now_us() override { return port_.now_us(); }
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override;
    void discard_typeahead() override;
    void text_frame(bool scrollable) override;
    void keep_after_exit(std::string_view gbk_line) override;
    Keyboard* keyboard() override { return &keyboard_; }

    // Gives everything back; the end of the run. Safe to call more than
    // once (the destructor does it too).
    void give_back();

    // What the platform is.
    const Port::Traits& traits() const { return traits_; }
    // Held keys are reported exactly (the keyboard protocol is on, or the
    // platform names its keys).
    bool exact_keys() const { return keyboard_.exact(); }

  private:
    // InputSink: what the port hands over.
    void bytes(std::string_view bytes, std::int64_t at_us) override;
    void records(std::span<const ConsoleRecord> records, std::int64_t at_us) override;
    void page(const PageEvent& event) override;

    void send(std::string_view bytes);
    void begin();
    bool protocol_ask_due() const;
    void enter_key_mode();
    void leave_key_mode();
    void take_arrived();
    void wait_for_keys();
    void wait_for_chord(std::int64_t deadline_us);
    void read_typed();
    std::optional<std::string> next_line();
    void handle(Port::Woke woke);
    void handle_deferred();
    void follow_window();
    void suspend();
    void tell_modes_again(bool own_screen);
    void redraw();
    void restore_output();
    void check_exit();
    void want_wheel(bool on);
    void take_wheel();

    std::unique_ptr<Port> owned_;
    Port& port_;
    Port::Traits traits_;
    // The game's output goes to a screen, through the frame writer that
    // also tells the screen's modes, or to a transcript: whichever the
    // port's output is, picked once.
    std::unique_ptr<FrameWriter> screen_;
    std::unique_ptr<TranscriptWriter> transcript_;
    Writer& writer_; // the one of the two there is
    Keyboard keyboard_;
    ConsoleKeys console_keys_;

    // The keyboard is a terminal's, asked what it speaks (else there is no
    // keyboard, or one that names its keys itself).
    std::optional<KeyboardHandshake> handshake_;
    DeferredWakeUps deferred_;

    // Bytes typed or piped and not yet taken by a key wait or a line, and
    // whether more can come.
    struct TypedInput {
        std::string bytes;
        bool ended = false;
    } typed_;

    // The first word of the game opens the first frame.
    bool begun_ = false;
    // Key mode: keys one by one (else line mode: the platform edits a line).
    bool key_mode_ = false;
    // The keyboard is gone: a key wait ends the run.
    bool input_ended_ = false;
    // The terminal is the player's again: giving back twice does nothing.
    bool given_back_ = false;
    // A key wait is on: a resize may make its frame scroll, or stop.
    bool key_waiting_ = false;
    // ... and the wheel scrolls its frame (asked of the platform).
    bool wheel_ = false;
};

} // namespace yq
