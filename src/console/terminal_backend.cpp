#include "console/terminal_backend.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/key_wait.hpp"

namespace yq {
namespace {

int signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t pending[NSIG] = {};

extern "C" void on_signal(int sig) {
    pending[sig] = 1;
    int saved = errno;
    if (signal_pipe[1] >= 0) {
        ssize_t n = ::write(signal_pipe[1], "s", 1);
        (void)n;
    }
    errno = saved;
}

// What a dying process writes to give the terminal back.
struct Emergency {
    int out_fd = -1;
    int in_fd = -1;
    volatile std::sig_atomic_t have_termios = 0;
    termios saved{};
    PrebuiltRestore text;
};
Emergency emergency;

extern "C" void on_crash(int sig) {
    std::string_view text = emergency.text.bytes();
    if (emergency.out_fd >= 0 && !text.empty()) {
        ssize_t n = ::write(emergency.out_fd, text.data(), text.size());
        (void)n;
    }
    if (emergency.have_termios != 0) ::tcsetattr(emergency.in_fd, TCSANOW, &emergency.saved);
    // Installed with SA_RESETHAND: this raise kills with the default action.
    ::raise(sig);
}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

void catch_signal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

// A lone Escape byte is the Escape key when no sequence follows in 50 ms.
constexpr std::int64_t escape_timeout_us = 50'000;

constexpr const char* flags_query = "\x1b[?u";
constexpr const char* attributes_query = "\x1b[c";

bool names_utf8(const char* s) {
    if (s == nullptr) return false;
    std::string v(s);
    for (auto& ch : v)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

bool names_gbk(const char* s) {
    if (s == nullptr) return false;
    std::string v(s);
    for (auto& ch : v)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return v == "GBK" || v == "GB18030" || v == "CP936" || v == "GB2312";
}

} // namespace

// The terminal's encoding, from the locale's codeset. Nearly always UTF-8;
// GBK and GB18030 terminals take the game's bytes as they are. When the
// locale cannot be loaded the C library reports ASCII, and the environment
// is asked instead; UTF-8 is the safe default.
GbkDecoder::Target terminal_encoding(TerminalOptions::Encoding choice) {
    if (choice == TerminalOptions::Encoding::utf8) return GbkDecoder::Target::utf8;
    if (choice == TerminalOptions::Encoding::gbk) return GbkDecoder::Target::gbk;
    if (std::setlocale(LC_CTYPE, "") != nullptr && names_gbk(nl_langinfo(CODESET)))
        return GbkDecoder::Target::gbk;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v == nullptr || *v == '\0') continue;
        if (names_utf8(v)) return GbkDecoder::Target::utf8;
        std::string s(v);
        auto dot = s.find('.');
        if (dot != std::string::npos && names_gbk(s.substr(dot + 1).c_str()))
            return GbkDecoder::Target::gbk;
        break;
    }
    return GbkDecoder::Target::utf8;
}

namespace {

// A transcript in a file or a pipe is read later, as text: colours, cursor
// moves and screen switches would only garble it.
FrameWriter::Options writer_options(const TerminalOptions& o) {
    bool plain = o.output == TerminalOptions::Output::plain ||
                 (o.output == TerminalOptions::Output::automatic && ::isatty(o.out_fd) == 0);
    return {.target = terminal_encoding(o.encoding),
            .plain = plain,
            .alternate_screen = !plain && ::isatty(o.out_fd) != 0};
}

// The window's size, {0, 0} when the terminal does not say.
ScreenSize window_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_col, ws.ws_row};
}

void drain_signal_pipe() {
    char drain[16];
    while (signal_pipe[0] >= 0 && ::read(signal_pipe[0], drain, sizeof drain) > 0) {}
}

} // namespace

void install_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (::pipe(signal_pipe) == 0) {
        for (int fd : signal_pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : ending_signals)
        catch_signal(sig);
    catch_signal(SIGTSTP);
    catch_signal(SIGCONT);
    catch_signal(SIGWINCH);
    struct sigaction sa {};
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    for (int sig : crash_signals)
        ::sigaction(sig, &sa, nullptr);
    // A closed terminal or pipe shows up as a failed write, not a death.
    std::signal(SIGPIPE, SIG_IGN);
}

