#include "console/terminal_backend.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include "console/palette.hpp"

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

// What a dying process writes to give the terminal back. Two buffers, so
// that a signal always finds a whole one while the other is rewritten.
struct Emergency {
    int out_fd = -1;
    int in_fd = -1;
    volatile std::sig_atomic_t have_termios = 0;
    termios saved{};
    char text[2][160] = {};
    volatile std::sig_atomic_t size[2] = {0, 0};
    volatile std::sig_atomic_t current = 0;
};
Emergency emergency;

extern "C" void on_crash(int sig) {
    int i = emergency.current;
    if (emergency.out_fd >= 0 && emergency.size[i] > 0) {
        ssize_t n = ::write(emergency.out_fd, emergency.text[i],
                            static_cast<std::size_t>(emergency.size[i]));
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

// The keyboard flags the game pushes: disambiguate (1), report event types
// (2), report all keys as escape codes (8).
constexpr const char* push_sequence = "\x1b[>11u";
constexpr const char* pop_sequence = "\x1b[<u";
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
    : options_(options), decoder_(terminal_encoding(options.encoding)),
      keyboard_(!::isatty(options.in_fd)) {
    in_tty_ = ::isatty(options_.in_fd) != 0;
    out_tty_ = ::isatty(options_.out_fd) != 0;
    // A transcript in a file or a pipe is read later, as text: colours,
    // cursor moves and screen switches would only garble it.
    plain_ = options_.output == TerminalOptions::Output::plain ||
             (options_.output == TerminalOptions::Output::automatic && !out_tty_);
    if (plain_) out_tty_ = false;
    if (in_tty_ && ::tcgetattr(options_.in_fd, &saved_) == 0) have_saved_ = true;
    emergency.out_fd = options_.out_fd;
    emergency.in_fd = options_.in_fd;
    emergency.saved = saved_;
    emergency.have_termios = have_saved_ ? 1 : 0;
    publish_restore();
    install_signal_handlers();
}

TerminalBackend::~TerminalBackend() {
    restore();
}

std::string TerminalBackend::restore_sequence(bool emergency_text) const {
    std::string s;
    if (plain_) return s;
    // The flags live on the alternate screen's stack: pop them first.
    for (int i = 0; i < pushed_; ++i)
        s += pop_sequence;
    if (in_frame_ || (emergency_text && screen_)) s += "\x1b[?2026l";
    if (shown_attribute_ != -1 || emergency_text) s += "\x1b[0m";
    if (cursor_hidden_) s += "\x1b[?25h";
    if (focus_reports_) s += "\x1b[?1004l";
    if (screen_) s += "\x1b[?1049l";
    return s;
}

void TerminalBackend::publish_restore() const {
    std::string s = out_tty_ ? restore_sequence(true) : std::string();
    int next = 1 - emergency.current;
    std::size_t n = std::min(s.size(), sizeof emergency.text[0]);
    std::memcpy(emergency.text[next], s.data(), n);
    emergency.size[next] = static_cast<std::sig_atomic_t>(n);
    emergency.current = next;
}

void TerminalBackend::restore() {
    decoder_.finish(out_);
    out_ += restore_sequence(false);
    in_frame_ = false;
    erase_pending_ = false;
    shown_attribute_ = -1;
    pushed_ = 0;
    cursor_hidden_ = focus_reports_ = screen_ = false;
    write_out(out_);
    out_.clear();
    frame_from_ = std::string::npos;
    if (have_saved_) ::tcsetattr(options_.in_fd, TCSANOW, &saved_);
    key_mode_ = raw_ = false;
    publish_restore();
}

std::int64_t TerminalBackend::now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void TerminalBackend::emit_attribute() {
    if (attribute_ == shown_attribute_ || plain_) return;
    // The sixteen colour sequences, made once.
    static const std::array<std::string, 16> sequences = [] {
        std::array<std::string, 16> s;
        for (std::size_t a = 0; a < s.size(); ++a)
            s[a] = "\x1b[" + std::to_string(sgr_foreground[a]) + "m";
        return s;
    }();
    out_ += sequences[static_cast<std::size_t>(attribute_ & 15)];
    shown_attribute_ = attribute_;
}

void TerminalBackend::write(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view part = text.substr(0, nl);
        // Blanks look alike in every colour: only visible text needs one. A
        // glyph's first byte alone shows nothing yet: its colour goes out
        // with its second byte.
        bool lone_lead = part.size() == 1 && gbk_lead(static_cast<unsigned char>(part[0])) &&
                         !decoder_.holding();
        if (attribute_ != shown_attribute_ && !lone_lead &&
            part.find_first_not_of(' ') != std::string_view::npos)
            emit_attribute();
        decoder_.feed(part, out_);
        if (!part.empty()) at_line_start_ = cleared_ = false;
        if (nl == std::string_view::npos) break;
        decoder_.finish(out_);
        // Erase what an older, longer line left, then go to the next line.
        out_ += plain_ ? "\n" : "\x1b[K\r\n";
        at_line_start_ = true;
        cleared_ = false;
        text.remove_prefix(nl + 1);
    }
}

void TerminalBackend::set_attribute(int attribute) {
    attribute_ = attribute & 15;
}

void TerminalBackend::enter_screen() {
    // The game's screens live on the alternate screen, so the player's
    // shell comes back as it was when the game ends.
    if (screen_ || !out_tty_) return;
    screen_ = true;
    cursor_hidden_ = true;
    control("\x1b[?1049h\x1b[?25l");
    publish_restore();
}

void TerminalBackend::clear() {
    if (plain_) {
        // A transcript keeps every screen: a new one starts after an
        // empty line, however many clears come in a row.
        decoder_.finish(out_);
        if (!cleared_) out_ += at_line_start_ ? "\n" : "\n\n";
        at_line_start_ = cleared_ = true;
        return;
    }
    // The first clear is the login's, once a code is accepted.
    enter_screen();
    // No blank frame: go home and let the new frame overwrite the old one;
    // each line break erases the rest of its line, the flush the rest of
    // the screen. Terminals with synchronized output show the frame whole.
    decoder_.finish(out_);
    if (!in_frame_) out_ += "\x1b[?2026h";
    in_frame_ = true;
    frame_.clear();
    frame_attribute_ = shown_attribute_;
    frame_from_ = out_.size();
    out_ += "\x1b[H";
    erase_pending_ = true;
}

void TerminalBackend::flush() {
    if (erase_pending_) out_ += "\x1b[J";
    erase_pending_ = false;
    if (in_frame_) out_ += "\x1b[?2026l";
    in_frame_ = false;
    keep_frame();
    write_out(out_);
    out_.clear();
    if (frame_from_ != std::string::npos) frame_from_ = 0;
}

void TerminalBackend::keep_frame() {
    if (frame_from_ == std::string::npos) return;
    // A frame that never ends (a long story text) is not kept whole.
    if (frame_.size() < (1u << 20)) frame_.append(out_, std::min(frame_from_, out_.size()));
    frame_from_ = out_.size();
}

void TerminalBackend::control(std::string_view sequence) {
    // Modes and queries are no part of the picture: a redrawn frame must
    // not send them again.
    keep_frame();
    out_ += sequence;
    if (frame_from_ != std::string::npos) frame_from_ = out_.size();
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
    control(flags_query);
    control(attributes_query);
    flush();
    protocol_ = await_attributes(now_us() + options_.reply_timeout_us);
    check_signals();
}

void TerminalBackend::push_flags() {
    if (!protocol_ || !out_tty_) return;
    control(push_sequence);
    ++pushed_;
    keyboard_.set_exact(true);
    publish_restore();
}

void TerminalBackend::pop_flags_fenced() {
    if (pushed_ == 0) return;
    // Pop, then ask for the attributes: whatever comes before the answer
    // was sent under the protocol and is read as keys, not as typed text.
    control(pop_sequence);
    --pushed_;
    publish_restore();
    control(attributes_query);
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
    control("\x1b[?1004h");
    focus_reports_ = true;
    if (!cursor_hidden_) control("\x1b[?25l");
    cursor_hidden_ = true;
    publish_restore();
}

void TerminalBackend::leave_key_mode() {
    if (!key_mode_) return;
    key_mode_ = false;
    pop_flags_fenced();
    if (focus_reports_) control("\x1b[?1004l");
    focus_reports_ = false;
    if (cursor_hidden_) control("\x1b[?25h");
    cursor_hidden_ = false;
    publish_restore();
    flush();
    if (have_saved_) ::tcsetattr(options_.in_fd, TCSANOW, &saved_);
    raw_ = false;
}

void TerminalBackend::suspend() {
    // Stopped from outside: give the terminal back, stop, and take it up
    // again when continued.
    bool was_key_mode = key_mode_, was_screen = screen_;
    flush();
    std::string frame = frame_;
    int frame_attribute = frame_attribute_;
    restore();
    std::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Continued.
    catch_signal(SIGTSTP);
    pending[SIGCONT] = 0;
    frame_ = std::move(frame);
    frame_attribute_ = frame_attribute;
    if (was_screen) enter_screen();
    if (was_key_mode) {
        enter_key_mode();
    } else if (cursor_hidden_) {
        // Stopped while a line was typed: the cursor stays in sight.
        control("\x1b[?25h");
        cursor_hidden_ = false;
        publish_restore();
    }
    resume();
}

void TerminalBackend::resume() {
    if (raw_) raw_mode();
    keyboard_.forget();
    if (!screen_ || frame_.empty()) return;
    // Draw the frame again as it was; the next turn draws afresh anyway.
    out_ += "\x1b[?2026h";
    out_ +=
        frame_attribute_ < 0
            ? std::string("\x1b[0m")
            : "\x1b[" +
                  std::to_string(sgr_foreground[static_cast<std::size_t>(frame_attribute_ & 15)]) +
                  "m";
    std::string frame = frame_;
    out_ += frame;
    out_ += "\x1b[?2026l";
    write_out(out_);
    out_.clear();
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
    // Keys pressed before the wait do not end it. The wait begins before
    // the frame is shown, so that a key pressed on seeing it always counts,
    // as does a key pressed while key mode starts (the terminal is still
    // being asked).
    take_available();
    keyboard_.begin_wait(now_us());
    flush();
    enter_key_mode();
    flush();
    for (;;) {
        if (keyboard_.interrupted()) throw GameExit{130};
        if (!in_tty_) {
            // Piped keys: take them one byte at a time, leaving the rest of
            // the stream for a later line read.
            if (keyboard_.end_wait(now_us())) break;
            if (typeahead_.empty()) {
                if (input_ended_) throw GameExit{0};
                wait_input(-1);
                continue;
            }
            keyboard_.feed(std::string_view(typeahead_).substr(0, 1), now_us());
            typeahead_.erase(0, 1);
            if (typeahead_.empty() && input_ended_) keyboard_.flush_escape(now_us());
            continue;
        }
        if (keyboard_.end_wait(now_us())) break;
        if (input_ended_) throw GameExit{0};
        if (keyboard_.partial_escape()) {
            if (!wait_input(now_us() + escape_timeout_us)) keyboard_.flush_escape(now_us());
        } else {
            wait_input(-1);
        }
    }
    if (keyboard_.interrupted()) throw GameExit{130};
}

bool TerminalBackend::key_down(int vk) {
    if (!key_mode_) {
        enter_key_mode();
        flush();
    }
    take_available();
    if (keyboard_.interrupted()) throw GameExit{130};
    return keyboard_.held(vk, now_us());
}

void TerminalBackend::sleep_until(std::int64_t deadline_us) {
    flush();
    while (now_us() < deadline_us)
        wait_input(deadline_us);
    if (keyboard_.interrupted()) throw GameExit{130};
}

std::optional<std::string> TerminalBackend::read_line() {
    flush();
    bool was_key_mode = key_mode_;
    if (in_tty_) leave_key_mode();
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
