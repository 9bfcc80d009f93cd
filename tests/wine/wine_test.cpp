// yanqing.exe under Wine: the login, the home screen and its colours, the
// save key, a refused code, --version, a transcript into a pipe, the game
// folder found beside the exe, and level 1 played through its normal-mode
// win. Wine's console reads the pty's bytes as key taps (press and release
// at once), as a legacy terminal sends them.
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.hpp"

namespace yq::pty {
namespace {

namespace fs = std::filesystem;

constexpr const char* wine = "/usr/lib/wine/wine64";
constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
constexpr const char* home_last_line = "冷知识:按下Ctrl+E即可进入控制台!";
constexpr const char* saved_message = "./file/userdata.txt修改已生效:x0an";
constexpr const char* level1_start_status = "尝试着使用W,A,S,D控制角色进入大门吧!";
constexpr const char* level1_won = "恭喜解锁第二关:千万别手欠!";

// Level 1 in normal mode: from (1,1) to the door, then the shortcut.
constexpr const char* to_the_door = "SSSDDDDDSDDSSAAASAAAA";
constexpr const char* shortcut = "SAAAA";

class Wine : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(YANQING_BINARY))
            GTEST_FAIL() << YANQING_BINARY << " is missing: build the windows preset first "
                         << "(cmake --preset windows && cmake --build --preset windows)";
        if (std::getenv("WINEPREFIX") == nullptr)
            GTEST_FAIL() << "run inside scripts/wine-env (ctest --preset wine), which makes "
                            "a throwaway Wine prefix";
    }

    // The harness's scratch folder is the game folder (--dir), unless
    // another program is given: then the game finds its folder itself.
    Game& start(std::vector<std::string> args = {}, std::vector<std::string> environment = {},
                std::string program = {}) {
        Options o;
        o.folder_option = program.empty();
        o.terminal = Terminal::legacy;
        o.args = std::move(args);
        o.launcher = {wine};
        o.environment = std::move(environment);
        o.program = std::move(program);
        o.rows = 30;
        o.cols = 100;
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    // Types at the login once Wine's console reads the pty: before, the pty
    // itself would echo the keys and make Enter a line feed.
    static ::testing::AssertionResult type_code(Game& g, std::string_view code) {
        auto reading = g.wait_for([&] { return (g.settings_now().c_lflag & ICANON) == 0; },
                                  "Wine's console reading the keys");
        if (reading) g.type_line(code);
        return reading;
    }
    Game& log_in(std::vector<std::string> environment = {}) {
        Game& g = start({}, std::move(environment));
        EXPECT_TRUE(g.wait_for_text(login_prompt));
        EXPECT_TRUE(type_code(g, "x0an"));
        EXPECT_TRUE(g.wait_for_text(home_last_line));
        return g;
    }
    // A key tap that the game answers with a new frame.
    static ::testing::AssertionResult key(Game& g, int k) {
        std::size_t mark = g.output().size();
        g.tap(k);
        return g.wait_for([&] { return g.output().size() > mark && g.count("\x1b[H", mark) > 0; },
                          "a frame after the key");
    }
    static ::testing::AssertionResult keys(Game& g, std::string_view ks) {
        for (char k : ks) {
            auto drawn = key(g, k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k);
            if (!drawn) return drawn << "at key " << k << " of " << ks;
        }
        return ::testing::AssertionSuccess();
    }
    static void ctrl_c(Game& g) {
        g.press(ctrl);
        g.tap('c');
        g.release(ctrl);
    }
    static void end_with_ctrl_c(Game& g) {
        ctrl_c(g);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), 130);
    }

    std::unique_ptr<Game> game_;
};

struct Line {
    const char* text;
    int attribute;
};
const Line home_lines[] = {
    {"新", 14},
    {"砚", 4},
    {"青", 6},
    {"棠", 2},
    {"梨", 1},
    {"坊", 5},
    {"请选择想要游玩的章节:", 8},
    {"第一章节:矩阵探秘(冒险中)", 12},
    {"第二章节:敬请期待", 8},
    {"成就列表:按下数字9查看", 7},
    {"想要查看游戏动态?按Ctrl+Z查看公告!", 9},
    {"按数字0对游戏进度进行存档", 13},
    {home_last_line, 14},
};

// Both ways of drawing: escape sequences through WriteConsoleW, and the
// console's own calls for consoles without them (Wine translates those
// into SGR itself, white as the default colour).
class WineOutput : public Wine, public ::testing::WithParamInterface<bool> {
  protected:
    std::vector<std::string> environment() const {
        if (!GetParam()) return {};
        return {"YANQING_WINDOWS_OUTPUT=console-calls"};
    }
    int colour(int attribute) const {
        return GetParam() && attribute == 7 ? -1 : palette_index(attribute);
    }
};