TerminalBackend::TerminalBackend(TerminalOptions options)
    : options_(options), writer_(writer_options(options)), keyboard_(!::isatty(options.in_fd)) {
    in_tty_ = ::isatty(options_.in_fd) != 0;
    out_tty_ = ::isatty(options_.out_fd) != 0 && !writer_.plain();
    if (in_tty_ && ::tcgetattr(options_.in_fd, &saved_) == 0) have_saved_ = true;
    emergency.out_fd = options_.out_fd;
    emergency.in_fd = options_.in_fd;
    emergency.saved = saved_;
    emergency.have_termios = have_saved_ ? 1 : 0;
    // Only a terminal has modes to give back.
    if (out_tty_)
        writer_.publish_to(&emergency.text);
    else
        emergency.text.publish({});
    if (out_tty_) writer_.set_window(window_size(options_.out_fd));
    install_signal_handlers();
    line_mode();
}

TerminalBackend::~TerminalBackend() {
    restore();
    writer_.publish_to(nullptr);
}

void TerminalBackend::restore() {
    write_out(writer_.restore());
    if (have_saved_) ::tcsetattr(options_.in_fd, TCSANOW, &saved_);
    key_mode_ = raw_ = false;
    writer_.restore_sent();
}

std::int64_t TerminalBackend::now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void TerminalBackend::write(std::string_view gbk) {
    // The game's screen from its first word on: the login goes away with it
    // at the end, typed code and all.
    if (out_tty_ && !writer_.on_alternate_screen()) writer_.clear();
    writer_.write(gbk);
}

void TerminalBackend::keep_after_exit(std::string_view gbk_line) {
    writer_.keep_after_exit(gbk_line);
}

void TerminalBackend::flush() {
    write_out(writer_.flush());
}

void TerminalBackend::write_out(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(options_.out_fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{options_.out_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return; // the terminal is gone; the input side will notice
        }
    }
}

void TerminalBackend::line_mode() {
    if (!have_saved_) return;
    // The player's own settings, but Ctrl+C typed into a line must not
    // throw away what the game has written and the terminal not yet shown
    // (the cursor shown again for the typing, say): the game gives the
    // terminal back after it, and counts on what it sent.
    termios line = saved_;
    line.c_lflag |= NOFLSH;
    ::tcsetattr(options_.in_fd, TCSANOW, &line);
    raw_ = false;
}

void TerminalBackend::raw_mode() {
    if (!have_saved_) return;
    termios raw = saved_;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No echo, no line editing, and Ctrl+C, Ctrl+Z and Ctrl+E reach the
    // game as bytes instead of signals.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(options_.in_fd, TCSANOW, &raw);
    raw_ = true;
}

bool TerminalBackend::await_attributes(std::int64_t deadline_us) {
    // Replies come mixed with the player's keys; the keys are kept. What
    // comes after the attributes reply is left unread: after a pop it is
    // the start of a typed line.
    bool flags = false;
    for (;;) {
        for (;;) {
            pollfd p{options_.in_fd, POLLIN, 0};
            if (input_ended_ || ::poll(&p, 1, 0) <= 0 || !read_some()) break;
        }
        std::size_t used = 0;
        while (used < typeahead_.size()) {
            keyboard_.feed(std::string_view(typeahead_).substr(used, 1), now_us());
            ++used;
            for (const auto& r : keyboard_.take_replies()) {
                if (r.kind == InputEvent::Kind::flags_reply) flags = true;
                if (r.kind == InputEvent::Kind::attributes_reply) {
                    typeahead_.erase(0, used);
                    return flags;
                }
            }
        }
        typeahead_.clear();
        if (input_ended_ || !wait_readable(deadline_us, true)) return flags;
    }
}

void TerminalBackend::detect_protocol() {
    detected_ = true;
    switch (options_.keys) {
    case TerminalOptions::Keys::kitty:
        protocol_ = true;
        return;
    case TerminalOptions::Keys::legacy:
        protocol_ = false;
        return;
    case TerminalOptions::Keys::automatic:
        break;
    }
    if (!in_tty_ || !out_tty_) return;
    // A flags reply before the attributes reply: the protocol is there.
    // Every terminal answers the attributes request, so a terminal without
    // the protocol costs no waiting.
    writer_.control(flags_query);
    writer_.control(attributes_query);
    flush();
    protocol_ = await_attributes(now_us() + options_.reply_timeout_us);
    check_signals();
}

