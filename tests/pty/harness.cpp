/*
 * Runs a program on a pseudo-terminal and plays the terminal and the keyboard for it, so that
 * tests can type, wait and inspect the screen. start() forks a small shell that launches the game
 * and reports its pid and state changes through a pipe. pump() is where output and those reports
 * come in: bytes pass through take_output() and scan(), which track modes, into libvterm, and the
 * answers go back to the game. The waits call pump() until a condition holds, whereas the queries
 * read only what earlier pumps took in, so a test waits first and asks afterwards.
 */
#include "harness.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <utmp.h>
#include <vterm.h>

namespace yq::pty {
namespace {

constexpr char esc = 0x1B;

// Packs a code point into one to four bytes, six bits to each continuation byte. U+8BF7 takes the
// third branch and gives E8, AF, B7.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The kitty key code of a key of the emulated keyboard.
int kitty_code(int key) {
    switch (key) {
    case ctrl:
        return 57442;
    case keypad_1:
        return 57400;
    case enter:
        return 13;
    default:
        // The protocol names a letter by its unshifted key, so 'W' (87) is sent as 119, the code
        // of 'w'.
        return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    }
}

// What a terminal without the protocol sends for a key press.
std::string legacy_bytes(int key, bool ctrl_down) {
    if (key == ctrl) return {};
    if (key == keypad_1) return "1";
    char ch = static_cast<char>(key);
    // Ctrl with a letter is its place in the alphabet: 'c' becomes byte 3, which a terminal in its
    // usual mode turns into SIGINT. Only lower-case letters are mapped.
    if (ctrl_down && ch >= 'a' && ch <= 'z') return std::string(1, static_cast<char>(ch - 'a' + 1));
    return std::string(1, ch);
}

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

} // namespace

// Scales the base timeout by the environment variable, so a slow machine can wait longer. Text
// that atof cannot read gives 0 and, like a negative number, leaves the scale at 1.
int deadline_ms() {
    double scale = 1.0;
    if (const char* s = std::getenv("YANQING_PTY_TIMEOUT_SCALE")) {
        double v = std::atof(s);
        if (v > 0) scale = v;
    }
    return static_cast<int>(wait_timeout_ms * scale);
}

// The steady clock does not jump when the system time is set, so differences between two of these
// stamps stay meaningful.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Game::Game(Options options) : options_(std::move(options)) {
    char name[] = "/tmp/yanqing-pty-XXXXXX";
    dir_ = ::mkdtemp(name);
    std::filesystem::create_directory(dir_ / "file");
    vt_ = vterm_new(options_.rows, options_.cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, options_.alternate_screen ? 1 : 0);
    if (options_.white_background) {
        VTermColor black, white;
        vterm_color_rgb(&black, 0, 0, 0);
        vterm_color_rgb(&white, 255, 255, 255);
        vterm_state_set_default_colors(vterm_obtain_state(vt_), &black, &white);
    }
    // The hard reset clears the grid and the modes before the first byte arrives.
    vterm_screen_reset(screen_, 1);
    // Set before start(), so that no answer of libvterm to early output is lost.
    vterm_output_set_callback(vt_, &Game::on_vterm_output_shim, this);
    start();
}

