// The POSIX terminal: raw mode while keys are polled, line mode with echo
// while a line is typed, frames from the shared frame writer written with
// one write each. The game plays on the alternate screen; terminals that
// speak the kitty keyboard protocol report presses and releases, so held
// keys are exact there.
#pragma once

#include <memory>
#include <string>
#include <termios.h>

#include "console/backend.hpp"
#include "console/frame_writer.hpp"
#include "console/keyboard.hpp"

namespace yq {

struct TerminalOptions {
    enum class Encoding { automatic, utf8, gbk };
    // automatic: ask the terminal; kitty and legacy force the choice.
    enum class Keys { automatic, kitty, legacy };
    // automatic: a terminal gets colours and screens, anything else (a
    // file, a pipe) plain text; terminal and plain force the choice.
    enum class Output { automatic, terminal, plain };
    Encoding encoding = Encoding::automatic;
    Keys keys = Keys::automatic;
    Output output = Output::automatic;
    int in_fd = 0;
    int out_fd = 1;
    // How long to wait for the terminal's answers at the start of play.
    std::int64_t reply_timeout_us = 300'000;
};

// The encoding the terminal takes: the choice, or with `automatic` the
// locale's (a GBK locale gets GBK, everything else UTF-8). Text written
// outside the game (--help, complaints) follows it too.
GbkDecoder::Target terminal_encoding(TerminalOptions::Encoding choice);

class TerminalBackend final : public Backend {
  public:
    explicit TerminalBackend(TerminalOptions options = {});
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override { writer_.set_attribute(attribute); }
    void clear() override { writer_.clear(); }
    void flush() override;
    void pause() override;
    bool key_down(int vk) override;
    std::int64_t now_us() override;
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override;
    void discard_typeahead() override;
    void keep_after_exit(std::string_view gbk_line) override;
    Keyboard* keyboard() override { return &keyboard_; }

    // Puts the terminal back as it was found. Safe to call more than once.
    void restore();

    // The terminal's encoding after the locale and the options.
    bool utf8_output() const { return writer_.target() == GbkDecoder::Target::utf8; }
    // Held keys are reported exactly (the keyboard protocol is on).
    bool exact_keys() const { return protocol_; }

  private:
    void enter_key_mode();
    void leave_key_mode();
    void line_mode();
    void raw_mode();
    void detect_protocol();
    void push_flags();
    void pop_flags_fenced();
    bool await_attributes(std::int64_t deadline_us);
    void suspend();
    void resume();
    void write_out(std::string_view bytes);
    // A key wait's block for more keys.
    void wait_for_keys();
    // Waits for input or a signal until the deadline (-1: no deadline) and
    // takes in what arrived. Returns false when the deadline passed.
    bool wait_input(std::int64_t deadline_us);
    // The same without reading: is input there before the deadline?
    bool wait_readable(std::int64_t deadline_us, bool defer_signals);
    void take_available();
    bool read_some();
    void check_signals();

    TerminalOptions options_;
    FrameWriter writer_;
    bool in_tty_ = false;
    // The output is a terminal that takes modes and queries.
    bool out_tty_ = false;
    bool have_saved_ = false;
    termios saved_{};
    bool key_mode_ = false;
    bool raw_ = false;
    bool input_ended_ = false;
    bool detected_ = false;
    bool protocol_ = false;

    std::string typeahead_; // bytes read but not yet parsed as keys or lines
    Keyboard keyboard_;
};

// Signals that end the run (SIGINT, SIGTERM, SIGHUP) are caught and turned
// into a GameExit at the next wait; SIGTSTP gives the terminal back and
// stops; crash signals give the terminal back and die. Installs the handlers
// once.
void install_signal_handlers();

} // namespace yq
