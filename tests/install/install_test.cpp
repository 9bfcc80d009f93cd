// The game as a player meets it outside the project: the game folder it
// picks in every surrounding (one table of real runs), --continue from the
// save of that folder, and a real `cmake --install` into a scratch prefix
// whose game, started from another folder, shows the installed notice and
// saves under XDG_DATA_HOME.
//
// Each row plays the built game through pipes: its keys go in on standard
// input, its plain transcript comes back on standard output. Nothing
// sleeps: every run is read until the game ends, with a deadline.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "console/gbk.hpp"
#include "support/files.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto run_deadline = std::chrono::seconds(60);

struct Outcome {
    int status = -1; // the exit status, -1 when killed by a signal
    bool timed_out = false;
    std::string shown;  // the transcript on standard output
    std::string errors; // standard error
};

// A program started in a folder with exactly this environment, its keys on
// a pipe that ends after them.
struct Start {
    fs::path program;
    fs::path folder;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string keys = {};
};

Outcome run(const Start& s, const fs::path& errors_file) {
    Outcome out;
    int in[2], screen[2];
    if (::pipe(in) != 0 || ::pipe(screen) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    int errors = ::open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The keys are few: they fit in the pipe, which ends after them. They go
    // in before the game exists: a game that ends without reading them (a
    // refused --dir) must not leave a write to a pipe nobody reads.
    if (!s.keys.empty() &&
        ::write(in[1], s.keys.data(), s.keys.size()) != static_cast<ssize_t>(s.keys.size()))
        ADD_FAILURE() << "the keys did not fit in the pipe";
    ::close(in[1]);

    std::vector<std::string> argv_text = {s.program.string()};
    argv_text.insert(argv_text.end(), s.args.begin(), s.args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = s.environment;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(s.folder.c_str()) != 0 || ::dup2(in[0], 0) < 0 || ::dup2(screen[1], 1) < 0 ||
            ::dup2(errors, 2) < 0)
            ::_exit(126);
        for (int fd : {in[0], screen[0], screen[1], errors})
            ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(screen[1]);
    ::close(errors);

    char buffer[1 << 16];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + run_deadline -
                                                                          Clock::now());
        if (left.count() <= 0) {
            out.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{screen[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        ssize_t n = ::read(screen[0], buffer, sizeof buffer);
        if (n > 0)
            out.shown.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(screen[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) out.status = WEXITSTATUS(status);
    out.errors = slurp(errors_file);
    return out;
}

// The environment of a player's shell, with HOME and XDG_DATA_HOME as the
// row wants them (nothing: not set).
std::vector<std::string> environment(const std::optional<std::string>& home,
                                     const std::optional<std::string>& xdg) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    if (home) env.push_back("HOME=" + *home);
    if (xdg) env.push_back("XDG_DATA_HOME=" + *xdg);
    return env;
}

// Every save file under the folder, as paths relative to it.
std::vector<std::string> saves_under(const fs::path& base) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(base))
        if (e.path().filename() == "userdata.txt")
            found.push_back(fs::relative(e.path(), base).string());
    std::sort(found.begin(), found.end());
    return found;
}

// The notices each place holds: one line each, so that the board tells
// which it read.
const std::string installed = "安装的公告";
const std::string unpacked = "解压的公告";
const std::string chosen = "选定的公告";
const std::string players = "玩家的公告";

// A scratch world: an installed game (the built one, copied into a prefix
// with its notice beside it), an unpacked copy of the game, a folder chosen
// for --dir, an empty folder, a home, a data folder and a plain file.
class World {
  public:
    World() {
        char name[] = "/tmp/yanqing-install-XXXXXX";
        base_ = ::mkdtemp(name);
        fs::create_directories(game().parent_path());
        fs::copy_file(YANQING_BINARY, game());
        spit(base_ / "prefix/share/games/yanqing/strings/notice1.rtq", gbk(installed + "\n"));
        spit(base_ / "unpacked/strings/notice1.rtq", gbk(unpacked + "\n"));
        fs::create_directories(base_ / "unpacked/file");
        spit(base_ / "chosen/strings/notice1.rtq", gbk(chosen + "\n"));
        fs::create_directories(base_ / "elsewhere");
        fs::create_directories(base_ / "home");
        fs::create_directories(base_ / "data");
        spit(base_ / "afile", "not a folder\n");
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    const fs::path& base() const { return base_; }
    fs::path game() const { return base_ / "prefix/games/yanqing"; }
    static std::string gbk(const std::string& utf8) { return yq::gbk(utf8); }

  private:
    fs::path base_;
};

std::string with_world(const World& w, std::string s) {
    for (auto at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1))
        s.replace(at, 1, w.base().string());
    return s;
}

// Log in, open the notice board, leave it, save: the board shows which
// notice was read and the save shows where it went.
const std::string notice_then_save = "x0an\n\x1a 0";
const std::string login_lines = "离线登录\n请输入读档码(./file/userdata.txt)\n";

struct Row {
    const char* name;
    const char* folder; // where the game starts, under the world
    std::vector<std::string> args = {};
    // "@" stands for the world's folder; nothing: not set.
    std::optional<std::string> home = "@/home";
    std::optional<std::string> xdg = "@/data";
    std::string keys = notice_then_save;
    std::function<void(const World&)> setup = [](const World&) {};
    int status = 0;
    std::vector<std::string> saves = {};    // every save file afterwards, under the world
    std::optional<std::string> notice = {}; // the notice shown; nothing: the board is empty
    std::string shown = {};                 // also shown
    std::string error = {};                 // on standard error
    std::vector<std::string> absent = {};   // folders the run must not make
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // --dir
        {.name = "--dir given: its folder, from anywhere",
         .folder = "elsewhere",
         .args = {"--dir=@/chosen"},
         .saves = {"chosen/file/userdata.txt"},
         .notice = chosen,
         .absent = {"data/yanqing"}},
        {.name = "-C DIR, the short form",
         .folder = "elsewhere",
         .args = {"-C", "@/chosen"},
         .saves = {"chosen/file/userdata.txt"},
         .notice = chosen},
        {.name = "--dir relative to the current folder",
         .folder = "elsewhere",
         .args = {"--dir", "../chosen"},
         .saves = {"chosen/file/userdata.txt"},
         .notice = chosen},
        {.name = "--dir wins over an unpacked current folder",
         .folder = "unpacked",
         .args = {"--dir=@/chosen"},
         .saves = {"chosen/file/userdata.txt"},
         .notice = chosen},
        {.name = "--dir without a notice: an empty board, as in any game folder",
         .folder = "elsewhere",
         .args = {"--dir=@/home"},
         .saves = {"home/file/userdata.txt"},
         .notice = std::nullopt},
        {.name = "--dir missing: refused with 64, nothing made",
         .folder = "elsewhere",
         .args = {"--dir=@/nowhere"},
         .status = 64,
         .saves = {},
         .error = "yanqing: the game folder '@/nowhere' does not exist\n",
         .absent = {"nowhere", "data/yanqing"}},
        {.name = "--dir a file: refused with 64",
         .folder = "elsewhere",
         .args = {"-C", "@/afile"},
         .status = 64,
         .saves = {},
         .error = "yanqing: the game folder '@/afile' is not a folder\n",
         .absent = {"data/yanqing"}},
        // the current folder
        {.name = "an unpacked copy: the current folder",
         .folder = "unpacked",
         .saves = {"unpacked/file/userdata.txt"},
         .notice = unpacked,
         .absent = {"data/yanqing"}},
        {.name = "an unpacked copy whose file/ is missing still saves there",
         .folder = "unpacked",
         .setup = [](const World& w) { fs::remove_all(w.base() / "unpacked/file"); },
         .saves = {"unpacked/file/userdata.txt"},
         .notice = unpacked},
        {.name = "a folder with strings/ but no notice in it is no game folder",
         .folder = "elsewhere",
         .setup = [](const World& w) { fs::create_directories(w.base() / "elsewhere/strings"); },
         .saves = {"data/yanqing/file/userdata.txt"},
         .notice = installed,
         .absent = {"elsewhere/file"}},
        // the player's own folder
        {.name = "any other folder: XDG_DATA_HOME/yanqing, made, with the installed notice",
         .folder = "elsewhere",
         .saves = {"data/yanqing/file/userdata.txt"},
         .notice = installed,
         .absent = {"elsewhere/file", "home/.local"}},
        {.name = "a notice the player put in their own folder comes first",
         .folder = "elsewhere",
         .setup =
             [](const World& w) {
                 spit(w.base() / "data/yanqing/strings/notice1.rtq", World::gbk(players + "\n"));
             },
         .saves = {"data/yanqing/file/userdata.txt"},
         .notice = players},
        {.name = "XDG_DATA_HOME unset: ~/.local/share/yanqing",
         .folder = "elsewhere",
         .xdg = std::nullopt,
         .saves = {"home/.local/share/yanqing/file/userdata.txt"},
         .notice = installed},
        {.name = "XDG_DATA_HOME empty counts as unset",
         .folder = "elsewhere",
         .xdg = "",
         .saves = {"home/.local/share/yanqing/file/userdata.txt"},
         .notice = installed},
        {.name = "XDG_DATA_HOME relative is ignored",
         .folder = "elsewhere",
         .xdg = "data",
         .setup = [](const World&) {},
         .saves = {"home/.local/share/yanqing/file/userdata.txt"},
         .notice = installed},
        {.name = "no writable home: refused with 73, nothing lost or made elsewhere",
         .folder = "elsewhere",
         .home = "@/afile/home",
         .xdg = std::nullopt,
         .status = 73,
         .saves = {},
         .error = "yanqing: cannot make the game folder '@/afile/home/.local/share/yanqing': "
                  "Not a directory (choose one with --dir=DIR)\n",
         .absent = {"elsewhere/file"}},
        {.name = "no home at all: refused with 73",
         .folder = "elsewhere",
         .home = std::nullopt,
         .xdg = std::nullopt,
         .status = 73,
         .saves = {},
         .error = "neither XDG_DATA_HOME nor HOME",
         .absent = {"elsewhere/file"}},
        {.name = "no home, but XDG_DATA_HOME: it is used",
         .folder = "elsewhere",
         .home = std::nullopt,
         .saves = {"data/yanqing/file/userdata.txt"},
         .notice = installed},
        // --continue
        {.name = "--continue with a good save: logged in with it, as typed",
         .folder = "unpacked",
         .args = {"--continue"},
         .keys = "0",
         .setup = [](const World& w) { spit(w.base() / "unpacked/file/userdata.txt", "7fkn"); },
         .saves = {"unpacked/file/userdata.txt"},
         .notice = std::nullopt,
         .shown = login_lines + "7fkn\n"},
        {.name = "--continue reads the save of the folder the rule picked",
         .folder = "elsewhere",
         .args = {"--continue"},
         .keys = "0",
         .setup = [](const World& w) { spit(w.base() / "data/yanqing/file/userdata.txt", "7fkn"); },
         .saves = {"data/yanqing/file/userdata.txt"},
         .notice = std::nullopt,
         .shown = login_lines + "7fkn\n"},
        {.name = "--continue without a save: a line says so, then the typed login",
         .folder = "unpacked",
         .args = {"--continue"},
         .saves = {"unpacked/file/userdata.txt"},
         .notice = unpacked,
         .shown = login_lines + "没有可读的存档\n"},
        {.name = "--continue with an unreadable save: the typed login, the save replaced",
         .folder = "unpacked",
         .args = {"--continue"},
         .setup =
             [](const World& w) { spit(w.base() / "unpacked/file/userdata.txt", "\x01\x02zz"); },
         .saves = {"unpacked/file/userdata.txt"},
         .notice = unpacked,
         .shown = login_lines + "没有可读的存档\n"},
        {.name = "--continue without a save, and the input ends at the login: status 1",
         .folder = "unpacked",
         .args = {"--continue"},
         .keys = "",
         .status = 1,
         .saves = {},
         .shown = login_lines + "没有可读的存档\n读入存档码错误,代码:0x01\n"},
        {.name = "without --continue the save is not read: the typed code is",
         .folder = "unpacked",
         .setup = [](const World& w) { spit(w.base() / "unpacked/file/userdata.txt", "7fkn"); },
         .saves = {"unpacked/file/userdata.txt"},
         .notice = unpacked},
    };
    return table;
}

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class GameFolderRule : public ::testing::TestWithParam<Row> {};

