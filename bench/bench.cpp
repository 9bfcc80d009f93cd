// scripts/bench: how far ahead of a naive console port the game draws, how
// close to the floor, how evenly the typewriter paces, and what the game
// costs while it waits. Prints one table; never part of the test suite.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/console.hpp"
#include "input/keyboard.hpp"
#include "levels/levels.hpp"
#include "naive_backend.hpp"
#include "platform/posix/posix_port.hpp"
#include "port/platform_console.hpp"
#include "screens/screens.hpp"
#include "state/state.hpp"
#include "support/script_backend.hpp"

namespace yq::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Reads everything written to a pipe or socket in a thread of its own,
// counting bytes and reads (for a packet socket, a read is one write).
class Drain {
  public:
    explicit Drain(int fd, bool paced = false)
        : fd_(fd), paced_(paced), thread_([this] { run(); }) {}
    ~Drain() { stop(); }
    void stop() {
        if (thread_.joinable()) thread_.join();
    }
    std::size_t bytes() const { return bytes_; }
    std::size_t reads() const { return reads_; }
    // When each read arrived and how long it was.
    std::vector<std::pair<Clock::time_point, std::size_t>> arrivals;

  private:
    // Like a terminal that reads what has come at its own pace: everything
    // waiting, then a short rest, so that a write seldom has to wake it.
    void run() {
        std::vector<char> buffer(1 << 20);
        if (paced_) ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
        for (;;) {
            ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n <= 0) break;
            arrivals.emplace_back(Clock::now(), static_cast<std::size_t>(n));
            bytes_ += static_cast<std::size_t>(n);
            ++reads_;
            if (paced_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    int fd_;
    bool paced_;
    std::atomic<std::size_t> bytes_{0}, reads_{0};
    std::thread thread_;
};

struct Scenario {
    const char* name;
    std::function<void()> setup;        // the game state to start from
    std::function<void(Handle)> screen; // one call runs the screen until it ends
    std::string keys;                   // keys that bring it to its steady frame
};

// A run of a screen with piped keys: the lead-in keys, then `frames`
// presses of a key no screen polls, then the end of input.
std::string script(const Scenario& s, int frames) {
    return s.keys + std::string(frames, 'x');
}

void play(Backend& backend, const Scenario& s) {
    set_console(&backend);
    s.setup();
    try {
        for (;;)
            s.screen(&backend);
    } catch (const GameExit&) {}
    set_console(nullptr);
}

// Feeds the keys through a pipe from a thread, so a long script never
// blocks on a full pipe.
struct KeyFeed {
    int fds[2];
    std::thread writer;
    explicit KeyFeed(std::string keys) {
        if (::pipe(fds) != 0) std::abort();
        writer = std::thread([w = fds[1], k = std::move(keys)] {
            std::string_view rest = k;
            while (!rest.empty()) {
                ssize_t n = ::write(w, rest.data(), rest.size());
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(w);
        });
    }
    ~KeyFeed() {
        writer.join();
        ::close(fds[0]);
    }
};

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct FrameCost {
    double seconds = 0;
    double cpu_seconds = 0; // the game's own thread, kernel time included
    std::size_t bytes = 0;
    std::size_t writes = 0;
};

enum class Sink { pipe, packets };

FrameCost run_real(const Scenario& s, int frames, Sink sink) {
    int out[2];
    if (sink == Sink::pipe ? ::pipe(out) != 0 : ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, out) != 0)
        std::abort();
    int big = 1 << 20;
    if (sink == Sink::packets) ::setsockopt(out[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    // Timing reads the pipe at a terminal's pace; counting reads every
    // packet, one per write.
    Drain drain(out[0], sink == Sink::pipe);
    KeyFeed feed(script(s, frames));
    FrameCost cost;
    {
        PosixPort::Options options;
        options.in_fd = feed.fds[0];
        options.out_fd = out[1];
        options.encoding = PosixPort::Options::Encoding::utf8;
        // A terminal's output, colours and all, though the pipe is none.
        options.output = PosixPort::Options::Output::terminal;
        PosixPort port(options);
        PlatformConsole terminal(port, {});
        auto start = Clock::now();
        double cpu = thread_cpu_seconds();
        play(terminal, s);
        cost.seconds = seconds_since(start);
        cost.cpu_seconds = thread_cpu_seconds() - cpu;
    }
    ::close(out[1]);
    drain.stop();
    ::close(out[0]);
    cost.bytes = drain.bytes();
    cost.writes = drain.reads();
    return cost;
}

FrameCost run_naive(const Scenario& s, int frames) {
    int out[2];
    if (::pipe(out) != 0) std::abort();
    Drain drain(out[0]);
    KeyFeed feed(script(s, frames));
    FrameCost cost;
    {
        NaiveBackend naive(feed.fds[0], out[1]);
        auto start = Clock::now();
        play(naive, s);
        cost.seconds = seconds_since(start);
    }
    ::close(out[1]);
    drain.stop();
    ::close(out[0]);
    cost.bytes = drain.bytes();
    return cost;
}

// The bytes a frame cannot do without: its text in UTF-8, one colour
// sequence per change of colour between visible pieces, the clear and the
// synchronized-output brackets.
std::size_t floor_bytes(const Frame& f) {
    std::size_t bytes = std::strlen("\x1b[H\x1b[J\x1b[?2026h\x1b[?2026l");
    for (char ch : f.text())
        bytes += ch == '\n' ? 2 : 1; // a line break is CR LF in raw mode
    auto visible = [](const std::string& b) {
        return b.find_first_not_of(" \n") != std::string::npos;
    };
    int shown = -1;
    for (const auto& c : f.chunks)
        if (visible(c.bytes)) shown = c.attribute; // the colour the last frame left
    for (const auto& c : f.chunks) {
        if (!visible(c.bytes) || c.attribute == shown) continue;
        shown = c.attribute;
        bytes += std::strlen("\x1b[m") + std::to_string(sgr_foreground[shown & 15]).size();
    }
    return bytes;
}

Frame steady_frame(const Scenario& s) {
    ScriptBackend con;
    for (char k : script(s, 3))
        con.hold(std::string(1, k == 'x' ? '#' : k));
    set_console(&con);
    s.setup();
    try {
        for (;;)
            s.screen(&con);
    } catch (const ScriptEnd&) {}
    set_console(nullptr);
    return con.frames().back();
}

// The bytes of a screen's steady frame as the frame writer draws it again
// and again for a window of this size: with or without black behind, on a
// terminal that erases in the colour in force (bce) or in its own.
std::size_t frame_bytes_in(const Frame& f, ScreenSize window, bool black, bool background_erase) {
    FrameWriter w({.target = GbkDecoder::Target::utf8,
                   .alternate_screen = true,
                   .black = black,
                   .background_erase = background_erase});
    w.set_window(window);
    std::size_t bytes = 0;
    for (int i = 0; i < 2; ++i) { // the second is a frame like every later one
        w.clear();
        for (const auto& c : f.chunks) {
            w.set_attribute(c.attribute);
            w.write(c.bytes);
        }
        bytes = w.flush().size();
    }
    return bytes;
}

std::vector<Scenario> scenarios() {
    return {
        {"home screen", [] { reset_state(); }, home, ""},
        {"level 4 frame",
         [] {
             reset_state();
             // Simple mode, where 1, 1, 3 halts the spikes; no story.
             set_settings({.difficulty = simple_mode, .stories = false});
             cs[1] = 5; // a replay
         },
         case4, "113"},
        {"level 5 frame",
         [] {
             reset_state();
             set_settings({.stories = false});
             cs[1] = 5;
         },
         case5, "SSSDDSSDSSAAA"}, // to the torch: a wider window
    };
}

// ---- the real binary, for start-up, idle and memory ----

std::filesystem::path make_game_folder() {
    char name[] = "/tmp/yanqing-bench-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(name);
    std::filesystem::create_directories(dir / "file");
    std::filesystem::create_directories(dir / "strings");
    // A notice file makes it a game folder the game plays in.
    std::ofstream notice(dir / "strings" / "notice1.rtq");
    return dir;
}

struct PtyGame {
    pid_t pid = -1;
    int master = -1;
    std::string seen;

    explicit PtyGame(const std::filesystem::path& dir) {
        winsize ws{40, 100, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            execl(YANQING_BINARY, "yanqing", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PtyGame() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
    }
    // Reads until the text has been seen or the time is up.
    bool wait_for(const std::string& text, double timeout_s) {
        auto start = Clock::now();
        while (seen.find(text) == std::string::npos) {
            double left = timeout_s - seconds_since(start);
            if (left <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Reads whatever comes for a while (the game settling down).
    void drain_for(double s) {
        auto start = Clock::now();
        while (seconds_since(start) < s) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[4096];
                if (::read(master, buffer, sizeof buffer) <= 0) return;
            }
        }
    }
    void send(std::string_view bytes) {
        if (::write(master, bytes.data(), bytes.size()) < 0) std::perror("write");
    }
};

long context_switches(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

double start_to_prompt_ms() {
    auto dir = make_game_folder();
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        PtyGame game(dir);
        if (!game.wait_for("userdata.txt)", 5)) return -1;
        times.push_back(seconds_since(start) * 1000);
    }
    std::filesystem::remove_all(dir);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long idle_wakeups(double seconds) {
    auto dir = make_game_folder();
    PtyGame game(dir);
    if (!game.wait_for("userdata.txt)", 5)) return -1;
    game.send("x0an\r");
    if (!game.wait_for("冷知识", 5)) return -1;
    game.drain_for(0.5); // let any start-up exchange with the terminal end
    long before = context_switches(game.pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    long after = context_switches(game.pid);
    std::filesystem::remove_all(dir);
    return after - before;
}

// How long from a lone key's press to the frame it brings: the achievements
// list opened by 9 from the home screen, median of 21. The chord window
// is in it: the turn's polls wait that long for a second key.
double key_to_frame_ms() {
    auto dir = make_game_folder();
    PtyGame game(dir);
    if (!game.wait_for("userdata.txt)", 5)) return -1;
    game.send("x0an\r");
    if (!game.wait_for("冷知识", 5)) return -1;
    game.drain_for(0.5); // the question about the keyboard goes unanswered
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        game.seen.clear();
        auto start = Clock::now();
        game.send("9");
        if (!game.wait_for("成就列表(2)", 5)) return -1;
        times.push_back(seconds_since(start) * 1000);
        game.drain_for(0.2); // a press well apart from the last
        game.seen.clear();
        game.send("x");
        if (!game.wait_for("冷知识", 5)) return -1;
        game.drain_for(0.2);
    }
    std::filesystem::remove_all(dir);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Peak resident memory of a whole scripted play of level 1, in KiB: the
// control panel hides the story, then level 1 is won by its shortcut.
long level1_peak_kib(int& status) {
    auto dir = make_game_folder();
    int in[2];
    if (::pipe(in) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(in[1]);
        if (::chdir(dir.c_str()) != 0) _exit(127);
        execl(YANQING_BINARY, "yanqing", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(in[0]);
    std::string keys = "x0an\n"
                       "\x05"
                       "D1B"                   // Ctrl+E, next page, hide the stories, back
                       "14"                    // the level list, level 1
                       "SSSDDDDDSDDSSAAASAAAA" // to the door, thrown back to (7,5)
                       "SAAAA";                // the shortcut
    if (::write(in[1], keys.data(), keys.size()) < 0) std::perror("write");
    ::close(in[1]);
    rusage usage{};
    int st = 0;
    ::wait4(pid, &st, 0, &usage);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::filesystem::remove_all(dir);
    return usage.ru_maxrss;
}

// ---- the typewriter on the real clock ----

struct Pacing {
    double total_s = 0;
    double worst_late_ms = 0;
};

std::string story_200() {
    std::string text = gbk("你重重摔落在地上,你环顾四周,发现自己身处在一个黑暗且潮湿的通道中 "
                           "你不禁联想到这几天电视播报的人口失踪案件,警方目前没有找到任何线索 "
                           "你根本记不清你是怎么来到这里的,不管如何,你打算先从这里出去");
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < 200;) {
        std::size_t n = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (out.size() + n > 200) break;
        out += text.substr(i, n);
        i += n;
    }
    while (out.size() < 200)
        out += '.';
    return out;
}

Pacing typewriter_real(const std::string& text) {
    int out[2], in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) std::abort();
    Drain drain(out[0]);
    Pacing p;
    Clock::time_point start;
    {
        PosixPort::Options options;
        options.in_fd = in[0];
        options.out_fd = out[1];
        options.encoding = PosixPort::Options::Encoding::utf8;
        // A terminal's output, colours and all, though the pipe is none.
        options.output = PosixPort::Options::Output::terminal;
        PosixPort port(options);
        PlatformConsole terminal(port, {});
        set_console(&terminal);
        // The game has shown glyphs long before any story: convert one first.
        write("你"_gbk);
        terminal.flush();
        while (drain.reads() == 0)
            std::this_thread::yield();
        drain.arrivals.clear();
        start = Clock::now();
        print(text, &terminal);
        p.total_s = seconds_since(start);
        set_console(nullptr);
    }
    ::close(out[1]);
    drain.stop();
    ::close(out[0]);
    ::close(in[0]);
    ::close(in[1]);
    // Which bytes show something: a glyph's first byte waits for its second.
    std::vector<std::size_t> showing;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x81) {
            showing.push_back(i + 1);
            ++i;
        } else {
            showing.push_back(i);
        }
    }
    // The last write is the terminal given back, after the text.
    p.worst_late_ms = -1e9;

    for (std::size_t j = 0; j < showing.size() && j < drain.arrivals.size(); ++j) {
        auto due = start + std::chrono::microseconds(30'000 * showing[j]);
        double late =
            std::chrono::duration<double, std::milli>(drain.arrivals[j].first - due).count();
        p.worst_late_ms = std::max(p.worst_late_ms, late);
    }
    return p;
}

// The naive way: write a byte, then sleep 30 ms.
double typewriter_naive(const std::string& text) {
    int null = ::open("/dev/null", O_WRONLY);
    auto start = Clock::now();
    for (char ch : text) {
        if (::write(null, &ch, 1) < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ::close(null);
    return seconds_since(start);
}

} // namespace
} // namespace yq::bench

int main(int argc, char** argv) {
    using namespace yq::bench;
    // An argument picks the frames to measure by name ("home", "level 5").
    std::string only = argc > 1 ? argv[1] : "";
    std::printf("yanqing benchmark on %u cores\n\n", std::thread::hardware_concurrency());

    std::printf("%-14s %9s %9s %10s %8s %7s %7s %10s %10s %6s\n", "frame", "game us", "game cpu",
                "naive us", "faster", "by cpu", "writes", "bytes", "floor", "over");
    constexpr int few = 200, many = 4000, naive_frames = 100;
    for (const auto& s : scenarios()) {
        if (std::string(s.name).find(only) == std::string::npos) continue;
        // Differences between a short and a long run leave out the lead-in.
        FrameCost a = run_real(s, few, Sink::pipe);
        FrameCost b = run_real(s, many, Sink::pipe);
        double us = (b.seconds - a.seconds) / (many - few) * 1e6;
        double cpu_us = (b.cpu_seconds - a.cpu_seconds) / (many - few) * 1e6;
        FrameCost pa = run_real(s, few, Sink::packets);
        FrameCost pb = run_real(s, many, Sink::packets);
        double writes = static_cast<double>(pb.writes - pa.writes) / (many - few);
        double bytes = static_cast<double>(pb.bytes - pa.bytes) / (many - few);
        FrameCost na = run_naive(s, 10);
        FrameCost nb = run_naive(s, 10 + naive_frames);
        double naive_us = (nb.seconds - na.seconds) / naive_frames * 1e6;
        std::size_t floor = floor_bytes(steady_frame(s));
        std::printf("%-14s %9.2f %9.2f %10.1f %7.0fx %6.0fx %7.2f %10.0f %10zu %5.1f%%\n", s.name,
                    us, cpu_us, naive_us, naive_us / us, naive_us / cpu_us, writes, bytes, floor,
                    (bytes - static_cast<double>(floor)) / static_cast<double>(floor) * 100);
    }

    // What black behind costs a frame, in windows players have.
    std::printf("\n%-14s %8s %14s %14s %16s\n", "frame", "window", "no black", "black, bce",
                "black, no bce");
    for (const auto& s : scenarios()) {
        if (std::string(s.name).find(only) == std::string::npos) continue;
        yq::Frame f = steady_frame(s);
        for (yq::ScreenSize window :
             {yq::ScreenSize{80, 24}, yq::ScreenSize{100, 40}, yq::ScreenSize{200, 60}}) {
            std::string size = std::to_string(window.columns) + "x" + std::to_string(window.rows);
            std::printf("%-14s %8s %14zu %14zu %16zu\n", s.name, size.c_str(),
                        frame_bytes_in(f, window, false, true),
                        frame_bytes_in(f, window, true, true),
                        frame_bytes_in(f, window, true, false));
        }
    }

    std::string story = story_200();
    Pacing real = typewriter_real(story);
    double naive = typewriter_naive(story);
    std::printf(
        "\ntypewriter, %zu bytes: game %.4f s (%+.3f%% of %.1f s), latest byte %.2f ms late;"
        " sleep-after-write %.4f s (%+.3f%%)\n",
        story.size(), real.total_s, (real.total_s / 6.0 - 1) * 100, 6.0, real.worst_late_ms, naive,
        (naive / 6.0 - 1) * 100);

    long wakeups = idle_wakeups(2.0);
    std::printf("idle on the home screen: %ld wake-ups in 2 s\n", wakeups);
    std::printf("start to login prompt: %.2f ms (median of 21)\n", start_to_prompt_ms());
    std::printf("key to frame, a lone key: %.2f ms (median of 21; the chord window is %lld ms)\n",
                key_to_frame_ms(), static_cast<long long>(yq::Keyboard::chord_window_us / 1000));
    int status = -1;
    long peak = level1_peak_kib(status);
    std::printf("peak memory, a whole scripted play of level 1: %.2f MiB (exit status %d)\n",
                static_cast<double>(peak) / 1024, status);
    return 0;
}