void TerminalBackend::push_flags() {
    if (!protocol_ || !out_tty_) return;
    writer_.push_keyboard_flags();
    keyboard_.set_exact(true);
}

void TerminalBackend::pop_flags_fenced() {
    // Pop, then ask for the attributes: whatever comes before the answer
    // was sent under the protocol and is read as keys, not as typed text.
    if (!writer_.pop_keyboard_flags()) return;
    writer_.control(attributes_query);
    flush();
    await_attributes(now_us() + options_.reply_timeout_us);
    keyboard_.set_exact(false);
    check_signals();
}

void TerminalBackend::enter_key_mode() {
    if (key_mode_) return;
    key_mode_ = true;
    raw_mode();
    if (!in_tty_ || !out_tty_) {
        detected_ = true;
        return;
    }
    if (!detected_) detect_protocol();
    // Keys that came after the terminal's answers.
    take_available();
    push_flags();
    // Losing the focus loses key releases: the terminal says when.
    writer_.set_focus_reports(true);
    writer_.hide_cursor();
}

void TerminalBackend::leave_key_mode() {
    if (!key_mode_) return;
    key_mode_ = false;
    pop_flags_fenced();
    writer_.set_focus_reports(false);
    writer_.show_cursor();
    flush();
    line_mode();
}

void TerminalBackend::suspend() {
    // Stopped from outside: give the terminal back, stop, and take it up
    // again when continued.
    bool was_key_mode = key_mode_, was_screen = writer_.on_alternate_screen();
    flush();
    restore();
    std::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Continued.
    catch_signal(SIGTSTP);
    pending[SIGCONT] = 0;
    if (was_screen) writer_.enter_alternate_screen();
    if (was_key_mode)
        enter_key_mode();
    else
        writer_.show_cursor(); // stopped while a line was typed: it stays in sight
    resume();
}

void TerminalBackend::resume() {
    if (raw_)
        raw_mode();
    else
        line_mode();
    keyboard_.forget();
    // The window may have changed while the game was stopped.
    if (out_tty_) writer_.set_window(window_size(options_.out_fd));
    write_out(writer_.redraw());
}

void TerminalBackend::check_signals() {
    drain_signal_pipe();
    for (int sig : ending_signals) {
        if (pending[sig] == 0) continue;
        pending[sig] = 0;
        throw GameExit{128 + sig, sig};
    }
    if (pending[SIGTSTP] != 0) {
        pending[SIGTSTP] = 0;
        suspend();
    }
    if (pending[SIGCONT] != 0) {
        // Stopped by someone else and continued: the shell may have put
        // its own settings on the terminal meanwhile.
        pending[SIGCONT] = 0;
        resume();
    }
    if (pending[SIGWINCH] != 0) {
        // The window changed size: the current frame again at once, for
        // the new size (or the notice that it is too small), not at the
        // next key. Waits are between flushes: nothing is pending here.
        pending[SIGWINCH] = 0;
        if (out_tty_) {
            flush();
            write_out(writer_.resize(window_size(options_.out_fd)));
        }
    }
}

bool TerminalBackend::read_some() {
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(options_.in_fd, buffer, sizeof buffer);
        if (n > 0) {
            typeahead_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        input_ended_ = true; // end of file, or the terminal hung up (EIO)
        return false;
    }
}

void TerminalBackend::take_available() {
    // On a keyboard, every byte that has arrived becomes a key event now,
    // stamped with the time it was seen.
    if (!key_mode_ || !in_tty_) return;
    for (;;) {
        pollfd p{options_.in_fd, POLLIN, 0};
        if (input_ended_ || ::poll(&p, 1, 0) <= 0 || !read_some()) break;
    }
    if (!typeahead_.empty()) {
        keyboard_.feed(typeahead_, now_us());
        typeahead_.clear();
    }
}