TEST_P(GameFolderRule, SavesAndNoticeComeFromThePickedFolder) {
    const Row& row = GetParam();
    World w;
    row.setup(w);
    bool own_folder_there = fs::exists(w.base() / "data/yanqing");
    Start s;
    s.program = w.game();
    s.folder = w.base() / row.folder;
    for (const auto& a : row.args)
        s.args.push_back(with_world(w, a));
    auto at = [&](const std::optional<std::string>& p) -> std::optional<std::string> {
        if (p) return with_world(w, *p);
        return p;
    };
    s.environment = environment(at(row.home), at(row.xdg));
    s.keys = row.keys;
    Outcome out = run(s, w.base() / "stderr.txt");

    EXPECT_FALSE(out.timed_out);
    EXPECT_EQ(out.status, row.status) << out.errors;
    EXPECT_EQ(saves_under(w.base()), row.saves);
    for (const auto& save : row.saves)
        EXPECT_EQ(slurp(w.base() / save), row.keys.starts_with("x0an") ? "x0an" : "7fkn");
    if (row.status == 0) {
        for (const std::string* notice : {&installed, &unpacked, &chosen, &players})
            EXPECT_EQ(out.shown.find(*notice) != std::string::npos, row.notice == *notice)
                << *notice << " in:\n"
                << out.shown;
    }
    if (!row.shown.empty()) {
        EXPECT_NE(out.shown.find(row.shown), std::string::npos) << out.shown;
    }
    std::string error = with_world(w, row.error);
    if (error.empty()) {
        EXPECT_EQ(out.errors, "");
    } else {
        EXPECT_NE(out.errors.find(error), std::string::npos) << out.errors;
    }
    for (const auto& folder : row.absent)
        EXPECT_FALSE(fs::exists(w.base() / folder)) << folder;
    // A player's own folder is theirs alone.
    if (!own_folder_there && fs::exists(w.base() / "data/yanqing")) {
        EXPECT_EQ(fs::status(w.base() / "data/yanqing").permissions() & fs::perms::all,
                  fs::perms::owner_all);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GameFolderRule, ::testing::ValuesIn(rows()),
                         [](const auto& test) { return "row" + std::to_string(test.index); });

// --help names the folder the rule picks, without making it.
TEST(GameFolderHelp, NamesThePickedFolderAndMakesNothing) {
    World w;
    struct Case {
        const char* folder;
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {"unpacked", {"--help"}, "@/unpacked\n"},
        {"elsewhere", {"--help"}, "@/data/yanqing (made on first use)\n"},
        {"elsewhere", {"-C", "@/chosen", "--help"}, "@/chosen\n"},
        {"elsewhere", {"--dir=@/nowhere", "--help"}, "the game folder '@/nowhere' does not exist"},
    };
    for (const auto& c : cases) {
        Start s{w.game(),
                w.base() / c.folder,
                {},
                environment(with_world(w, "@/home"), with_world(w, "@/data"))};
        for (const auto& a : c.args)
            s.args.push_back(with_world(w, a));
        SCOPED_TRACE(s.args.front());
        Outcome out = run(s, w.base() / "stderr.txt");
        EXPECT_EQ(out.status, 0);
        EXPECT_NE(out.shown.find(with_world(w, c.named)), std::string::npos) << out.shown;
        for (const char* key : {"W A S D", "Ctrl+E", "Ctrl+Z", "Ctrl+C", "B"})
            EXPECT_NE(out.shown.find(key), std::string::npos) << key;
        EXPECT_FALSE(fs::exists(w.base() / "data/yanqing"));
    }
    // The installed notice, as found beside the executable.
    Start s{w.game(), w.base() / "elsewhere", {"--help"}, environment(with_world(w, "@/home"), {})};
    Outcome out = run(s, w.base() / "stderr.txt");
    EXPECT_NE(out.shown.find(with_world(w, "@/prefix/share/games/yanqing/strings/notice1.rtq")),
              std::string::npos)
        << out.shown;
}

// --help and the command line's complaints as a player's shell shows them:
// in the language of the first locale variable set, never in both, and in
// the terminal's encoding (GBK under a GBK locale or --encoding=gbk).
TEST(CommandLine, SpeaksThePlayersLanguageInTheTerminalsEncoding) {
    World w;
    const std::string zh_help = "开始:在登录画面输入读档码并回车,新游戏输入 x0an。\n";
    const std::string en_help = "To begin, type a save code at the login and press Enter";
    const std::string zh_no_value = "yanqing: --dir 需要一个值(帮助:yanqing --help)\n";
    const std::string en_no_value = "yanqing: --dir needs a value (try yanqing --help)\n";
    const std::string zh_together =
        "yanqing: --record 和 --replay 不能同时使用(帮助:yanqing --help)\n";
    struct Case {
        std::vector<std::string> locale;
        std::vector<std::string> args;
        std::string said; // on standard output for --help, standard error otherwise
        std::string not_said;
        int status = 64; // for a complaint
    };
    const std::string zh_no_folder = "yanqing: 游戏文件夹 'nowhere' 不存在\n";
    const std::string zh_no_play = "yanqing: 读不了 none.play:";
    const Case cases[] = {
        {{"LANG=zh_CN.UTF-8"}, {"--help"}, zh_help, en_help},
        {{"LC_MESSAGES=zh_TW.UTF-8", "LANG=en_US.UTF-8"}, {"--help"}, zh_help, en_help},
        {{"LC_ALL=C.UTF-8", "LANG=zh_CN.UTF-8"}, {"--help"}, en_help, "开始"},
        {{}, {"--help"}, en_help, "开始"},
        {{"LC_ALL=zh_CN.GBK"}, {"--help"}, yq::gbk(zh_help), zh_help},
        {{"LANG=zh_CN.UTF-8"}, {"--encoding=gbk", "--help"}, yq::gbk(zh_help), zh_help},
        {{"LANG=zh_CN.UTF-8"}, {"--dir="}, zh_no_value, "needs"},
        {{"LANG=en_US.UTF-8"}, {"--dir="}, en_no_value, "需要"},
        {{"LC_ALL=zh_CN.GBK"}, {"--dir="}, yq::gbk(zh_no_value), zh_no_value},
        {{"LANG=zh_CN.UTF-8"}, {"--record=a", "--replay=b"}, zh_together, "together"},
        // What the game cannot do with what the command line names.
        {{"LANG=zh_CN.UTF-8"}, {"--dir=nowhere"}, zh_no_folder, "exist"},
        {{"LANG=en_US.UTF-8"},
         {"--dir=nowhere"},
         "yanqing: the game folder 'nowhere' does not exist\n",
         "存在"},
        {{"LC_ALL=zh_CN.GBK"}, {"--dir=nowhere"}, yq::gbk(zh_no_folder), zh_no_folder},
        {{"LANG=zh_CN.UTF-8"}, {"--replay=none.play"}, zh_no_play, "cannot", 66},
    };
    for (const auto& c : cases) {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm-256color",
                                        "HOME=" + (w.base() / "home").string()};
        env.insert(env.end(), c.locale.begin(), c.locale.end());
        Start s{w.game(), w.base() / "unpacked", c.args, env};
        SCOPED_TRACE((c.locale.empty() ? "no locale" : c.locale.front()) + " " + c.args.front());
        Outcome out = run(s, w.base() / "stderr.txt");
        bool help = c.args.back() == "--help";
        EXPECT_EQ(out.status, help ? 0 : c.status);
        const std::string& text = help ? out.shown : out.errors;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_EQ(text.find(c.not_said), std::string::npos) << text;
        if (!help) {
            EXPECT_TRUE(text.starts_with(c.said) && text.ends_with("\n") &&
                        text.find('\n') == text.size() - 1)
                << "the complaint alone, on one line: " << text;
        }
        EXPECT_EQ((help ? out.errors : out.shown), "");
    }
}

