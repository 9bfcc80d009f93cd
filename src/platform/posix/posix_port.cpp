#include "platform/posix/posix_port.hpp"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/encoding.hpp"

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
Emergency emergency_restore;

extern "C" void on_crash(int sig) {
    Emergency& e = emergency_restore;
    std::string_view text = e.text.bytes();
    if (e.out_fd >= 0 && !text.empty()) {
        ssize_t n = ::write(e.out_fd, text.data(), text.size());
        (void)n;
    }
    if (e.have_termios != 0) {
        ::tcsetattr(e.in_fd, TCSANOW, &e.saved);
        ::tcflush(e.in_fd, TCIFLUSH); // nothing typed reaches the shell
    }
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

namespace {

void drain_signal_pipe() {
    char drain[16];
    while (signal_pipe[0] >= 0 && ::read(signal_pipe[0], drain, sizeof drain) > 0) {}
}

std::optional<std::string_view> variable(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string_view(v);
}

} // namespace

GbkDecoder::Target PosixPort::encoding(Options::Encoding choice) {
    using E = PosixPort::Options::Encoding;
    if (choice == E::utf8) return GbkDecoder::Target::utf8;
    if (choice == E::gbk) return GbkDecoder::Target::gbk;
    Locale l;
    if (std::setlocale(LC_CTYPE, "") != nullptr) l.codeset = nl_langinfo(CODESET);
    l.lc_all = variable("LC_ALL");
    l.lc_ctype = variable("LC_CTYPE");
    l.lang = variable("LANG");
    return terminal_encoding(l);
}

namespace {

// GNU screen says so in STY, and its TERM begins with "screen", which tmux
// may give its own too (it says so in TMUX). Found either way, screen
// erases in its own colours (its bce is off) and, with its altscreen off,
// draws the alternate screen on the main one.
bool inside_gnu_screen() {
    if (variable("STY")) return true;
    std::optional<std::string_view> term = variable("TERM");
    return term && term->starts_with("screen") && !variable("TMUX");
}

Port::Traits traits_of(const PosixPort::Options& o) {
    using Output = PosixPort::Options::Output;
    bool out_tty = ::isatty(o.out_fd) != 0;
    bool in_tty = ::isatty(o.in_fd) != 0;
    Port::Traits t;
    // A transcript in a file or a pipe is read later, as text: colours,
    // cursor moves and screen switches would only garble it.
    t.screen = o.output == Output::terminal || (o.output == Output::automatic && out_tty);
    t.transcript_colours = !t.screen && o.transcript_colours;
    t.alternate_screen = t.screen && out_tty;
    bool screen = inside_gnu_screen();
    t.own_screen_uncertain = screen;
    t.background_erase = !screen;
    t.terminal_keys = t.alternate_screen && in_tty;
    t.keyboard = in_tty;
    t.reported_keys = false;
    t.output = t.typed = PosixPort::encoding(o.encoding);
    return t;
}

} // namespace

PosixPort::PosixPort(Options options) : options_(options), traits_(traits_of(options)) {
    in_tty_ = ::isatty(options_.in_fd) != 0;
    if (in_tty_ && ::tcgetattr(options_.in_fd, &saved_) == 0) have_saved_ = true;
    Emergency& e = emergency_restore;
    e.out_fd = options_.out_fd;
    e.in_fd = options_.in_fd;
    e.saved = saved_;
    e.have_termios = have_saved_ ? 1 : 0;
    e.text.publish({});
    install_signal_handlers();
}

PosixPort::~PosixPort() {
    give_back();
}

PrebuiltRestore* PosixPort::emergency() {
    return &emergency_restore.text;
}

std::int64_t PosixPort::now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void PosixPort::send(std::string_view bytes) {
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

void PosixPort::apply_mode() {
    if (!have_saved_) return;
    if (!raw_) {
        // The player's own settings, but Ctrl+C typed into a line must not
        // throw away what the game has written and the terminal not yet
        // shown (the cursor shown again for the typing, say): the game
        // gives the terminal back after it, and counts on what it sent.
        termios line = saved_;
        line.c_lflag |= NOFLSH;
        ::tcsetattr(options_.in_fd, TCSANOW, &line);
        return;
    }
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
}

void PosixPort::key_mode() {
    raw_ = true;
    apply_mode();
}

void PosixPort::line_mode() {
    raw_ = false;
    apply_mode();
}

std::optional<Port::Woke> PosixPort::signalled() {
    for (int sig : ending_signals) {
        if (pending[sig] == 0) continue;
        pending[sig] = 0;
        exit_ = GameExit{128 + sig, sig};
        return Woke::exit;
    }
    if (pending[SIGTSTP] != 0) {
        pending[SIGTSTP] = 0;
        return Woke::stop;
    }
    if (pending[SIGCONT] != 0) {
        // Stopped by someone else and continued: the shell may have put
        // its own settings on the terminal meanwhile.
        pending[SIGCONT] = 0;
        apply_mode();
        return Woke::resumed;
    }
    if (pending[SIGWINCH] != 0) {
        pending[SIGWINCH] = 0;
        return Woke::window;
    }
    return std::nullopt;
}

Port::Woke PosixPort::wait(std::int64_t deadline_us, bool for_input) {
    for (;;) {
        if (auto w = signalled()) return *w;
        bool watch = for_input && !input_ended_;
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {options_.in_fd, POLLIN, 0}};
        timespec timeout{};
        timespec* t = nullptr;
        if (deadline_us >= 0) {
            std::int64_t left = std::max<std::int64_t>(0, deadline_us - now_us());
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000);
            timeout.tv_nsec = static_cast<long>(left % 1'000'000) * 1000;
            t = &timeout;
        }
        int r = ::ppoll(fds, watch ? 2 : 1, t, nullptr);
        drain_signal_pipe();
        if (auto w = signalled()) return *w;
        if (r == 0) return Woke::deadline;
        if (r > 0 && watch && fds[1].revents != 0) return Woke::input;
        if (deadline_us >= 0 && now_us() >= deadline_us) return Woke::deadline;
    }
}

