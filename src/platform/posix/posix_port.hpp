// The POSIX terminal's port: write(2) and read(2) on the terminal, poll(2)
// on it and on the signals, raw mode for keys and the player's own settings
// for typed lines. SIGINT, SIGTERM and SIGHUP end the run, SIGTSTP stops
// it, SIGWINCH is a window of a new size; a crash gives the terminal back
// from the signal handler and dies.
#pragma once

#include <cstdint>
#include <termios.h>

#include "port/port.hpp"

namespace yq {

class PosixPort final : public Port {
  public:
    struct Options {
        enum class Encoding { automatic, utf8, gbk };
        // automatic: a terminal gets colours and screens, anything else (a
        // file, a pipe) plain text; terminal and plain force the choice.
        enum class Output { automatic, terminal, plain };
        Encoding encoding = Encoding::automatic;
        Output output = Output::automatic;
        // A transcript keeps the game's colours.
        bool transcript_colours = false;
        int in_fd = 0;
        int out_fd = 1;
    };
    explicit PosixPort(Options options);
    // The terminal's encoding: the choice, or with `automatic` the
    // locale's. Text written outside the game (--help) follows it too.
    static GbkDecoder::Target encoding(Options::Encoding choice);
    ~PosixPort() override;
    PosixPort(const PosixPort&) = delete;
    PosixPort& operator=(const PosixPort&) = delete;

    Traits traits() const override { return traits_; }
    void send(std::string_view bytes) override;
    std::int64_t now_us() override;
    Woke wait(std::int64_t deadline_us, bool for_input) override;
    GameExit exit() override { return exit_; }
    bool take_input(InputSink& sink) override;
    void key_mode() override;
    void line_mode() override;
    Typed read_typed() override;
    ScreenSize window() override;
    void discard_input() override;
    void give_back() override;
    void stop() override;
    PrebuiltRestore* emergency() override;

  private:
    // A signal that came: what it means for the console, once.
    std::optional<Woke> signalled();
    // Reads what is there; false at the end of the input.
    bool read_some(std::string& into);
    void apply_mode();

    Options options_;
    Traits traits_;
    bool in_tty_ = false;
    bool have_saved_ = false;
    termios saved_{};
    bool raw_ = false;
    bool input_ended_ = false;
    GameExit exit_;
};

// The handlers of the signals above, installed once (by the first port).
void install_signal_handlers();

} // namespace yq