// The first byte a terminal could take as a command (a C0 control other
// than the line end, DEL, or a C1 control as UTF-8 or as a raw byte), as its
// index; npos when there is none.
std::size_t first_command_byte(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return i;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return i;
    }
    return std::string_view::npos;
}

// Names with controls in them, in every message that quotes one, reach the
// player's terminal as escapes: not as OSC 52 into the clipboard, not as a
// window title, not as a colour, not reversed by a bidi override; the same
// under a GBK locale.
TEST(CommandLine, ShowsTheControlsInTheNamesItQuotesAsEscapes) {
    World w;
    const fs::path odd_folder = w.base() / "un\x1b]0;owned\apacked";
    spit(odd_folder / "strings/notice1.rtq", World::gbk(unpacked + "\n"));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said; // "@" stands for the world's folder
        std::string locale = "LANG=en_US.UTF-8";
        std::string folder = "unpacked";     // where the game starts, under the world
        std::optional<std::string> xdg = {}; // "@": the world's folder
        int status = 64;
    };
    const Case cases[] = {
        {"an unknown option writing the clipboard",
         {"--x\x1b]52;c;UFdORUQ=\a"},
         "yanqing: unknown option '--x\\x1B]52;c;UFdORUQ=\\x07' (try yanqing --help)\n"},
        {"the same in Chinese",
         {"--x\x1b]52;c;UFdORUQ=\a"},
         "yanqing: 没有 '--x\\x1B]52;c;UFdORUQ=\\x07' 这个选项(帮助:yanqing --help)\n",
         "LANG=zh_CN.UTF-8"},
        {"the same under a GBK locale",
         {"--x\x1b]52;c;UFdORUQ=\a"},
         yq::gbk("yanqing: 没有 '--x\\x1B]52;c;UFdORUQ=\\x07' 这个选项(帮助:yanqing --help)\n"),
         "LC_ALL=zh_CN.GBK"},
        {"an argument that is no option",
         {"x0an\x1b[2J"},
         "yanqing: 'x0an\\x1B[2J' is not an option; type the save code at the login (try "
         "yanqing --help)\n"},
        {"a value no option takes",
         {"--keyboard=\x1b[31mkitty"},
         "yanqing: --keyboard takes auto, kitty or legacy, not '\\x1B[31mkitty' (try yanqing "
         "--help)\n"},
        {"a play file setting the window title",
         {"--replay=\x1b]0;owned\a.play"},
         "yanqing: cannot read \\x1B]0;owned\\x07.play: No such file or directory\n",
         "LANG=en_US.UTF-8",
         "unpacked",
         {},
         66},
        {"a play file under a GBK locale",
         {"--replay=\x1b]0;owned\a.play"},
         yq::gbk("yanqing: 读不了 \\x1B]0;owned\\x07.play:No such file or directory\n"),
         "LC_ALL=zh_CN.GBK",
         "unpacked",
         {},
         66},
        {"a record file that cannot be made",
         {"--record=@/nowhere/\x1b]0;t\a\u202e.play"},
         "yanqing: cannot write @/nowhere/\\x1B]0;t\\x07\\u{202E}.play: No such file or "
         "directory\n",
         "LANG=en_US.UTF-8",
         "unpacked",
         {},
         73},
        {"a cast file with a C1 string",
         {"--replay=@/none.play", "--cast=\u009d0;t\u009c"},
         "yanqing: cannot read @/none.play: No such file or directory\n",
         "LANG=en_US.UTF-8",
         "unpacked",
         {},
         66},
        {"a game folder given with --dir",
         {"--dir=\u009b31m\u009d0;t\u009c"},
         "yanqing: the game folder '\\u{009B}31m\\u{009D}0;t\\u{009C}' does not exist\n"},
        {"a game folder that cannot be made under XDG_DATA_HOME",
         {},
         "yanqing: cannot make the game folder '@/afile/\\x1B]0;t\\x07/yanqing': Not a directory "
         "(choose one with --dir=DIR)\n",
         "LANG=en_US.UTF-8",
         "elsewhere",
         "@/afile/\x1b]0;t\a",
         73},
        {"the game folder --help names",
         {"--help"},
         "Now:\n  @/un\\x1B]0;owned\\x07packed\n",
         "LANG=en_US.UTF-8",
         "un\x1b]0;owned\apacked",
         {},
         0},
        {"the game folder --help names under a GBK locale",
         {"--help"},
         yq::gbk("现在:\n  @/un\\x1B]0;owned\\x07packed\n"),
         "LC_ALL=zh_CN.GBK",
         "un\x1b]0;owned\apacked",
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm-256color",
                                        "HOME=" + (w.base() / "home").string(), c.locale};
        if (c.xdg) env.push_back("XDG_DATA_HOME=" + with_world(w, *c.xdg));
        Start s{w.game(), w.base() / c.folder, {}, env};
        for (const auto& a : c.args)
            s.args.push_back(with_world(w, a));
        Outcome out = run(s, w.base() / "stderr.txt");
        EXPECT_EQ(out.status, c.status) << out.errors;
        const std::string& text = c.status == 0 ? out.shown : out.errors;
        EXPECT_NE(text.find(with_world(w, c.said)), std::string::npos) << text;
        for (const std::string* said : {&out.shown, &out.errors}) {
            auto bad = first_command_byte(*said);
            EXPECT_EQ(bad, std::string::npos) << "a raw control at " << bad << " in:\n" << *said;
        }
    }
}