Game::~Game() {
    // The pid is used only while the game is not known to have ended. The check for a positive pid
    // matters too, as kill() with 0 or -1 addresses whole groups of processes.
    if (game_ > 0 && !exited_) {
        ::kill(game_, SIGKILL);
        ::kill(game_, SIGCONT);
    }
    if (master_ >= 0) ::close(master_);
    if (report_ >= 0) ::close(report_);
    // Reaps the shell. It leaves its loop once the game it watches is dead, so the game has to be
    // killed before this wait.
    if (shell_ > 0) ::waitpid(shell_, nullptr, 0);
    if (vt_ != nullptr) vterm_free(vt_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Game::start() {
    int report[2];
    // Close-on-exec keeps the pipe out of the game. Otherwise the game, or a child it leaves
    // behind, would hold the write end open and pump() would not see the end of the reports.
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::string input_path = (dir_ / "input.txt").string();
    if (options_.piped_input) {
        std::ofstream in(input_path, std::ios::binary);
        in << *options_.piped_input;
    }
    // The size is set as the terminal is created, so the game reads the right one from its first
    // query.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options_.rows);
    ws.ws_col = static_cast<unsigned short>(options_.cols);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
        throw std::runtime_error("openpty");
    // The settings a fresh terminal has, read before the game exists: the
    // game must leave them so.
    ::tcgetattr(master_, &start_settings_);
    shell_ = ::fork();
    if (shell_ < 0) throw std::runtime_error("fork");
    if (shell_ == 0) {
        ::close(master_);
        // Makes the child a session leader with the slave as its controlling terminal and as
        // descriptors 0, 1 and 2. Job control below depends on this.
        if (::login_tty(slave) != 0) ::_exit(126);
        // A small shell: the game runs in a process group of its own in the
        // foreground, as under a real shell, so that it can be stopped.
        ::close(report[0]);
        // Relative paths such as ./file/userdata.txt now land in the scratch folder.
        if (::chdir(dir_.c_str()) != 0) ::_exit(126);
        pid_t game = ::fork();
        if (game == 0) {
            ::setpgid(0, 0);
            // A background process that calls tcsetpgrp() gets SIGTTOU, which would stop it here,
            // so the signal is blocked for the call. Shell and game both set the group and the
            // foreground: whichever runs first, the game owns the terminal before it is executed.
            sigset_t block, old;
            sigemptyset(&block);
            sigaddset(&block, SIGTTOU);
            sigprocmask(SIG_BLOCK, &block, &old);
            ::tcsetpgrp(0, ::getpid());
            // A signal mask survives exec, so the old one is put back or the game would start with
            // SIGTTOU blocked.
            sigprocmask(SIG_SETMASK, &old, nullptr);
            // Input is replaced only now because tcsetpgrp() above needs descriptor 0 to be the
            // terminal.
            if (options_.piped_input) {
                int fd = ::open(input_path.c_str(), O_RDONLY);
                ::dup2(fd, 0);
                ::close(fd);
            }
            // Kept off the screen by default, so that messages do not disturb the drawn cells;
            // errors() reads the file back.
            if (!options_.stderr_on_terminal) {
                int err = ::open((dir_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(err, 2);
                ::close(err);
            }
            // A crash still shows up as a signal in the status, but leaves no core file.
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::setenv("TERM",
                     options_.terminal == Terminal::kitty ? "xterm-kitty" : "xterm-256color", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            // putenv() keeps the pointer instead of copying. The strings belong to this process's
            // copy of options_, which lives until exec replaces it.
            for (auto& e : options_.environment)
                ::putenv(e.data());
            std::vector<char*> argv;
            std::string name = "yanqing";
            std::string program = options_.program.empty() ? YANQING_BINARY : options_.program;
            for (auto& l : options_.launcher)
                argv.push_back(l.data());
            // Without a launcher the game sees "yanqing" as its argv[0]. With the launcher {a, b},
            // a is executed with the arguments a, b, the program's path, the folder option and
            // then args.
            argv.push_back(options_.launcher.empty() ? name.data() : program.data());
            // The scratch folder is the game folder, whatever it holds.
            std::string folder = "--dir=" + dir_.string();
            if (options_.folder_option) argv.push_back(folder.data());
            for (auto& a : options_.args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(options_.launcher.empty() ? program.c_str() : options_.launcher[0].c_str(),
                    argv.data());
            ::_exit(127);
        }
        ::setpgid(game, game);
        // Ignored only after the fork, because ignored signals stay ignored across exec and the
        // game must start with the defaults. SIGTTOU would otherwise stop the shell in its own
        // tcsetpgrp() below, as the game's group may already be in the foreground.
        std::signal(SIGTTOU, SIG_IGN);
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGQUIT, SIG_IGN);
        std::signal(SIGTSTP, SIG_IGN);
        ::tcsetpgrp(0, game);
        // The pid goes first and every later message is one wait status. start() takes the pid off
        // the pipe, so pump() can read nothing but statuses.
        ssize_t n = ::write(report[1], &game, sizeof game);
        for (;;) {
            int status = 0;
            // The two flags make stops and continues return as well, not just the end of the game.
            if (::waitpid(game, &status, WUNTRACED | WCONTINUED) < 0) {
                if (errno == EINTR) continue;
                ::_exit(1);
            }
            n = ::write(report[1], &status, sizeof status);
            // Leaving closes the last write end, which pump() sees as the end of the reports.
            if (WIFEXITED(status) || WIFSIGNALED(status)) ::_exit(0);
        }
        (void)n;
    }
    ::close(slave);
    ::close(report[1]);
    report_ = report[0];
    // Still a blocking read, so it waits for the shell to get this far. If the shell gave up
    // earlier, the read returns 0, since this process has closed its own write end, and the error
    // is thrown. Non-blocking mode is set only afterwards.
    if (::read(report_, &game_, sizeof game_) != sizeof game_) throw std::runtime_error("no game");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(report_, F_SETFL, ::fcntl(report_, F_GETFL) | O_NONBLOCK);
    pty_open_ = true;
}

void Game::on_vterm_output_shim(const char* s, std::size_t len, void* user) {
    // libvterm calls this in the middle of a write, so the answer is only queued; pump() sends it
    // once the output has been taken.
    auto* self = static_cast<Game*>(user);
    // libvterm answers the attributes request itself; a silent terminal
    // swallows even that.
    if (self->options_.terminal != Terminal::silent) self->replies_.append(s, len);
}

void Game::take_output(const char* bytes, std::size_t n) {
    raw_.append(bytes, n);
    // Byte by byte: a query is answered with the state its own position
    // in the stream sees, and answers leave in the order asked. An escape
    // sequence goes to the terminal whole, once it is known.
    for (std::size_t i = 0; i < n; ++i) {
        char ch = bytes[i];
        // Worked out before scan(), which empties seq_ on the last byte of a sequence; that byte
        // must still join held_. For "\x1b[2J" the four bytes gather in held_, and 'J' empties
        // seq_ and releases them together.
        bool in_sequence = !seq_.empty() || ch == esc;
        scan(ch);
        if (!in_sequence) {
            vterm_input_write(vt_, &ch, 1);
            continue;
        }
        held_ += ch;
        if (!seq_.empty()) continue;
        feed_terminal(held_);
        held_.clear();
    }
}

// Hands a whole sequence to libvterm, after on_csi() has noted whether it erases.
void Game::feed_terminal(std::string_view bytes) {
    // libvterm erases in the background in force, as terminals with bce
    // do; one without erases in its own (a line the terminal scrolls in is
    // not played that way: no test scrolls).
    if (std::exchange(erase_in_sequence_, false) && !options_.background_erase) {
        // With background 44 in force, "\x1b[2K" is played as "\x1b[49m\x1b[2K\x1b[44m": the erase
        // uses the default background, and the game's own is then restored.
        std::string own = "\x1b[49m" + std::string(bytes) + "\x1b[" + background_ + "m";
        vterm_input_write(vt_, own.data(), own.size());
        return;
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Follows one CSI sequence across calls, so it may be split between reads. An empty seq_ means
// that no sequence is open.
void Game::scan(char ch) {
    if (seq_.empty()) {
        if (ch == esc) seq_.assign(1, esc);
        return;
    }
    seq_ += ch;
    // The '[' itself lies in the range of final bytes tested below, so the second byte has to
    // return here. Other escapes, such as "\x1b7", end the tracking at once.
    if (seq_.size() == 2) {
        if (ch != '[') seq_.clear();
        return;
    }
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x40 && b <= 0x7E) {
        // Drops the two opening bytes and the final one: "\x1b[?25h" has six bytes and leaves
        // "?25".
        std::string params = seq_.substr(2, seq_.size() - 3);
        seq_.clear();
        on_csi(params, ch);
    } else if (seq_.size() > 64) {
        seq_.clear();
    }
}

// The two screens have separate stacks, and the top of the current one is in force. No entry means
// flags 0, plain legacy keys.
int Game::flags() const {
    const auto& stack = alt_ ? alt_stack_ : main_stack_;
    return stack.empty() ? 0 : stack.back();
}

// Updates the model of the terminal from one complete sequence. It runs before libvterm gets those
// bytes, which feed_terminal() relies on for erases.
void Game::on_csi(std::string_view params, char final_byte) {
    auto number = [](std::string_view s, int fallback) {
        return s.empty() ? fallback : std::atoi(std::string(s).c_str());
    };
    bool kitty = options_.terminal == Terminal::kitty;
    auto& stack = alt_ ? alt_stack_ : main_stack_;
    if (final_byte == 'u' && !params.empty()) {
        if (params[0] == '>') {
            // Pushes and pops are counted for every kind of terminal, but only a kitty one keeps a
            // stack. terminal_given_back() can thus compare the counts even where the protocol is
            // not supported.
            ++pushes_;
            if (kitty) stack.push_back(number(params.substr(1), 0));
        } else if (params[0] == '<') {
            // A pop without a number takes one entry. The count grows by the number asked for,
            // even if the stack runs empty sooner.
            int n = number(params.substr(1), 1);
            pops_ += n;
            if (kitty)
                for (int i = 0; i < n && !stack.empty(); ++i)
                    stack.pop_back();
        } else if (params == "?" && kitty) {
            replies_ += "\x1b[?" + std::to_string(flags()) + "u";
        }
        return;
    }
    if (final_byte == 'm' && (params.empty() || params[0] != '?')) {
        // The whole parameter text is kept for terminal_given_back(), while background_ keeps just
        // the background: "1;44;97" leaves "44" there.
        last_sgr_ = std::string(params);
        // Each parameter in turn: a reset, or a background of the sixteen.
        std::istringstream each(last_sgr_);
        std::string p;
        // An empty list is a reset too, and the loop below would find no parameter in it.
        if (params.empty()) background_ = "49";
        while (std::getline(each, p, ';')) {
            int n = p.empty() ? 0 : std::atoi(p.c_str());
            if (n == 0 || n == 49 || (n >= 40 && n <= 47) || (n >= 100 && n <= 107))
                background_ = n == 0 ? "49" : p;
        }
        return;
    }
    if (final_byte == 'K' || final_byte == 'J' || final_byte == 'X') {
        erase_in_sequence_ = true;
        return;
    }
    if ((final_byte != 'h' && final_byte != 'l') || params.empty() || params[0] != '?') return;
    bool on = final_byte == 'h';
    std::string_view mode = params.substr(1);
    if (mode == "1049") {
        alt_ = on;
        if (!on) normal_screen_ms_ = now_ms();
        // Entering the alternate screen starts its stack afresh.
        if (on) alt_stack_.clear();
    } else if (mode == "25") {
        cursor_visible_ = on;
    } else if (mode == "1004") {
        focus_reports_ = on;
    } else if (mode == "2026") {
        // While this is on, the frame is unfinished and wait_for_text() holds back.
        sync_ = on;
    }
}

// Types are those of the kitty protocol: 1 press, 2 repeat, 3 release. The call also changes
// ctrl_down_, so keys must be built in the order they are meant to happen.
std::string Game::key_bytes(int key, int type) {
    // Flag 8 asks for all keys as escape codes. Without it a release has no bytes at all, and a
    // repeat looks like another press.
    bool events = options_.terminal == Terminal::kitty && (flags() & 8) != 0;
    std::string s;
    if (!events) {
        if (type != 3) s = legacy_bytes(key, ctrl_down_);
    } else {
        // The protocol sends one plus a bit mask, with 4 for ctrl and 128 for num lock. Ctrl with
        // 'c' is "\x1b[99;5u" when pressed and "\x1b[99;5:3u" when released; keypad 1 alone has
        // 129.
        int mods = 1 + (ctrl_down_ ? 4 : 0) + (key == keypad_1 ? 128 : 0);
        s = "\x1b[" + std::to_string(kitty_code(key));
        if (type == 1 && mods == 1)
            s += "u";
        else if (type == 1)
            s += ";" + std::to_string(mods) + "u";
        else
            s += ";" + std::to_string(mods) + ":" + std::to_string(type) + "u";
    }
    // Changed after the bytes are built, so the press of ctrl itself carries no ctrl modifier
    // while its release still does.
    if (key == ctrl) ctrl_down_ = type != 3;
    return s;
}

void Game::press(int key) {
    send(key_bytes(key, 1));
}
void Game::repeat(int key) {
    send(key_bytes(key, 2));
}
void Game::release(int key) {
    send(key_bytes(key, 3));
}
void Game::tap_at_once(int key) {
    // Built in a statement of its own, since the operands of + have no fixed order and the press
    // must come first. Both events go out in one write, so the game can meet them in a single
    // read.
    std::string both = key_bytes(key, 1);
    send(both + key_bytes(key, 3));
}

// The keys stay down: a ctrl listed first modifies those after it and remains held until
// release(ctrl).
void Game::press_together(std::initializer_list<int> keys) {
    std::string all;
    for (int key : keys)
        all += key_bytes(key, 1);
    send(all);
}

void Game::type_line(std::string_view text) {
    for (char ch : text)
        tap(static_cast<unsigned char>(ch));
    tap(enter);
}

void Game::send(std::string_view bytes) {
    write_master(bytes);
    // A key that produces no bytes, such as a legacy release, leaves the time of the last input
    // alone.
    if (!bytes.empty()) sent_ms_ = now_ms();
}

void Game::focus(bool in) {
    // A terminal reports focus only after the game has switched on mode 1004.
    if (focus_reports_) send(in ? "\x1b[I" : "\x1b[O");
}

void Game::signal(int sig) {
    sent_ms_ = now_ms();
    ::kill(game_, sig);
}

void Game::resize(int rows, int cols) {
    options_.rows = rows;
    options_.cols = cols;
    // The grid changes before the ioctl, which raises SIGWINCH in the game, so the redraw meets a
    // screen of the new size. options_ follows because the queries loop over its rows and columns.
    vterm_set_size(vt_, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

// Line and column count from 0, the terminal's from 1, so 0, 0 becomes "\x1b[1;1H". The text does
// not enter raw_, so searches of the output do not find it.
void Game::scribble(int line, int column, std::string_view utf8) {
    // Straight into the emulated screen, past the game: save the cursor,
    // write, put the cursor back.
    std::string s = "\x1b"
                    "7\x1b[" +
                    std::to_string(line + 1) + ";" + std::to_string(column + 1) + "H";
    s += utf8;
    // The literal is split because a hex escape takes in all the hex digits after it: the 8 would
    // become part of the number.
    s += "\x1b"
         "8";
    vterm_input_write(vt_, s.data(), s.size());
}

// Writes everything or stops when the terminal closes. When the game's input is full, pump() reads
// meanwhile; otherwise both sides could block, each waiting for the other to read.
void Game::write_master(std::string_view bytes) {
    while (!bytes.empty() && pty_open_) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pump(10); // the game is not reading: take what it wrote
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// Waits up to timeout_ms for something to read, then drains both sources without blocking. A
// timeout or an interrupted poll returns quietly, as the callers loop.
void Game::pump(int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    if (pty_open_) fds[n++] = {master_, POLLIN, 0};
    if (report_ >= 0) fds[n++] = {report_, POLLIN, 0};
    if (n == 0) return;
    if (::poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
    char buffer[4096];
    while (pty_open_) {
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
            take_output(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            break;
        } else {
            pty_open_ = false; // every end of the terminal is closed (EIO)
        }
    }
    while (report_ >= 0) {
        int status = 0;
        ssize_t got = ::read(report_, &status, sizeof status);
        if (got == sizeof status) {
            if (WIFSTOPPED(status)) {
                stopped_ = true;
            } else if (WIFCONTINUED(status)) {
                stopped_ = false;
                // Counted, not just flagged, so that wait_for_continue() notices a continue even
                // if another stop follows in the same pump.
                ++continued_;
            } else if (WIFEXITED(status)) {
                exited_ = true;
                exit_ms_ = now_ms();
                exit_status_ = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                exited_ = true;
                exit_ms_ = now_ms();
                exit_signal_ = WTERMSIG(status);
            }
        } else if (got < 0 && errno == EAGAIN) {
            break;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            ::close(report_);
            report_ = -1;
        }
    }
    if (!replies_.empty()) {
        std::string r;
        // Emptied before writing, because write_master() may call pump() again, which would
        // otherwise send the same answers twice.
        r.swap(replies_);
        write_master(r);
    }
}

::testing::AssertionResult Game::wait_for(const std::function<bool()>& done,
                                          std::string_view what) {
    std::int64_t deadline = now_ms() + deadline_ms();
    for (;;) {
        // Takes what is already waiting before the first check, so the condition does not judge an
        // outdated screen.
        pump(0);
        if (done()) return ::testing::AssertionSuccess();
        std::int64_t left = deadline - now_ms();
        if (left <= 0) break;
        if (!pty_open_ && report_ < 0) break; // nothing more can happen
        // Wakes as soon as anything arrives, and at least once a second.
        pump(static_cast<int>(std::min<std::int64_t>(left, 1000)));
    }
    if (done()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "timed out waiting for " << what << "\n" << describe();
}

::testing::AssertionResult Game::wait_for_text(std::string_view utf8) {
    // In a frame read to its end: a large frame may come in more than one
    // read, and what a test checks next may be further down.
    return wait_for([&] { return shows(utf8) && !sync_; }, "the text '" + std::string(utf8) + "'");
}

::testing::AssertionResult Game::wait_for_output(std::string_view bytes, std::size_t from) {
    return wait_for([&] { return count(bytes, from) > 0; },
                    "output after byte " + std::to_string(from));
}

::testing::AssertionResult Game::wait_for_frame(std::size_t from) {
    return wait_for(
        [&] {
            // Looks for the cursor-home sequence first and for the end of synchronized output
            // after it, so the end of a frame already under way at from does not count.
            auto clear = raw_.find("\x1b[H", from);
            return clear != std::string::npos && count("\x1b[?2026l", clear) > 0;
        },
        "a frame drawn after byte " + std::to_string(from));
}

::testing::AssertionResult Game::hold_until_drawn(int key) {
    // Taken before the press, so a frame drawn in quick answer lies after the mark.
    std::size_t mark = raw_.size();
    press(key);
    auto drawn = wait_for_frame(mark);
    release(key);
    return drawn;
}

::testing::AssertionResult Game::chord_until_drawn(int key) {
    std::size_t mark = raw_.size();
    press(ctrl);
    press(key);
    auto drawn = wait_for_frame(mark);
    // Released even when the wait failed, so that ctrl_down_ and the game's view of the keys do
    // not carry over.
    release(key);
    release(ctrl);
    return drawn;
}

::testing::AssertionResult Game::wait_for_exit() {
    // The end of the terminal's output too, so that nothing is missed.
    return wait_for([&] { return exited_ && !pty_open_; }, "the game to end");
}

::testing::AssertionResult Game::wait_for_stop() {
    return wait_for([&] { return stopped_; }, "the game to stop");
}

::testing::AssertionResult Game::wait_for_continue() {
    int before = continued_;
    // The second half also accepts a continue that an earlier pump() has counted, as long as the
    // game is not stopped now.
    return wait_for([&, before] { return continued_ > before || (!stopped_ && before > 0); },
                    "the game to continue");
}

std::string Game::screen_text() const {
    std::string text;
    std::vector<char> buffer(static_cast<std::size_t>(options_.cols) * 8 + 1);
    for (int r = 0; r < options_.rows; ++r) {
        VTermRect rect{r, r + 1, 0, options_.cols};
        std::size_t n = vterm_screen_get_text(screen_, buffer.data(), buffer.size(), rect);
        text += rtrim(std::string(buffer.data(), n));
        text += '\n';
    }
    // Trailing blank lines shrink to a single newline, and an empty screen is "\n". Blank lines
    // further up stay, which keeps line_of() in step with the screen.
    while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        text.pop_back();
    return text;
}

bool Game::shows(std::string_view utf8) const {
    return screen_text().find(utf8) != std::string::npos;
}

// An empty result means a blank cell, whether a space or never written. "\xff", which cannot occur
// in UTF-8, marks the right half of a wide glyph.
std::string Game::cell(int line, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{line, column}, &c);
    if (c.chars[0] == 0xFFFFFFFF) return "\xff";
    if (c.chars[0] == ' ') return {};
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
        append_utf8(text, c.chars[i]);
    return text;
}

// Gives the palette index of the foreground where the text starts, -1 for the default colour, -2
// if the text is not found and -3 for a colour outside the palette. nth counts from 0 over the
// whole screen, and a match must fit in one line.
int Game::colour_of(std::string_view utf8, int nth) const {
    for (int r = 0; r < options_.rows; ++r) {
        std::string row;
        std::vector<std::pair<std::size_t, int>> starts; // byte offset -> column
        for (int c = 0; c < options_.cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0xFFFFFFFF) continue; // right half of a wide glyph
            // Wide glyphs make bytes and columns differ: in a row "请a", 'a' is at byte 3 but
            // column 2, so starts holds (0, 0) and (3, 2).
            starts.emplace_back(row.size(), c);
            if (cell.chars[0] == 0) row += ' ';
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                append_utf8(row, cell.chars[i]);
        }
        for (std::size_t at = row.find(utf8); at != std::string::npos;
             at = row.find(utf8, at + 1)) {
            if (nth-- > 0) continue;
            auto it = std::find_if(starts.begin(), starts.end(),
                                   [&](const auto& s) { return s.first == at; });
            if (it == starts.end()) return -2;
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, it->second}, &cell);
            // Tested first, since libvterm marks a default colour with a flag beside its type, and
            // it could pass as an indexed one.
            if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
            if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
            return -3;
        }
    }
    return -2;
}

// Replays the colour sequences sent before the first occurrence of the text, so it sees the colour
// the game asked for rather than the one libvterm shows. The results are as in colour_of(),
// without -3.
int Game::colour_sent(std::string_view utf8) const {
    std::size_t at = raw_.find(utf8);
    if (at == std::string::npos) return -2;
    int colour = -1;
    for (std::size_t csi = raw_.find("\x1b[", 0); csi < at; csi = raw_.find("\x1b[", csi + 1)) {
        std::size_t end = raw_.find_first_not_of("0123456789;", csi + 2);
        // Skips sequences that are not colours: in "\x1b[?25h" the scan stops at '?', which is not
        // 'm'.
        if (end == std::string::npos || end >= at || raw_[end] != 'm') continue;
        // Each parameter in turn: a reset, or one of the sixteen colours.
        std::istringstream params(raw_.substr(csi + 2, end - csi - 2));
        std::string p;
        if (end == csi + 2) colour = -1;
        while (std::getline(params, p, ';')) {
            int n = p.empty() ? 0 : std::atoi(p.c_str());
            if (n == 0 || n == 39) colour = -1;
            // Both ranges map to 0 to 15: 31 gives 1, and 94 gives 12.
            if (n >= 30 && n <= 37) colour = n - 30;
            if (n >= 90 && n <= 97) colour = n - 90 + 8;
        }
    }
    return colour;
}

::testing::AssertionResult Game::every_cell(const std::function<bool(int, int)>& good,
                                            std::string_view what) const {
    for (int r = 0; r < options_.rows; ++r) {
        for (int c = 0; c < options_.cols; ++c) {
            if (good(r, c)) continue;
            return ::testing::AssertionFailure()
                   << "the cell at line " << r << ", column " << c << " ('" << cell(r, c)
                   << "') is not " << what << "\n"
                   << describe();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Game::all_on_black() const {
    return every_cell(
        [&](int r, int c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            // The right half of a wide glyph takes its colours from the left.
            if (cell.chars[0] == 0xFFFFFFFF) return true;
            // A default background fails even where it looks black, because the game must have set
            // palette colour 0 itself.
            return VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
                   cell.bg.indexed.idx == 0;
        },
        "on black");
}

::testing::AssertionResult Game::all_in_own_background() const {
    return every_cell(
        [&](int r, int c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            return cell.chars[0] == 0xFFFFFFFF || VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
        },
        "in the terminal's own background");
}

int Game::line_of(std::string_view utf8) const {
    std::istringstream lines(screen_text());
    std::string line;
    for (int r = 0; std::getline(lines, line); ++r)
        if (line.find(utf8) != std::string::npos) return r;
    return -1;
}

std::size_t Game::count(std::string_view bytes, std::size_t from) const {
    std::size_t n = 0;
    // Steps on by one byte, so overlapping matches count as well.
    for (auto at = raw_.find(bytes, from); at != std::string::npos; at = raw_.find(bytes, at + 1))
        ++n;
    return n;
}

// On Linux the master side reports the settings of the terminal, so this still works after the
// game has closed its end.
termios Game::settings_now() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
}

::testing::AssertionResult Game::settings_restored() const {
    termios now = settings_now();
    const termios& was = start_settings_;
    // Compares the flag words and the two control characters that govern raw reads; the other
    // control characters are not looked at.
    if (now.c_iflag != was.c_iflag || now.c_oflag != was.c_oflag || now.c_lflag != was.c_lflag ||
        now.c_cflag != was.c_cflag || now.c_cc[VMIN] != was.c_cc[VMIN] ||
        now.c_cc[VTIME] != was.c_cc[VTIME])
        return ::testing::AssertionFailure()
               << "terminal settings differ: lflag " << std::hex << now.c_lflag << " (was "
               << was.c_lflag << "), iflag " << now.c_iflag << " (was " << was.c_iflag << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Game::terminal_given_back() const {
    auto fail = [&](std::string_view why) {
        return ::testing::AssertionFailure() << why << "\n" << describe();
    };
    if (pushes_ != pops_)
        return fail("keyboard flags pushed " + std::to_string(pushes_) + " times, popped " +
                    std::to_string(pops_));
    if (!main_stack_.empty() || !alt_stack_.empty()) return fail("keyboard flags left pushed");
    if (alt_) return fail("still on the alternate screen");
    if (!cursor_visible_) return fail("the cursor is hidden");
    if (focus_reports_) return fail("focus reports still on");
    if (sync_) return fail("synchronized output not ended");
    // Only a bare reset passes: a last sequence of "0;44" is reported, and so is "49".
    if (!last_sgr_.empty() && last_sgr_ != "0") return fail("colours not reset: " + last_sgr_);
    return settings_restored();
}

std::optional<std::string> Game::save_file() const {
    std::ifstream in(dir_ / "file" / "userdata.txt", std::ios::binary);
    // No file gives nullopt, whereas an empty file gives an empty string, so tests can tell them
    // apart.
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty too when there is no file, as when stderr was left on the terminal.
std::string Game::errors() const {
    std::ifstream in(dir_ / "stderr.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Game::describe() const {
    // The last 600 bytes are enough to see what came just before a failure; the cut may fall
    // inside a character or a sequence.
    std::string tail = raw_.size() > 600 ? raw_.substr(raw_.size() - 600) : raw_;
    std::string shown;
    for (char ch : tail) {
        if (ch == esc)
            shown += "\\e";
        else if (ch == '\r')
            shown += "\\r";
        else if (ch == '\n')
            shown += "\\n\n";
        else
            shown += ch;
    }
    std::ostringstream s;
    s << "--- screen ---\n"
      << screen_text() << "--- last output ---\n"
      << shown << "\n--- state --- exited " << exited_ << " status " << exit_status_ << " signal "
      << exit_signal_ << " stopped " << stopped_ << " pushes " << pushes_ << " pops " << pops_
      << " flags " << flags() << "\n--- stderr ---\n"
      << errors();
    return s.str();
}

} // namespace yq::pty
