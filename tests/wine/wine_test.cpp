// yanqing.exe under Wine: the login, the home screen and its colours, the
// save key, a refused code, --version, a transcript into a pipe, the game
// folder found beside the exe or made under %LOCALAPPDATA%, level 1 played
// through its normal-mode win, a resized console window and one too small,
// every wait ended at once by Ctrl+C and by the console's control events,
// and the typed code's colour. Wine's console reads the pty's bytes as key
// taps (press and release at once), as a legacy terminal sends them.
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chord.hpp"
#include "harness.hpp"
#include "home_screen.hpp"

namespace yq::pty {
namespace {

namespace fs = std::filesystem;

constexpr const char* wine = "/usr/lib/wine/wine64";
constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
constexpr const char* saved_message = "./file/userdata.txt修改已生效:x0an";
constexpr const char* level1_start_status = "尝试着使用W,A,S,D控制角色进入大门吧!";
constexpr const char* level1_won = "恭喜解锁第二关:千万别手欠!";
constexpr const char* countdown = "游戏将在3秒后开始";
constexpr const char* level1_intro_start = "你重重摔落";
constexpr const char* too_small = "窗口太小";
// The frame writer's start of a frame: only the game sends it (Wine's own
// drawing of its console never does).
constexpr const char* frame_start = "\x1b[?2026h";

// What the home screen needs: its widest line is 34 columns, and its nine
// lines end with a line break, so the cursor stands on a tenth.
constexpr int home_columns = 34;
constexpr int home_rows = 10;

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
        Options o = options(std::move(environment));
        o.folder_option = program.empty();
        o.args = std::move(args);
        o.program = std::move(program);
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    static Options options(std::vector<std::string> environment = {}) {
        Options o;
        o.terminal = Terminal::legacy;
        o.launcher = {wine};
        o.environment = std::move(environment);
        o.rows = 30;
        o.cols = 100;
        return o;
    }
    // Types at the login once Wine's console reads the pty: before, the pty
    // itself would echo the keys and make Enter a line feed.
  public:
    static ::testing::AssertionResult type_code_for(Game& g, std::string_view code) {
        return type_code(g, code);
    }
    static ::testing::AssertionResult keys_for(Game& g, std::string_view ks) { return keys(g, ks); }

  protected:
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
    // From the login: the code typed, key 0 on the home screen, Ctrl+C.
    static void save_and_end(Game& g) {
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        ASSERT_TRUE(type_code(g, "x0an"));
        ASSERT_TRUE(g.wait_for_text(home_last_line));
        g.tap('0');
        ASSERT_TRUE(g.wait_for_text(saved_message));
        ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
    }

    std::unique_ptr<Game> game_;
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
    // The colour a text shows in. Drawn with the console's own calls, a line
    // of wide glyphs and its erased rest run past the window's edge as Wine
    // sends them (it counts a glyph one column), so Wine's later lines
    // scroll the screen away: the colour is the one the text was sent in.
    int colour_of(const Game& g, std::string_view text) const {
        return GetParam() ? g.colour_sent(text) : g.colour_of(text);
    }
};

TEST_P(WineOutput, LoginHomeScreenAndTheSaveKey) {
    Game& g = start({}, environment());
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    EXPECT_EQ(colour_of(g, "离线登录"), palette_index(8));
    EXPECT_EQ(colour_of(g, login_prompt), palette_index(10));

    ASSERT_TRUE(type_code(g, "x0an"));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    for (const auto& l : home_lines)
        EXPECT_EQ(colour_of(g, l.text), colour(l.attribute)) << l.text;
    EXPECT_FALSE(g.shows("离线登录")) << "the home screen is drawn over the login";

    g.tap('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    EXPECT_EQ(colour_of(g, saved_message), palette_index(4));
    EXPECT_EQ(g.save_file(), "x0an");
    ASSERT_TRUE(g.wait_for([&] { return !g.shows(saved_message) && g.shows(home_last_line); },
                           "the home screen again"));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
    // The console given back; with escapes, the game played on a screen of
    // its own, the login with it, and the player's screen is back as it was.
    if (!GetParam()) {
        EXPECT_TRUE(g.terminal_given_back());
        EXPECT_FALSE(g.shows("离线登录"));
        EXPECT_FALSE(g.shows("x0an"));
    } else {
        // The console's own calls give the colour back to the console, which
        // Wine shows in the pty only when it draws again: Wine resets the
        // pty's colour as it takes the console down, or not, as it comes.
        EXPECT_TRUE(g.settings_restored());
    }
}

INSTANTIATE_TEST_SUITE_P(Drawing, WineOutput, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "ConsoleCalls" : "Escapes"; });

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
        // The game's screen is gone, the login with it; the message is
        // written again on the player's screen, where it stays.
        EXPECT_FALSE(g.alternate_screen());
        EXPECT_FALSE(g.shows(login_prompt));
        EXPECT_TRUE(g.shows(c.message));
        EXPECT_EQ(g.colour_of(c.message), palette_index(12));
        EXPECT_TRUE(g.terminal_given_back());
        EXPECT_FALSE(g.save_file()) << "a refused code saves nothing";
        // Then how to begin, in the player's language (here English).
        EXPECT_NE(g.errors().find("For a new game, run it again and type x0an at the login."),
                  std::string::npos)
            << g.errors();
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
        ASSERT_NO_FATAL_FAILURE(save_and_end(g));
        EXPECT_FALSE(g.save_file()) << "nothing saved in the folder it was started from";
    }
    std::ifstream saved(folder / "file" / "userdata.txt", std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, "x0an");
    fs::remove_all(folder);
}