bool TerminalBackend::wait_readable(std::int64_t deadline_us, bool defer_signals) {
    // Signals wait only while the terminal's answer is awaited, and that
    // answer comes on the input even when a typed line is about to begin.
    bool want_input = !input_ended_ && (defer_signals || !in_tty_ || key_mode_);
    pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {options_.in_fd, POLLIN, 0}};
    timespec timeout{};
    timespec* t = nullptr;
    if (deadline_us >= 0) {
        std::int64_t left = std::max<std::int64_t>(0, deadline_us - now_us());
        timeout.tv_sec = static_cast<time_t>(left / 1'000'000);
        timeout.tv_nsec = static_cast<long>(left % 1'000'000) * 1000;
        t = &timeout;
    }
    int r = ::ppoll(fds, want_input ? 2 : 1, t, nullptr);
    if (defer_signals)
        drain_signal_pipe(); // handled once the terminal has answered
    else
        check_signals();
    if (r < 0) return true;
    return r > 0; // 0: the deadline passed
}

bool TerminalBackend::wait_input(std::int64_t deadline_us) {
    if (!wait_readable(deadline_us, false)) return false;
    // A typed line waits in the terminal until it is asked for.
    if (in_tty_ && !key_mode_) return true;
    pollfd p{options_.in_fd, POLLIN, 0};
    if (!input_ended_ && ::poll(&p, 1, 0) > 0) {
        read_some();
        if (in_tty_) take_available();
    }
    return true;
}

void TerminalBackend::pause() {
    // Key mode starts as the frame is shown: a key pressed while the
    // terminal is still being asked counts too.
    key_wait(keyboard_, {.now_us = [this] { return now_us(); },
                         .take_arrived = [this] { take_available(); },
                         .show =
                             [this] {
                                 flush();
                                 enter_key_mode();
                                 flush();
                             },
                         .wait_for_more = [this] { wait_for_keys(); }});
}

void TerminalBackend::wait_for_keys() {
    if (!in_tty_) {
        if (!feed_piped_key(keyboard_, typeahead_, input_ended_, now_us())) wait_input(-1);
        return;
    }
    if (input_ended_) throw GameExit{0};
    if (keyboard_.partial_escape()) {
        if (!wait_input(now_us() + escape_timeout_us)) keyboard_.flush_escape(now_us());
    } else {
        wait_input(-1);
    }
}

bool TerminalBackend::key_down(int vk) {
    if (!key_mode_) {
        enter_key_mode();
        flush();
    }
    take_available();
    return key_held(keyboard_, vk, now_us());
}

void TerminalBackend::sleep_until(std::int64_t deadline_us) {
    flush();
    // Ctrl+C ends the wait the moment it arrives, not when the time is up.
    stop_if_interrupted(keyboard_);
    while (now_us() < deadline_us) {
        wait_input(deadline_us);
        stop_if_interrupted(keyboard_);
    }
}

std::optional<std::string> TerminalBackend::read_line() {
    // The echo of what the player types takes the colour the game set.
    writer_.colour_now();
    flush();
    bool was_key_mode = key_mode_;
    if (in_tty_) {
        leave_key_mode();
        // The player sees where the typing goes.
        writer_.show_cursor();
    }
    flush();
    std::optional<std::string> result;
    for (;;) {
        auto nl = typeahead_.find('\n');
        if (nl != std::string::npos) {
            result = typeahead_.substr(0, nl + 1);
            typeahead_.erase(0, nl + 1);
            break;
        }
        if (input_ended_) {
            if (!typeahead_.empty()) result = std::move(typeahead_);
            typeahead_.clear();
            break;
        }
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {options_.in_fd, POLLIN, 0}};
        ::poll(fds, 2, -1);
        check_signals();
        if (fds[1].revents != 0) read_some();
    }
    if (was_key_mode && in_tty_) {
        enter_key_mode();
        flush();
        // Releases during the line were never reported.
        keyboard_.forget();
    }
    return result;
}

void TerminalBackend::discard_typeahead() {
    if (!in_tty_) return; // a pipe's bytes are the player's script: keep them
    take_available();
    ::tcflush(options_.in_fd, TCIFLUSH);
    typeahead_.clear();
    keyboard_.forget();
}

} // namespace yq