// --speed takes 0 or a number from 0.01 to 1000; anything else is refused
// before the replay begins, naming the range (1e-30 once stretched the waits
// past the clock's range, and the replay skipped them all).
TEST(CommandLine, SpeedTakesZeroOrANumberInItsRange) {
    World w;
    // Logged in at once, then cut short: the replay ends at the home screen.
    spit(w.base() / "short.play", "yanqing-play 1\ngame 0.4.0\nkeyboard piped\nlogin 0 x0an\\n\n");
    struct Case {
        const char* speed;
        bool taken;
    };
    const Case cases[] = {
        {"0", true},      {"0.01", true},   {"1", true},      {"1000", true},
        {"1e3", true},    {"1e-30", false}, {"0.009", false}, {"1000.5", false},
        {"1e6", false},   {"-1", false},    {"inf", false},   {"nan", false},
        {"1e999", false}, {"0x10", false},  {"", false},      {"2,5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--speed=") + c.speed);
        Start s{
            w.game(),
            w.base() / "unpacked",
            {"--replay=" + (w.base() / "short.play").string(), std::string("--speed=") + c.speed},
            environment(with_world(w, "@/home"), {})};
        Outcome out = run(s, w.base() / "stderr.txt");
        EXPECT_FALSE(out.timed_out);
        if (c.taken) {
            EXPECT_EQ(out.status, 0) << out.errors;
            EXPECT_NE(out.shown.find("请选择想要游玩的章节"), std::string::npos) << out.shown;
            EXPECT_EQ(out.errors, "");
        } else {
            EXPECT_EQ(out.status, 64);
            EXPECT_EQ(out.shown, "");
            std::string said = *c.speed == '\0' ? "--speed needs a value"
                                                : "--speed takes 0, or a number from 0.01 to 1000";
            EXPECT_NE(out.errors.find(said), std::string::npos) << out.errors;
        }
    }
}