// %LOCALAPPDATA% as Wine gives it to every program: the profile's folder in
// the prefix (Wine sets the variable from the profile, whatever the
// environment it starts in says).
fs::path wine_local_app_data() {
    const char* user = std::getenv("USER");
    fs::path users = fs::path(std::getenv("WINEPREFIX")) / "drive_c" / "users";
    if (user != nullptr && fs::is_directory(users / user))
        return users / user / "AppData" / "Local";
    return users / "root" / "AppData" / "Local";
}

TEST_F(Wine, WithNoGameFolderAroundSavesGoUnderLocalAppData) {
    // The exe alone in a folder, started from another folder that is no
    // game folder either: the player's own folder is made under
    // %LOCALAPPDATA%, and the save lands there.
    fs::path exe_folder = scratch_folder("yanqing-alone-");
    fs::copy_file(YANQING_BINARY, exe_folder / "yanqing.exe");
    fs::path own = wine_local_app_data() / "yanqing";
    ASSERT_TRUE(fs::is_directory(own.parent_path())) << own.parent_path();
    fs::remove_all(own);
    {
        Game& g = start({}, {}, (exe_folder / "yanqing.exe").string());
        ASSERT_NO_FATAL_FAILURE(save_and_end(g));
        EXPECT_FALSE(g.save_file()) << "nothing saved in the folder it was started from";
    }
    std::ifstream saved(own / "file" / "userdata.txt", std::ios::binary);
    std::string code((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, "x0an") << "no save under " << own;
    EXPECT_FALSE(fs::exists(exe_folder / "file")) << "nothing made beside the exe";
    fs::remove_all(exe_folder);
    fs::remove_all(own);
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

TEST_F(Wine, TranscriptIntoAPipeNeverShowsTheNoticeWhateverTheConsole) {
    // Keys from a console far too small for any screen (a pty of 20x4),
    // the output into a pipe: the transcript has no window and shows every
    // screen, never the notice.
    fs::path folder = scratch_folder("yanqing-piped-console-");
    fs::create_directories(folder / "file");
    fs::create_directories(folder / "strings");
    fs::copy_file(YANQING_NOTICE, folder / "strings" / "notice1.rtq");
    int master = -1, slave = -1;
    winsize tiny{};
    tiny.ws_row = 4;
    tiny.ws_col = 20;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &tiny), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(slave, 0);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(master);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execl(wine, wine, YANQING_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    ::close(out[1]);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string transcript;
    bool ended = false; // the pipe's end
    // Reads what comes (the pty's echo is dropped) until `done` or the
    // deadline.
    auto read_until = [&](auto done) {
        std::int64_t deadline = now_ms() + deadline_ms();
        while (!done() && now_ms() < deadline) {
            pollfd fds[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
            ::poll(fds, 2, 50);
            char buffer[4096];
            ssize_t n = 0;
            if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
                n = ::read(out[0], buffer, sizeof buffer);
                if (n > 0) transcript.append(buffer, static_cast<std::size_t>(n));
                if (n == 0) ended = true;
            }
            if ((fds[1].revents & POLLIN) != 0) n = ::read(master, buffer, sizeof buffer);
        }
        return done();
    };
    auto has = [&](const char* text) {
        return [&transcript, text] { return transcript.find(text) != std::string::npos; };
    };
    EXPECT_TRUE(read_until([&] {
        termios t{};
        return has(login_prompt)() && ::tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) == 0;
    })) << transcript;
    auto type = [&](std::string_view bytes) {
        EXPECT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    type("x0an\r");
    EXPECT_TRUE(read_until(has(home_last_line))) << transcript;
    type("0");
    EXPECT_TRUE(read_until(has(saved_message))) << transcript;
    type("\x03");
    EXPECT_TRUE(read_until([&] { return ended; })) << "the game ended";
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out[0]);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    EXPECT_EQ(transcript.find(too_small), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find('\x1b'), std::string::npos) << "no escape sequence in a transcript";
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

// Wine's console hands keys over as taps, a press and its release at once,
// which count as a legacy terminal's bytes do: within the chord window of
// each other, two count as one turn.
TEST_F(Wine, KeysPressedUpTo30MsApartCountTogether) {
    Game& g = start({chord_play});
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(type_code(g, "xaan")); // level 1 passed: no story
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(key(g, '1'));
    ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
    ASSERT_TRUE(key(g, '4'));
    ASSERT_TRUE(g.wait_for_text(level1_start_status));
    ASSERT_TRUE(g.wait_for([&] { return player_on(g) == Cell{1, 1}; }, "the first turn"));
    ChordHand hand;
    hand.strike = [](Game& game, char k) { game.tap(k); };
    hand.step = [](Game& game, char k) { return key(game, k); };
    ASSERT_NO_FATAL_FAILURE(expect_presses_count_as_a_hand_means(g, hand));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// --- the window and the console's events ---

// Runs the console helper (a Windows program, run by Wine beside the game).
::testing::AssertionResult run_helper(const std::vector<std::string>& args) {
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        std::vector<char*> argv;
        std::string launcher = wine, helper = YANQING_CONSOLE_HELPER;
        argv.push_back(launcher.data());
        argv.push_back(helper.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(wine, argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the console helper failed (status " << status
                                         << "; its reason is in the test's stderr)";
}

// How long the game's timed waits last at the least: the save's second, the
// launch screen's countdown, and level 1's intro (over 250 bytes typed at
// 30 ms each). A key wait and a typed line never end by themselves.
constexpr std::int64_t save_wait_ms = 1000;
constexpr std::int64_t countdown_ms = 3000;
constexpr std::int64_t level1_intro_ms = 7000;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// Notes the time to the end in the test's report (--gtest_output=json).
void record_time(std::string_view ending, std::int64_t ms) {
    std::string key = "ms_to_exit_";
    for (char ch : ending)
        key += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    ::testing::Test::RecordProperty(key, std::to_string(ms));
}

std::string size_text(int columns, int rows) {
    return std::to_string(columns) + "x" + std::to_string(rows);
}

// The game run as a copy of yanqing.exe under a name of its own, so that the
// helper finds this test's game among the games that run side by side.
class WineWindow : public Wine {
  protected:
    void SetUp() override {
        Wine::SetUp();
        if (!fs::exists(YANQING_CONSOLE_HELPER))
            GTEST_FAIL() << YANQING_CONSOLE_HELPER << " is missing: build the windows preset";
        folder_ = scratch_folder("yanqing-window-");
        exe_ = folder_.filename().string() + ".exe";
        fs::copy_file(YANQING_BINARY, folder_ / exe_);
    }
    void TearDown() override {
        game_.reset();
        fs::remove_all(folder_);
    }
    Game& start_named(std::vector<std::string> environment = {}) {
        Options o = options(std::move(environment));
        o.program = (folder_ / exe_).string();
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    // The player drags the window to a new size: the pty takes it, and so
    // does the console (which under Wine never hears of the pty's).
    ::testing::AssertionResult resize(Game& g, int rows, int cols) {
        g.resize(rows, cols);
        return run_helper({exe_, std::to_string(cols), std::to_string(rows)});
    }

    static ::testing::AssertionResult shows_notice(Game& g, int need_columns, int need_rows,
                                                   int columns, int rows) {
        std::string need = "需要" + size_text(need_columns, need_rows);
        std::string have = "现在" + size_text(columns, rows);
        if (g.shows(too_small) && g.shows(need) && g.shows(have) && g.shows("请把窗口放大"))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no notice with " << need << " and " << have;
    }

    fs::path folder_;
    std::string exe_;
};

// A wait of the game, reached from a fresh start. A timed wait sets
// `ends_ms` (never until then) to the earliest moment (steady clock) it
// could end by itself, counted from before the key that began it.
struct Wait {
    const char* name;
    void (*reach)(Game&, std::int64_t& ends_ms);
    const char* shown; // what the screen shows meanwhile
};

void to_home(Game& g) {
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(Wine::type_code_for(g, "x0an"));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
}

void to_countdown(Game& g, std::int64_t& ends_ms) {
    to_home(g);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(Wine::keys_for(g, "1"));
    std::int64_t before = now_ms();
    ASSERT_TRUE(Wine::keys_for(g, "4"));
    ASSERT_TRUE(g.wait_for_text(countdown));
    ends_ms = before + countdown_ms;
}

const Wait key_wait{"KeyWait", [](Game& g, std::int64_t&) { to_home(g); }, home_last_line};
const Wait save_second{"SaveSecond",
                       [](Game& g, std::int64_t& ends_ms) {
                           to_home(g);
                           ASSERT_FALSE(::testing::Test::HasFatalFailure());
                           std::int64_t before = now_ms();
                           g.tap('0');
                           ASSERT_TRUE(g.wait_for_text(saved_message));
                           ends_ms = before + save_wait_ms;
                       },
                       saved_message};
const Wait launch_countdown{"LaunchCountdown", to_countdown, countdown};
const Wait typewriter{"Typewriter",
                      [](Game& g, std::int64_t& ends_ms) {
                          to_countdown(g, ends_ms);
                          ASSERT_FALSE(::testing::Test::HasFatalFailure());
                          ASSERT_TRUE(g.wait_for_text(level1_intro_start));
                          ends_ms += level1_intro_ms;
                      },
                      level1_intro_start};

TEST_F(WineWindow, ResizeDrawsTheCurrentScreenAgainWithoutAKey) {
    struct Case {
        const Wait* wait;
        int rows, cols; // the new size
    };
    const Case cases[] = {
        {&key_wait, 25, 70},
        {&key_wait, 40, 120},
        {&launch_countdown, 25, 80},
        {&typewriter, 28, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wait->name) + " to " + size_text(c.cols, c.rows));
        Game& g = start_named();
        std::int64_t ends_ms = never;
        c.wait->reach(g, ends_ms);
        ASSERT_FALSE(HasFatalFailure());
        // What a window may show after it is resized: junk in the frame's
        // lines and below them.
        g.scribble(0, 0, "JUNK-TOP");
        g.scribble(20, 10, "JUNK-BELOW");
        std::size_t mark = g.output().size();
        ASSERT_TRUE(resize(g, c.rows, c.cols));
        ASSERT_TRUE(g.wait_for(
            [&] {
                return g.count(frame_start, mark) > 0 && !g.shows("JUNK") && g.shows(c.wait->shown);
            },
            "the screen drawn again, without the junk"));
        // At once: before a timed wait could have run out by itself. A key
        // wait never does: that the screen came again without a key tells.
        if (ends_ms != never) {
            EXPECT_LT(now_ms(), ends_ms) << "drawn at once, not at the wait's end";
        }
        EXPECT_FALSE(g.shows(too_small));
        if (c.wait == &key_wait) {
            // The same key wait goes on: key 0 still saves.
            g.tap('0');
            ASSERT_TRUE(g.wait_for_text(saved_message));
        }
        ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
        EXPECT_TRUE(g.terminal_given_back());
    }
}

TEST_F(WineWindow, TooSmallWindowShowsTheNoticeUntilItGrows) {
    Game& g = start_named();
    to_home(g);
    ASSERT_FALSE(HasFatalFailure());
    struct Step {
        int rows, cols;
        bool fits;
    };
    // Wine's console breaks a line its own way where the line, escape
    // sequences counted, is wider than the window: the screen is checked
    // whole where the window is wide, the narrowest one column short.
    const Step steps[] = {
        {home_rows, home_columns - 1, false},
        {home_rows - 1, 100, false},
        {8, 40, false},
        {home_rows, 100, true},
        {6, 40, false},
        {30, 100, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(size_text(s.cols, s.rows));
        ASSERT_TRUE(resize(g, s.rows, s.cols));
        if (s.fits) {
            ASSERT_TRUE(g.wait_for([&] { return g.shows(home_last_line) && !g.shows(too_small); },
                                   "the home screen drawn again"));
            EXPECT_TRUE(g.shows("新·砚青棠梨坊")) << "the whole screen, from its top";
            EXPECT_TRUE(g.shows("想要查看游戏动态?按Ctrl+Z查看公告!")) << "its widest line whole";
        } else {
            ASSERT_TRUE(
                g.wait_for([&] { return shows_notice(g, home_columns, home_rows, s.cols, s.rows); },
                           "the notice"));
            EXPECT_FALSE(g.shows("请选择想要游玩的章节"))
                << "the notice stands in place of the frame";
        }
    }
    // The key wait went on all along, and no key was taken by the notice.
    g.tap('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
    EXPECT_TRUE(g.terminal_given_back());
}

TEST_F(WineWindow, TinyWindowScrollsTheLoginAndGivesTheHomeScreenTheNotice) {
    Options o = options();
    o.program = (folder_ / exe_).string();
    // Two rows: the login is text, and scrolls as a console's text does,
    // its prompt in sight. (Few rows rather than few columns: Wine's
    // console breaks a line its own way where the line, escape sequences
    // counted, is wider than the window.)
    o.rows = 2;
    o.cols = 100;
    game_ = std::make_unique<Game>(o);
    Game& g = *game_;
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    EXPECT_FALSE(g.shows(too_small));
    // The home screen is a picture: it asks for a larger window.
    ASSERT_TRUE(type_code(g, "x0an"));
    ASSERT_TRUE(g.wait_for_text(too_small));
    EXPECT_TRUE(g.shows("需要34x10"));
    ASSERT_TRUE(resize(g, 30, 100));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_FALSE(g.shows(too_small));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// Ctrl+C typed, and the console's Ctrl+C event, during every kind of wait:
// the game ends at once, with the console given back. Ctrl+C typed is a key
// in a key wait and the console's event in a typed line; Wine turns SIGINT
// into the console's event whatever the input mode, as the console sends
// its control events (Ctrl+Break, the window being closed).
TEST_F(WineWindow, EveryWaitEndsAtOnceWithTheConsoleGivenBack) {
    const Wait typed_line{
        "TypedLine",
        [](Game& g, std::int64_t&) {
            ASSERT_TRUE(g.wait_for_text(login_prompt));
            ASSERT_TRUE(g.wait_for([&] { return (g.settings_now().c_lflag & ICANON) == 0; },
                                   "Wine's console reading the keys"));
            g.send("x0");
            ASSERT_TRUE(g.wait_for_text("x0"));
        },
        login_prompt};
    const Wait* waits[] = {&key_wait, &save_second, &launch_countdown, &typewriter, &typed_line};
    for (bool by_event : {false, true}) {
        for (const Wait* w : waits) {
            std::string name = std::string(by_event ? "SIGINT, " : "Ctrl+C, ") + w->name;
            SCOPED_TRACE(name);
            Game& g = start_named();
            std::int64_t ends_ms = never;
            w->reach(g, ends_ms);
            ASSERT_FALSE(HasFatalFailure());
            if (by_event)
                g.signal(SIGINT);
            else
                g.send("\x03");
            std::int64_t sent = g.last_sent_ms();
            ASSERT_TRUE(g.wait_for_exit());
            EXPECT_EQ(g.exit_status(), 130);
            EXPECT_TRUE(g.terminal_given_back());
            // At once: the console given back before a timed wait could have
            // run out by itself (what Wine does after the game's end, as it
            // takes the process down, is not the game's). A key wait and a
            // typed line never do: that the game ended tells.
            if (ends_ms != never) {
                EXPECT_LT(g.normal_screen_ms(), ends_ms)
                    << "the console given back during the wait";
            }
            record_time(name, g.exit_ms() - sent);
            if (w == &typed_line) {
                EXPECT_FALSE(g.shows("x0")) << "the typed code went with the game's screen";
            }
        }
    }
}

TEST_F(WineWindow, TypedCodeEchoesInWhite) {
    for (bool console_calls : {false, true}) {
        SCOPED_TRACE(console_calls ? "console calls" : "escapes");
        Game& g = start_named(console_calls
                                  ? std::vector<std::string>{"YANQING_WINDOWS_OUTPUT=console-calls"}
                                  : std::vector<std::string>{});
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        ASSERT_TRUE(g.wait_for([&] { return (g.settings_now().c_lflag & ICANON) == 0; },
                               "Wine's console reading the keys"));
        g.send("x0an");
        ASSERT_TRUE(g.wait_for_text("x0an"));
        EXPECT_EQ(g.colour_of(login_prompt), palette_index(10));
        // Wine shows the console's own white, attribute 7, as the default
        // colour.
        int white = console_calls ? -1 : palette_index(7);
        EXPECT_EQ(g.colour_of("x0an"), white) << "the echo is white, not the prompt's green";
        g.send("\r");
        ASSERT_TRUE(g.wait_for_text(home_last_line));
        ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
    }
}

} // namespace
} // namespace yq::pty
