// The real game in hostile surroundings: a game folder it cannot write, no
// notice folder, notice files that are huge or noise, a keyboard that is a
// pipe or already at its end, an output that is no terminal, a terminal type
// nobody knows, locales the C library cannot load. Each row starts the built
// yanqing in a fresh scratch game folder, feeds its keys through a pipe and
// reads what it shows (through a pipe, or a pseudo-terminal where the row
// needs a terminal), then checks the outcome the row names.
//
// Nothing sleeps: every run is read until the game ends, with a deadline.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "console/gbk.hpp"
#include "plays/play_file.hpp"
#include "support/files.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where the game's output goes: a pipe (no terminal) or a pseudo-terminal.
enum class Screen { pipe, terminal };

constexpr uid_t nobody = 65534;
constexpr auto run_deadline = std::chrono::seconds(60);

struct Outcome {
    int status = -1; // the exit status, -1 when killed by a signal
    int signal = 0;
    bool timed_out = false;
    std::string shown;  // every byte the game wrote to its standard output
    std::string errors; // its standard error
    long peak_rss_kb = 0;
    double seconds = 0;     // on the wall clock, waits and a busy machine included
    double cpu_seconds = 0; // the game's own work, user and system
    termios terminal_before{}, terminal_after{};
};

// A variable of the game's environment, set or (no value) taken away.
using Variable = std::pair<std::string, std::optional<std::string>>;

struct Row {
    const char* name;
    std::string keys; // standard input, a pipe that ends after them
    Screen screen = Screen::pipe;
    std::vector<Variable> environment = {};
    bool as_nobody = false; // root drops to nobody: permission bits bind
    // The setup gives files to other users, which only root may do.
    bool gives_files = false;
    // A terminal that does not tell its window's size (0x0), as serial
    // consoles: every screen is sent, however large.
    bool sizeless = false;
    // Standard descriptors the game starts without, as a shell leaves them
    // after 0<&- or >&-.
    std::vector<int> closed = {};
    // More arguments after --dir=. ("@" stands for the scratch game folder).
    std::vector<std::string> args = {};
    // The largest file the game may write, in bytes, as a full disk allows
    // (0: no limit).
    long file_size_limit = 0;
    std::function<void(const fs::path& game)> setup = [](const fs::path&) {};
    std::function<void(const Outcome&, const fs::path& game)> expect;
};

std::size_t count(std::string_view s, std::string_view what) {
    std::size_t n = 0;
    for (auto i = s.find(what); i != std::string_view::npos; i = s.find(what, i + what.size()))
        ++n;
    return n;
}

// Takes out the CSI sequences (ESC [ parameters, intermediates, final).
std::string without_csi(std::string_view s) {
    std::string text;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\x1b' || i + 1 == s.size() || s[i + 1] != '[') {
            text += s[i++];
            continue;
        }
        std::size_t j = i + 2;
        while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3F)
            ++j;
        i = j + 1;
    }
    return text;
}

// The first control byte other than LF and tab (and CR where `cr` allows
// it before an LF) or DEL, as its index; npos when there is none.
std::size_t first_control(std::string_view s, bool cr) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        bool line_end = cr && b == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
        if ((b < 0x20 && b != '\n' && b != '\t' && !line_end) || b == 0x7F) return i;
    }
    return std::string_view::npos;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80                 ? 1
                          : b >= 0xC2 && b <= 0xDF ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

std::vector<std::string> environment_of(const Row& row) {
    std::vector<Variable> vars = {{"PATH", "/usr/bin:/bin"},
                                  {"HOME", "/tmp"},
                                  {"TERM", "xterm-256color"},
                                  {"LC_ALL", "C.UTF-8"}};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) vars.emplace_back("ASAN_OPTIONS", asan);
    if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) vars.emplace_back("UBSAN_OPTIONS", ubsan);
    for (const auto& change : row.environment) {
        std::erase_if(vars, [&](const Variable& v) { return v.first == change.first; });
        if (change.second) vars.push_back(change);
    }
    std::vector<std::string> env;
    env.reserve(vars.size());
    for (const auto& [name, value] : vars)
        env.push_back(name + "=" + *value);
    return env;
}