bool PosixPort::read_some(std::string& into) {
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(options_.in_fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        input_ended_ = true; // the end of a file, or the terminal hung up (EIO)
        return false;
    }
}

bool PosixPort::take_input(InputSink& sink) {
    // Every byte that has arrived, stamped with the time it was seen.
    std::string got;
    for (;;) {
        pollfd p{options_.in_fd, POLLIN, 0};
        if (input_ended_ || ::poll(&p, 1, 0) <= 0 || !read_some(got)) break;
    }
    if (!got.empty()) sink.bytes(got, now_us());
    return !input_ended_;
}

Port::Typed PosixPort::read_typed() {
    for (;;) {
        if (auto w = signalled()) return {*w, {}};
        if (input_ended_) return {Woke::input_ended, {}};
        pollfd fds[2] = {{signal_pipe[0], POLLIN, 0}, {options_.in_fd, POLLIN, 0}};
        ::poll(fds, 2, -1);
        drain_signal_pipe();
        if (auto w = signalled()) return {*w, {}};
        if (fds[1].revents == 0) continue;
        std::string got;
        read_some(got);
        if (!got.empty()) return {Woke::input, std::move(got)};
    }
}

ScreenSize PosixPort::window() {
    if (!traits_.alternate_screen) return {};
    winsize ws{};
    if (::ioctl(options_.out_fd, TIOCGWINSZ, &ws) != 0) return {};
    return {ws.ws_col, ws.ws_row};
}

void PosixPort::discard_input() {
    if (in_tty_) ::tcflush(options_.in_fd, TCIFLUSH);
}

void PosixPort::give_back() {
    if (have_saved_) ::tcsetattr(options_.in_fd, TCSANOW, &saved_);
}

void PosixPort::stop() {
    std::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Continued.
    catch_signal(SIGTSTP);
    pending[SIGCONT] = 0;
    apply_mode();
}

} // namespace yq