TEST_P(WineOutput, LoginHomeScreenAndTheSaveKey) {
    Game& g = start({}, environment());
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    EXPECT_EQ(g.colour_of("离线登录"), palette_index(8));
    EXPECT_EQ(g.colour_of(login_prompt), palette_index(10));

    ASSERT_TRUE(type_code(g, "x0an"));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    for (const auto& l : home_lines)
        EXPECT_EQ(g.colour_of(l.text), colour(l.attribute)) << l.text;
    EXPECT_FALSE(g.shows("离线登录")) << "the home screen is drawn over the login";

    g.tap('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    EXPECT_EQ(g.colour_of(saved_message), palette_index(4));
    EXPECT_EQ(g.save_file(), "x0an");
    ASSERT_TRUE(g.wait_for([&] { return !g.shows(saved_message) && g.shows(home_last_line); },
                           "the home screen again"));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
    // The console given back; with escapes, the game played on a screen of
    // its own and the player's screen is back, the login on it.
    EXPECT_TRUE(g.terminal_given_back());
    if (!GetParam()) {
        EXPECT_TRUE(g.shows("离线登录"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drawing, WineOutput, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ConsoleCalls" : "Escapes"; });

TEST_F(Wine, RefusedCodeEndsWithTheRedErrorLine) {
    struct Case {
        const char* code;
        const char* message;
        int status;
    };
    const Case cases[] = {
        {"x9an", "读入存档码错误,代码:0x01", 1},
        {"x0zn", "读入存档码错误,代码:0x02", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Game& g = start();
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        ASSERT_TRUE(type_code(g, c.code));
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), c.status);
        EXPECT_TRUE(g.shows(c.message));
        EXPECT_EQ(g.colour_of(c.message), palette_index(12));
        EXPECT_FALSE(g.save_file()) << "a refused code saves nothing";
    }
}

TEST_F(Wine, CtrlCWhileACodeIsTypedEndsWithStatus130) {
    Game& g = start();
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(g.wait_for([&] { return (g.settings_now().c_lflag & ICANON) == 0; },
                           "Wine's console reading the keys"));
    g.send("x0");
    ASSERT_TRUE(g.wait_for_text("x0"));
    g.send("\x03");
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
}

TEST_F(Wine, VersionNamesTheRelease) {
    Game& g = start({"--version"});
    ASSERT_TRUE(g.wait_for_text("yanqing 0.4.0"));
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 0);
}

// A folder of its own under the system's temporary folder.
fs::path scratch_folder(const char* name) {
    std::random_device random;
    for (;;) {
        auto dir = fs::temp_directory_path() / (name + std::to_string(random()));
        if (fs::create_directory(dir)) return dir;
    }
}

TEST_F(Wine, StartedFromAnotherFolderTheGamePlaysInItsOwn) {
    // The unpacked zip: the exe beside strings\notice1.rtq and file\.
    fs::path folder = scratch_folder("yanqing-unpacked-");
    fs::create_directories(folder / "strings");
    fs::create_directories(folder / "file");
    fs::copy_file(YANQING_NOTICE, folder / "strings" / "notice1.rtq");
    fs::copy_file(YANQING_BINARY, folder / "yanqing.exe");
    {
        Game& g = start({}, {}, (folder / "yanqing.exe").string());
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        ASSERT_TRUE(type_code(g, "x0an"));
        ASSERT_TRUE(g.wait_for_text(home_last_line));
        g.tap('0');
        ASSERT_TRUE(g.wait_for_text(saved_message));
        ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
        EXPECT_FALSE(g.save_file()) << "nothing saved in the folder it was started from";
    }
    std::ifstream saved(folder / "file" / "userdata.txt", std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, "x0an");
    fs::remove_all(folder);
}

// Runs the exe with its input from a file and its output into a pipe, in a
// folder of its own; gives what it wrote and its exit status.
struct PipedRun {
    std::string output;
    int status = -1;
};
PipedRun run_piped(const fs::path& folder, const std::string& input) {
    std::ofstream(folder / "input.txt", std::ios::binary) << input;
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        int in = ::open("input.txt", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(wine, wine, YANQING_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    PipedRun r;
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t n = ::read(out[0], buffer.data(), buffer.size());
        if (n > 0)
            r.output.append(buffer.data(), static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

TEST_F(Wine, OutputIntoAPipeIsAPlainTranscript) {
    // A game folder, as unpacked.
    fs::path folder = scratch_folder("yanqing-piped-");
    fs::create_directories(folder / "file");
    fs::create_directories(folder / "strings");
    fs::copy_file(YANQING_NOTICE, folder / "strings" / "notice1.rtq");
    PipedRun r = run_piped(folder, "x0an\n0");
    EXPECT_EQ(r.status, 0) << "the end of the piped keys ends the game";
    EXPECT_NE(r.output.find(login_prompt), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(home_last_line), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(saved_message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << "no escape sequence in a transcript";
    std::ifstream saved(folder / "file" / "userdata.txt", std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, "x0an");
    fs::remove_all(folder);
}

TEST_F(Wine, LevelOnePlayedByTapsToItsNormalModeWin) {
    Game& g = log_in();
    // Stories hidden (control panel, display page), normal mode kept.
    std::size_t mark = g.output().size();
    g.press(ctrl);
    g.tap('e');
    g.release(ctrl);
    ASSERT_TRUE(g.wait_for_text("控制台(第1页)"));
    ASSERT_TRUE(keys(g, "D1B"));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_GT(g.output().size(), mark);

    ASSERT_TRUE(key(g, '1'));
    ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
    ASSERT_TRUE(key(g, '4'));
    ASSERT_TRUE(g.wait_for_text("游戏将在3秒后开始"));
    EXPECT_TRUE(g.shows("当前难度:普通模式"));
    ASSERT_TRUE(g.wait_for_text(level1_start_status));
    EXPECT_EQ(g.cell(3, 2), "我") << "the player starts at (1,1)";

    ASSERT_TRUE(keys(g, to_the_door));
    ASSERT_TRUE(keys(g, shortcut));
    ASSERT_TRUE(g.wait_for_text(level1_won));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_EQ(g.save_file(), "xaan") << "level 2 unlocked and saved";
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

} // namespace
} // namespace yq::pty