// A scratch game folder with its save folder and a short notice, as the
// game ships; removed with everything in it at the end of the row.
class Scratch {
  public:
    Scratch() {
        char name[] = "/tmp/yanqing-hostile-XXXXXX";
        base_ = ::mkdtemp(name);
        fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        fs::create_directories(game() / "file");
        fs::create_directories(game() / "strings");
        spit(game() / "strings" / "notice1.rtq", "游戏公告\n欢迎来到矩阵\n"_gbk);
    }
    ~Scratch() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(base_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path game() const { return base_ / "game"; }
    fs::path errors() const { return base_ / "stderr.txt"; }

  private:
    fs::path base_;
};

// Starts the game in the folder, feeds it the row's keys and reads what it
// shows until it ends, or kills it at the deadline.
Outcome play(const Row& row, const Scratch& scratch) {
    Outcome run;
    int keys[2];
    if (::pipe(keys) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    int screen = -1, child_screen = -1;
    if (row.screen == Screen::terminal) {
        winsize size{};
        size.ws_row = row.sizeless ? 0 : 40;
        size.ws_col = row.sizeless ? 0 : 100;
        if (::openpty(&screen, &child_screen, nullptr, nullptr, &size) != 0)
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
        // Raw, so that what arrives is what the game wrote.
        termios t{};
        ::tcgetattr(child_screen, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(child_screen, TCSANOW, &t);
        ::tcgetattr(child_screen, &run.terminal_before);
    } else {
        int fds[2];
        if (::pipe(fds) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
        screen = fds[0];
        child_screen = fds[1];
    }
    int errors = ::open(scratch.errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The keys are few: they fit in the pipe, which ends after them. They go
    // in before the game exists: a game that ends without reading them all
    // must not leave a write to a pipe nobody reads.
    if (!row.keys.empty() &&
        ::write(keys[1], row.keys.data(), row.keys.size()) != static_cast<ssize_t>(row.keys.size()))
        ADD_FAILURE() << "the keys did not fit in the pipe";
    ::close(keys[1]);

    std::vector<std::string> env = environment_of(row);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string game = scratch.game().string();
    std::vector<std::string> args;
    for (std::string a : row.args) {
        for (auto at = a.find('@'); at != std::string::npos; at = a.find('@', at + game.size()))
            a.replace(at, 1, game);
        args.push_back(std::move(a));
    }

    auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(game.c_str()) != 0 || ::dup2(keys[0], 0) < 0 || ::dup2(child_screen, 1) < 0 ||
            ::dup2(errors, 2) < 0)
            ::_exit(126);
        for (int fd : {keys[0], screen, child_screen, errors})
            ::close(fd);
        for (int fd : row.closed)
            ::close(fd);
        // Opened before privileges drop: nobody may not be able to reach the
        // build folder (a checkout under a private home or temporary folder).
        int binary = ::open(YANQING_BINARY, O_RDONLY | O_CLOEXEC);
        if (row.as_nobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(125);
        // The scratch folder is the game folder, even in the rows that take
        // its notice away.
        if (row.file_size_limit > 0) {
            // Past the limit a write fails with EFBIG, as on a full disk,
            // instead of the signal ending the game.
            rlimit limit{static_cast<rlim_t>(row.file_size_limit),
                         static_cast<rlim_t>(row.file_size_limit)};
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
        }
        std::vector<char*> argv = {const_cast<char*>(YANQING_BINARY), const_cast<char*>("--dir=.")};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::fexecve(binary, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(keys[0]);
    ::close(errors);
    if (row.screen == Screen::pipe) ::close(child_screen);

    // A pseudo-terminal gives EIO, a pipe its end, once the game is gone;
    // the terminal's own side is kept open to read its settings, so its
    // end is the game's exit.
    ::fcntl(screen, F_SETFL, ::fcntl(screen, F_GETFL) | O_NONBLOCK);
    int status = 0;
    rusage usage{};
    bool reaped = false;
    char buffer[1 << 16];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + run_deadline -
                                                                          Clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{screen, POLLIN, 0};
        // On a terminal the game's end shows as a hang-up only when nobody
        // else holds it: look at the child every 100 ms instead.
        int wait_ms = row.screen == Screen::terminal ? 100 : static_cast<int>(left.count());
        ::poll(&p, 1, wait_ms);
        ssize_t n = ::read(screen, buffer, sizeof buffer);
        if (n > 0) {
            run.shown.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && row.screen == Screen::terminal) {
            if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
                reaped = true;
                break;
            }
            continue;
        }
        if (n < 0 && errno == EAGAIN) continue;
        break; // end of the pipe
    }
    if (!reaped) {
        // A game whose output is closed (or ended) may still be running:
        // it is waited for with the same deadline.
        int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + run_deadline -
                                                                          Clock::now());
        pollfd p{exited, POLLIN, 0};
        if (exited >= 0 && ::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) == 0) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        if (exited >= 0) ::close(exited);
        ::wait4(pid, &status, 0, &usage);
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // What the game wrote just before it ended.
    for (ssize_t n; (n = ::read(screen, buffer, sizeof buffer)) > 0;)
        run.shown.append(buffer, static_cast<std::size_t>(n));
    if (row.screen == Screen::terminal) {
        ::tcgetattr(child_screen, &run.terminal_after);
        ::close(child_screen);
    }
    ::close(screen);

    run.peak_rss_kb = usage.ru_maxrss;
    auto seconds_of = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.errors = slurp(scratch.errors());
    return run;
}

// --- what the rows expect -------------------------------------------------

const std::string title = "新·砚青棠梨坊";
const std::string home_last_line = "冷知识:按下Ctrl+E即可进入控制台!";
const std::string level_list = "开始冒险吧!";
const std::string board_end = "按任意键返回首页";
const std::string login = "离线登录\n请输入读档码(./file/userdata.txt)\n";

// A transcript: plain UTF-8 text, lines ending in LF, no escape, no CR.
void expect_transcript(const Outcome& run) {
    EXPECT_EQ(run.shown.find('\x1b'), std::string::npos) << "an escape sequence in the transcript";
    EXPECT_EQ(first_control(run.shown, false), std::string::npos);
    EXPECT_TRUE(valid_utf8(run.shown));
}

// Played to the end of its keys and left as a game ends: status 0.
void expect_ended_well(const Outcome& run) {
    EXPECT_FALSE(run.timed_out) << "still running after the deadline";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
}

// The terminal's text: what is left once the game's own CSI sequences are
// out holds no control byte but its CR LF line ends and tabs.
void expect_terminal_text(const Outcome& run) {
    std::string text = without_csi(run.shown);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
    auto bad = first_control(text, true);
    EXPECT_EQ(bad, std::string::npos)
        << "control byte " << (bad == std::string::npos ? 0 : int(text[bad])) << " at " << bad;
    EXPECT_TRUE(valid_utf8(text));
}

const std::string cut_line = "公告太长,只显示了前16KB";

// A notice read no further than the board shows: little time and memory,
// whatever the file's size. The game's own time, which a machine busy with
// other work does not stretch.
void expect_bounded(const Outcome& run, const char* what) {
    EXPECT_LT(run.cpu_seconds, 5.0);
    EXPECT_LT(run.peak_rss_kb, 64 * 1024) << "peak RSS " << run.peak_rss_kb << " kB";
    std::cout << what << ": " << run.seconds << " s (" << run.cpu_seconds << " s of CPU), peak RSS "
              << run.peak_rss_kb / 1024 << " MB\n";
}

// A folder, a FIFO or a device where the notice should be: one line on the
// board, at once, and the game goes on.
void expect_board_says_not_a_file(const Outcome& run, const char* what) {
    SCOPED_TRACE(what);
    expect_ended_well(run);
    EXPECT_NE(run.shown.find(home_last_line + "\n\n\n\n公告文件不是普通文件,没有读取\n" +
                             board_end + "\n\n" + title + "\n"),
              std::string::npos)
        << run.shown;
}

std::string text_of_megabytes() {
    // Lines of announcements with the board's markup, about 6 MB.
    std::string line = "公告:第六关正在制作中,敬请期待!DE 砚青棠梨坊 L\r\n"_gbk;
    std::string text;
    while (text.size() < 6u << 20)
        text += line;
    return text + "最后一条公告"_gbk;
}

std::string random_bytes(std::size_t n) {
    std::mt19937 rng(20261222);
    std::string bytes(n, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(rng() & 0xFF);
    return bytes;
}

const std::string script = "x0an\n1B"; // log in, the level list, back home

// Many turns, each a line or two of a play.
std::string long_script() {
    std::string keys = "x0an\n";
    for (int i = 0; i < 200; ++i)
        keys += "1B";
    return keys;
}

// A play or a cast file that could not be written whole: the game said so
// and ended with EX_IOERR, as soon as the file was lost.
void expect_lost(const Outcome& run, const std::string& file) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 74);
    EXPECT_NE(run.errors.find("yanqing: cannot go on writing " + file + ": "), std::string::npos)
        << run.errors;
    // The game stopped once the file was lost, long before the 200 turns
    // the keys asked for.
    EXPECT_LT(count(run.shown, level_list), 100u);
}

// The file ends with its last whole line.
void expect_whole_lines(const std::string& bytes) {
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes.ends_with("\n")) << bytes.substr(bytes.size() > 80 ? bytes.size() - 80 : 0);
}

// Another player's home beside the game folder, with a file to lose.
fs::path victim_of(const fs::path& game) {
    return game.parent_path() / "victim";
}
const std::string victims_file = "alias ls='ls -F'\n";

void plant_victim(const fs::path& game) {
    fs::create_directories(victim_of(game));
    spit(victim_of(game) / ".bashrc", victims_file);
}

void give(const fs::path& p, uid_t to) {
    if (::lchown(p.c_str(), to, to) != 0)
        ADD_FAILURE() << "lchown " << p << ": " << std::strerror(errno);
}

constexpr uid_t someone_else = 4242;

// The save refused as any failed save is: the red line with the code to
// note down, the game going on, the victim's files as they were.
void expect_refused_save(const Outcome& run, const fs::path& game) {
    expect_ended_well(run);
    EXPECT_NE(run.shown.find("./file/userdata.txt写入失败,请记下读档码:x0an"), std::string::npos)
        << run.shown;
    EXPECT_EQ(count(run.shown, "修改已生效"), 0u);
    EXPECT_EQ(slurp(victim_of(game) / ".bashrc"), victims_file);
    EXPECT_EQ(names_in(victim_of(game)), (std::set<std::string>{".bashrc"}));
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {.name = "PlantedFolderAndLinkOfAnotherUserOverwriteNothing",
         .keys = "x0an\n\x1a"
                 "x0",
         .gives_files = true,
         .setup =
             [](const fs::path& game) {
                 plant_victim(game);
                 fs::create_symlink(victim_of(game) / ".bashrc", game / "file/userdata.txt");
                 for (const fs::path& p : {game / "file/userdata.txt", game / "file", game})
                     give(p, nobody);
             },
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_refused_save(run, game);
                 // Their notice is still read.
                 EXPECT_NE(run.shown.find("游戏公告\n欢迎来到"), std::string::npos) << run.shown;
             }},
        {.name = "HelpSaysTheGameFolderIsAnotherUsers",
         .keys = "",
         .gives_files = true,
         .args = {"--help"},
         .setup = [](const fs::path& game) { give(game, nobody); },
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 EXPECT_EQ(run.status, 0);
                 // --dir=. names it with its dot.
                 EXPECT_NE(run.shown.find("Now:\n  " + game.string() +
                                          "/. (another user's: saves here fail)\n"),
                           std::string::npos)
                     << run.shown;
             }},
        {.name = "RelativeLinkFromAnArchiveOverwritesNothing",
         .keys = "x0an\n0",
         .gives_files = true,
         .setup =
             [](const fs::path& game) {
                 // tar run by root keeps the owner the archive names.
                 plant_victim(game);
                 fs::create_symlink("../../victim/.bashrc", game / "file/userdata.txt");
                 give(game / "file/userdata.txt", 1000);
             },
         .expect = expect_refused_save},
        {.name = "DanglingLinkMakesNoFileOutsideTheGameFolder",
         .keys = "x0an\n0",
         .setup =
             [](const fs::path& game) {
                 plant_victim(game);
                 fs::create_symlink("../../victim/.profile", game / "file/userdata.txt");
             },
         .expect = expect_refused_save},
        {.name = "StaleCleanUpFollowsNoLink",
         .keys = "x0an\n",
         .setup =
             [](const fs::path& game) {
                 plant_victim(game);
                 fs::create_symlink("../../victim/save.txt", game / "file/userdata.txt");
                 spit(victim_of(game) / ".userdata.KEEPME", "x0an");
                 make_old(victim_of(game) / ".userdata.KEEPME", std::chrono::seconds(3600));
             },
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_ended_well(run);
                 EXPECT_EQ(slurp(victim_of(game) / ".userdata.KEEPME"), "x0an");
             }},
        {.name = "AnOrdinaryPlayerSavesThroughTheirOwnLinkOnly",
         .keys = "x0an\n0",
         .as_nobody = true,
         .gives_files = true,
         .setup =
             [](const fs::path& game) {
                 // Their own link to a synced folder of theirs.
                 fs::path synced = game.parent_path() / "synced";
                 fs::create_directories(synced);
                 spit(synced / "save.txt", "7fkn");
                 fs::create_symlink(synced / "save.txt", game / "file/userdata.txt");
                 for (const fs::path& p : {game, game / "file", game / "file/userdata.txt", synced,
                                           synced / "save.txt"})
                     give(p, nobody);
             },
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_ended_well(run);
                 EXPECT_EQ(count(run.shown, "./file/userdata.txt修改已生效:x0an"), 1u);
                 EXPECT_EQ(slurp(game.parent_path() / "synced/save.txt"), "x0an");
                 EXPECT_TRUE(fs::is_symlink(game / "file/userdata.txt"));
             }},
        {.name = "AnOrdinaryPlayerFollowsNoLinkOfAnotherUser",
         .keys = "x0an\n0",
         .as_nobody = true,
         .gives_files = true,
         .setup =
             [](const fs::path& game) {
                 plant_victim(game);
                 fs::create_symlink("../../victim/.bashrc", game / "file/userdata.txt");
                 for (const fs::path& p :
                      {game, game / "file", victim_of(game), victim_of(game) / ".bashrc"})
                     give(p, nobody);
                 give(game / "file/userdata.txt", someone_else);
             },
         .expect = expect_refused_save},
        {.name = "ReadOnlyGameFolderSaveFailsSaysSoAndGoesOn",
         .keys = "x0an\n0" + std::string("1B"),
         .screen = Screen::terminal,
         .as_nobody = true,
         .setup =
             [](const fs::path& game) {
                 auto read_only = fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
                 fs::permissions(game / "file", read_only);
                 fs::permissions(game, read_only);
             },
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_ended_well(run);
                 // In bright red (attribute 12, SGR 91), with the code to note down.
                 auto failed =
                     run.shown.find("\x1b[91m./file/userdata.txt写入失败,请记下读档码:x0an");
                 EXPECT_NE(failed, std::string::npos);
                 EXPECT_EQ(count(run.shown, "修改已生效"), 0u);
                 EXPECT_NE(run.shown.find(level_list, failed), std::string::npos)
                     << "the game did not go on after the failed save";
                 EXPECT_FALSE(fs::exists(game / "file" / "userdata.txt"));
             }},
        {.name = "ReadOnlySaveFileStaysAndTheSaveSaysSo",
         .keys = "x0an\n0",
         .setup =
             [](const fs::path& game) {
                 spit(game / "file" / "userdata.txt", "7fkn");
                 fs::permissions(game / "file" / "userdata.txt", fs::perms::owner_read |
                                                                     fs::perms::group_read |
                                                                     fs::perms::others_read);
             },
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_ended_well(run);
                 EXPECT_EQ(count(run.shown, "./file/userdata.txt写入失败,请记下读档码:x0an\n"), 1u);
                 EXPECT_EQ(slurp(game / "file" / "userdata.txt"), "7fkn");
             }},
        {.name = "MissingStringsFolderGivesAnEmptyBoard",
         .keys = "x0an\n\x1a"
                 "x",
         .setup = [](const fs::path& game) { fs::remove_all(game / "strings"); },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_transcript(run);
                 // The home screen's last line, the clear's empty line, then
                 // the board: two line breaks and its closing line; then home.
                 EXPECT_NE(run.shown.find(home_last_line + "\n\n" + "\n\n" + board_end + "\n\n" +
                                          title + "\n"),
                           std::string::npos)
                     << run.shown;
             }},
        {.name = "NoticeOfSeveralMegabytesShowsItsFirstSixteenKilobytesAndSaysSo",
         .keys = "x0an\n\x1a"
                 "x1B",
         .setup =
             [](const fs::path& game) {
                 spit(game / "strings" / "notice1.rtq", text_of_megabytes());
             },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_bounded(run, "6 MB notice");
                 auto cut = run.shown.find("\n" + cut_line + "\n" + board_end);
                 EXPECT_NE(cut, std::string::npos) << "the board did not say it was cut";
                 EXPECT_EQ(run.shown.find("最后一条公告"), std::string::npos);
                 EXPECT_NE(run.shown.find(level_list, cut), std::string::npos)
                     << "the game did not go on after the board";
                 // The lines that fit in 16 KiB, whole.
                 auto lines = count(run.shown, "公告:第六关正在制作中,敬请期待!");
                 EXPECT_GT(lines, 300u);
                 EXPECT_LT(lines, 400u);
             }},
        {.name = "NoticeOfSixteenMegabytesOfBlanksOnATerminalStaysSmall",
         .keys = "x0an\n\x1a"
                 "x1B",
         .screen = Screen::terminal,
         .setup =
             [](const fs::path& game) {
                 spit(game / "strings" / "notice1.rtq", std::string(16u << 20, ' '));
             },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_bounded(run, "16 MB of blanks");
                 EXPECT_NE(run.shown.find(cut_line), std::string::npos);
                 // The board left, the game went on: the level list, once.
                 EXPECT_EQ(count(run.shown, level_list), 1u);
             }},
        {.name = "SparseGigabyteNoticeShowsAtOnceAndCtrlCEndsTheGame",
         .keys = "x0an\n\x1a\x03",
         .screen = Screen::terminal,
         .setup =
             [](const fs::path& game) {
                 fs::path notice = game / "strings" / "notice1.rtq";
                 spit(notice, "");
                 fs::resize_file(notice, std::uintmax_t(1) << 30);
             },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 EXPECT_FALSE(run.timed_out);
                 EXPECT_EQ(run.status, 130);
                 expect_bounded(run, "a sparse gigabyte");
                 EXPECT_NE(run.shown.find(cut_line), std::string::npos);
                 expect_terminal_text(run);
             }},
        {.name = "NoticeThatIsALinkToDevZeroSaysSo",
         .keys = "x0an\n\x1a"
                 "x",
         .setup =
             [](const fs::path& game) {
                 fs::create_symlink("/dev/zero", game / "strings" / "notice1.rtq.new");
                 fs::rename(game / "strings" / "notice1.rtq.new", game / "strings" / "notice1.rtq");
             },
         .expect = [](const Outcome& run,
                      const fs::path&) { expect_board_says_not_a_file(run, "/dev/zero"); }},
        {.name = "NoticeThatIsAFifoSaysSoWithoutWaiting",
         .keys = "x0an\n\x1a"
                 "x",
         .setup =
             [](const fs::path& game) {
                 fs::path notice = game / "strings" / "notice1.rtq";
                 fs::remove(notice);
                 ASSERT_EQ(::mkfifo(notice.c_str(), 0644), 0);
             },
         .expect = [](const Outcome& run,
                      const fs::path&) { expect_board_says_not_a_file(run, "a FIFO"); }},
        {.name = "NoticeThatIsAFolderSaysSo",
         .keys = "x0an\n\x1a"
                 "x",
         .setup =
             [](const fs::path& game) {
                 fs::path notice = game / "strings" / "notice1.rtq";
                 fs::remove(notice);
                 fs::create_directory(notice);
             },
         .expect = [](const Outcome& run,
                      const fs::path&) { expect_board_says_not_a_file(run, "a folder"); }},
        {.name = "NoticeOfRandomBytesSendsNoRawControlByteToTheTerminal",
         .keys = "x0an\n\x1a"
                 "x",
         .screen = Screen::terminal,
         .sizeless = true,
         .setup =
             [](const fs::path& game) {
                 spit(game / "strings" / "notice1.rtq", random_bytes(256 << 10));
             },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_terminal_text(run);
                 EXPECT_NE(run.shown.find(board_end), std::string::npos);
             }},
        {.name = "NoticeOfRandomBytesTallerThanTheWindowShowsItsEnd",
         .keys = "x0an\n\x1a"
                 "x",
         .screen = Screen::terminal,
         .setup =
             [](const fs::path& game) {
                 spit(game / "strings" / "notice1.rtq", random_bytes(256 << 10));
             },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_terminal_text(run);
                 // No window holds a board of 256 KiB: it is text, so it
                 // shows its last window-full, as a console that scrolled,
                 // and the key still leads back home.
                 EXPECT_EQ(run.shown.find("窗口太小"), std::string::npos);
                 EXPECT_NE(run.shown.find(board_end), std::string::npos);
                 EXPECT_EQ(count(run.shown, home_last_line), 2u);
             }},
        {.name = "NoticeOfRandomBytesGivesAPlainTranscript",
         .keys = "x0an\n\x1a"
                 "x",
         .setup =
             [](const fs::path& game) {
                 spit(game / "strings" / "notice1.rtq", random_bytes(256 << 10));
             },
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_transcript(run);
                 EXPECT_NE(run.shown.find(board_end), std::string::npos);
             }},
        {.name = "InputAtItsEndBeforeTheLoginIsErrorOne",
         .keys = "",
         .expect =
             [](const Outcome& run, const fs::path&) {
                 EXPECT_FALSE(run.timed_out);
                 EXPECT_EQ(run.status, 1);
                 EXPECT_EQ(run.shown, login + "读入存档码错误,代码:0x01\n");
             }},
        {.name = "ClosedStandardInputEndsTheLoginAsEndOfInputDoes",
         .keys = "x0an\n",
         .closed = {0},
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 EXPECT_FALSE(run.timed_out) << "the login waited for a closed input";
                 EXPECT_EQ(run.status, 1);
                 EXPECT_EQ(run.shown, login + "读入存档码错误,代码:0x01\n");
                 EXPECT_EQ(run.errors, "");
                 EXPECT_FALSE(fs::exists(game / "file" / "userdata.txt"));
             }},
        {.name = "EveryStandardDescriptorClosedStillEndsAtOnce",
         .keys = "x0an\n",
         .closed = {0, 1, 2},
         .expect =
             [](const Outcome& run, const fs::path&) {
                 EXPECT_FALSE(run.timed_out) << "the login waited for a closed input";
                 EXPECT_EQ(run.status, 1);
                 EXPECT_EQ(run.shown, "");
             }},
        {.name = "RecordToDevFullIsToldAndEndsWithIoError",
         .keys = long_script(),
         .args = {"--record=/dev/full"},
         .expect = [](const Outcome& run, const fs::path&) { expect_lost(run, "/dev/full"); }},
        {.name = "CastToDevFullIsToldAndEndsWithIoError",
         .keys = long_script(),
         .args = {"--record=@/p.play", "--cast=/dev/full"},
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_lost(run, "/dev/full");
                 // The play went on to the end of the run, which it names.
                 std::string play = slurp(game / "p.play");
                 EXPECT_TRUE(play.ends_with(" end 74\n")) << play;
             }},
        {.name = "RecordOnAFullDiskKeepsAPlayThatReplays",
         .keys = long_script(),
         .args = {"--record=@/p.play"},
         .file_size_limit = 1000,
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_lost(run, game.string() + "/p.play");
                 std::string play = slurp(game / "p.play");
                 EXPECT_LE(play.size(), 1000u);
                 expect_whole_lines(play);
                 // A play cut short, as a kill leaves one: it reads.
                 EXPECT_NO_THROW(parse_play(play)) << play;
                 EXPECT_NE(play.find(" go\n"), std::string::npos);
             }},
        {.name = "CastOnAFullDiskKeepsWholeLines",
         .keys = long_script(),
         .args = {"--record=@/p.play", "--cast=@/p.cast"},
         .file_size_limit = 4000,
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_lost(run, game.string() + "/p.cast");
                 std::string cast = slurp(game / "p.cast");
                 EXPECT_LE(cast.size(), 4000u);
                 expect_whole_lines(cast);
                 EXPECT_TRUE(cast.starts_with("{\"version\": 2,")) << cast.substr(0, 40);
                 std::istringstream lines(cast);
                 for (std::string line; std::getline(lines, line);)
                     EXPECT_TRUE(line.starts_with("{") ||
                                 (line.starts_with("[") && line.ends_with("]")))
                         << line;
             }},
        {.name = "PipedKeysPlayAScriptWithoutTouchingTheTerminal",
         .keys = script,
         .screen = Screen::terminal,
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 // One key per key wait: home, the level list, home again.
                 EXPECT_EQ(count(run.shown, level_list), 1u);
                 EXPECT_EQ(count(run.shown, home_last_line), 2u);
                 // No raw mode, no keyboard protocol, no query, no focus reports.
                 const auto& a = run.terminal_before;
                 const auto& b = run.terminal_after;
                 EXPECT_TRUE(a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
                             a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
                             std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)))
                     << "the terminal's settings changed";
                 for (const char* s : {"\x1b[>", "\x1b[<u", "\x1b[?u", "\x1b[c", "\x1b[?1004h"})
                     EXPECT_EQ(run.shown.find(s), std::string::npos) << "sent " << s + 1;
             }},
        {.name = "PipedKeyIsHeldOnlyUntilTheNextKeyWait",
         .keys = "x0an\n0x",
         .expect =
             [](const Outcome& run, const fs::path& game) {
                 expect_ended_well(run);
                 // Key 0 saves once; the next turn (key x) no longer sees it.
                 EXPECT_EQ(count(run.shown, "./file/userdata.txt修改已生效:x0an\n"), 1u);
                 EXPECT_EQ(count(run.shown, home_last_line), 3u);
                 EXPECT_EQ(slurp(game / "file" / "userdata.txt"), "x0an");
             }},
        {.name = "OutputThatIsNoTerminalIsAPlainTranscript",
         .keys = script,
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_transcript(run);
                 // Each clear starts a new screen after one empty line.
                 EXPECT_EQ(run.shown.find(login + "\n" + title + "\n请选择想要游玩的章节:\n"), 0u)
                     << run.shown;
                 EXPECT_NE(run.shown.find(home_last_line + "\n\n" + level_list + "\n"),
                           std::string::npos);
                 EXPECT_NE(run.shown.find("\n\n" + title + "\n"), std::string::npos);
             }},
        {.name = "UnknownTermPlaysAsUsual",
         .keys = script,
         .screen = Screen::terminal,
         .environment = {{"TERM", "yanqing-no-such-terminal"}},
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 EXPECT_NE(run.shown.find("\x1b[?1049h"), std::string::npos);
                 EXPECT_NE(run.shown.find("\x1b[93m新"), std::string::npos);
                 EXPECT_EQ(count(run.shown, level_list), 1u);
                 expect_terminal_text(run);
             }},
        {.name = "UnsetTermPlaysAsUsual",
         .keys = script,
         .screen = Screen::terminal,
         .environment = {{"TERM", std::nullopt}},
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 EXPECT_NE(run.shown.find("\x1b[?1049h"), std::string::npos);
                 EXPECT_EQ(count(run.shown, level_list), 1u);
                 expect_terminal_text(run);
             }},
        {.name = "UnloadableUtf8LocaleStillGivesUtf8",
         .keys = script,
         .environment = {{"LC_ALL", "xx_YY.UTF-8"}},
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_transcript(run);
                 EXPECT_EQ(run.shown.find(login), 0u);
             }},
        {.name = "CLocaleWithoutAnyHintGivesUtf8",
         .keys = script,
         .environment = {{"LC_ALL", "C"}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}},
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 expect_transcript(run);
                 EXPECT_EQ(run.shown.find(login), 0u);
             }},
        {.name = "UnloadableGbkLocaleGivesGbk",
         .keys = script,
         .environment = {{"LC_ALL", std::nullopt}, {"LANG", "zh_CN.GBK"}},
         .expect =
             [](const Outcome& run, const fs::path&) {
                 expect_ended_well(run);
                 EXPECT_EQ(run.shown.find(gbk(login)), 0u);
                 EXPECT_NE(run.shown.find(gbk(level_list)), std::string::npos);
             }},
    };
    return table;
}

class Hostile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Hostile, Row) {
    const Row& row = rows()[GetParam()];
    if (row.gives_files && ::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of another user";
    Scratch scratch;
    row.setup(scratch.game());
    Outcome run = play(row, scratch);
    row.expect(run, scratch.game());
    if (HasFailure()) {
        std::string tail = run.shown.substr(run.shown.size() > 2000 ? run.shown.size() - 2000 : 0);
        ADD_FAILURE() << "status " << run.status << ", signal " << run.signal << ", " << run.seconds
                      << " s\nstderr:\n"
                      << run.errors << "\nlast of the output:\n"
                      << tail;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const auto& test) { return std::string(rows()[test.param].name); });

} // namespace
} // namespace yq::test