// A real install into a scratch prefix, then the installed game played from
// another folder: the installed notice shows and the save lands under
// XDG_DATA_HOME.
TEST(Install, TheInstalledGamePlaysFromAnyFolder) {
    World w;
    fs::path prefix = w.base() / "installed";
    Start install{YANQING_CMAKE,
                  w.base(),
                  {"--install", YANQING_BUILD_DIR, "--prefix", prefix.string()},
                  {"PATH=/usr/bin:/bin"}};
    Outcome done = run(install, w.base() / "install.log");
    ASSERT_EQ(done.status, 0) << done.shown << done.errors;

    fs::path game = prefix / YANQING_GAMESDIR / "yanqing";
    fs::path data = prefix / YANQING_DATADIR;
    EXPECT_TRUE((fs::status(game).permissions() & fs::perms::owner_exec) != fs::perms::none);
    std::string shipped = slurp(fs::path(YANQING_SOURCE_DIR) / "game/strings/notice1.rtq");
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(slurp(data / "strings/notice1.rtq"), shipped);
    EXPECT_NE(slurp(prefix / "share/man/man6/yanqing.6").find(".TH YANQING 6"), std::string::npos);
    EXPECT_NE(slurp(prefix / "share/man/en/man6/yanqing.6").find("THE GAME FOLDER"),
              std::string::npos);
    std::string desktop = slurp(prefix / "share/applications/yanqing.desktop");
    EXPECT_NE(desktop.find("\nTerminal=true\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=yanqing\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nIcon=yanqing\n"), std::string::npos);
    // The icon the entry names, as a desktop's menu looks it up.
    EXPECT_NE(slurp(prefix / "share/icons/hicolor/scalable/apps/yanqing.svg").find("<svg"),
              std::string::npos);
    for (int n : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        std::string size = std::to_string(n) + "x" + std::to_string(n);
        std::string png = slurp(prefix / "share/icons/hicolor" / size / "apps/yanqing.png");
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << size;
    }
    EXPECT_NE(slurp(prefix / "share/metainfo/io.github.yanqing.yanqing.metainfo.xml")
                  .find("<project_license>MIT</project_license>"),
              std::string::npos);
    EXPECT_NE(slurp(prefix / "share/metainfo/io.github.yanqing.yanqing.metainfo.xml")
                  .find("<icon type=\"stock\">yanqing</icon>"),
              std::string::npos);
    EXPECT_NE(slurp(prefix / "share/doc/yanqing/LICENSE").find("MIT License"), std::string::npos);

    Start play{game,
               w.base() / "elsewhere",
               {},
               environment(with_world(w, "@/home"), with_world(w, "@/data")),
               notice_then_save};
    Outcome out = run(play, w.base() / "stderr.txt");
    EXPECT_EQ(out.status, 0) << out.errors;
    EXPECT_NE(out.shown.find("砚青棠梨坊公告栏"), std::string::npos) << out.shown;
    EXPECT_EQ(slurp(w.base() / "data/yanqing/file/userdata.txt"), "x0an");
    EXPECT_FALSE(fs::exists(w.base() / "elsewhere/file"));
    EXPECT_FALSE(fs::exists(data / "file"));
}

} // namespace
} // namespace yq::test
