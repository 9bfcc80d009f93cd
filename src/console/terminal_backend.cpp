#include "console/terminal_backend.hpp"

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
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void on_signal(int sig) {
    pending_signal = sig;
    int saved = errno;
    if (signal_pipe[1] >= 0) {
        ssize_t n = ::write(signal_pipe[1], "s", 1);
        (void)n;
    }
    errno = saved;
}

// A lone Escape byte is the Escape key when no sequence follows in 50 ms.
constexpr std::int64_t escape_timeout_us = 50'000;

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
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    // A closed terminal or pipe shows up as a failed write, not a death.
    std::signal(SIGPIPE, SIG_IGN);
}

TerminalBackend::TerminalBackend(TerminalOptions options)
    : options_(options), decoder_(terminal_encoding(options.encoding)),
      keyboard_(!::isatty(options.in_fd)) {
    in_tty_ = ::isatty(options_.in_fd) != 0;
    out_tty_ = ::isatty(options_.out_fd) != 0;
    if (in_tty_ && ::tcgetattr(options_.in_fd, &saved_) == 0) have_saved_ = true;
    install_signal_handlers();
}

TerminalBackend::~TerminalBackend() {
    restore();
}

void TerminalBackend::restore() {
    decoder_.finish(out_);
    if (in_frame_) out_ += "\x1b[?2026l";
    in_frame_ = false;
    erase_pending_ = false;
    if (shown_attribute_ != -1 || key_mode_) out_ += "\x1b[0m\x1b[?25h";
    shown_attribute_ = -1;
    write_out(out_);
    out_.clear();
    if (have_saved_) ::tcsetattr(options_.in_fd, TCSANOW, &saved_);
    key_mode_ = false;
}

std::int64_t TerminalBackend::now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void TerminalBackend::emit_attribute() {
    if (attribute_ == shown_attribute_) return;
    out_ += "\x1b[";
    out_ += std::to_string(sgr_foreground[static_cast<std::size_t>(attribute_ & 15)]);
    out_ += 'm';
    shown_attribute_ = attribute_;
}

void TerminalBackend::write(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view part = text.substr(0, nl);
        // Blanks look alike in every colour: only visible text needs one.
        if (part.find_first_not_of(' ') != std::string_view::npos) emit_attribute();
        decoder_.feed(part, out_);
        if (nl == std::string_view::npos) break;
        decoder_.finish(out_);
        // Erase what an older, longer line left, then go to the next line.
        out_ += "\x1b[K\r\n";
        text.remove_prefix(nl + 1);
    }
}

void TerminalBackend::set_attribute(int attribute) {
    attribute_ = attribute & 15;
}

void TerminalBackend::clear() {
    // No blank frame: go home and let the new frame overwrite the old one;
    // each line break erases the rest of its line, the flush the rest of
    // the screen. Terminals with synchronized output show the frame whole.
    decoder_.finish(out_);
    if (!in_frame_) out_ += "\x1b[?2026h";
    in_frame_ = true;
    out_ += "\x1b[H";
    erase_pending_ = true;
}

void TerminalBackend::flush() {
    if (erase_pending_) out_ += "\x1b[J";
    erase_pending_ = false;
    if (in_frame_) out_ += "\x1b[?2026l";
    in_frame_ = false;
    write_out(out_);
    out_.clear();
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

void TerminalBackend::enter_key_mode() {
    if (key_mode_) return;
    key_mode_ = true;
    if (have_saved_) {
        termios raw = saved_;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        // No echo, no line editing, and Ctrl+C, Ctrl+Z and Ctrl+E reach the
        // game as bytes instead of signals.
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(options_.in_fd, TCSANOW, &raw);
    }
    if (out_tty_) out_ += "\x1b[?25l";
}

void TerminalBackend::leave_key_mode() {
    if (!key_mode_) return;
    key_mode_ = false;
    if (have_saved_) ::tcsetattr(options_.in_fd, TCSANOW, &saved_);
    if (out_tty_) out_ += "\x1b[?25h";
}

void TerminalBackend::check_signals() {
    if (pending_signal == 0) return;
    int sig = pending_signal;
    pending_signal = 0;
    char drain[16];
    while (::read(signal_pipe[0], drain, sizeof drain) > 0) {}
    throw GameExit{128 + sig, sig};
}

bool TerminalBackend::read_some() {
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(options_.in_fd, buffer, sizeof buffer);
        if (n > 0) {
            typeahead_.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            check_signals();
            continue;
        }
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

bool TerminalBackend::wait_input(std::int64_t deadline_us) {
    bool want_input = !input_ended_ && (in_tty_ ? key_mode_ : true);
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
    check_signals();
    if (r <= 0) return r != 0; // 0: the deadline passed
    if (want_input && fds[1].revents != 0) {
        read_some();
        if (in_tty_) take_available();
    }
    return true;
}

void TerminalBackend::pause() {
    flush();
    enter_key_mode();
    flush();
    take_available();
    keyboard_.begin_wait(now_us());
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
    enter_key_mode();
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
    if (was_key_mode) {
        enter_key_mode();
        // Releases and presses during the line were not seen as keys.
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
