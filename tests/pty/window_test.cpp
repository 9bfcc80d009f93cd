// The real game in a pseudo-terminal, as the player's window changes and
// as the player or the system ends it: the window checks that every
// platform passes (window_checks.hpp), run here on the Linux game with the
// terminal's own resize and signals, and what only a terminal shows: a
// story wrapped in a narrow window, the notice board in the usual one and
// scrolled by the wheel, keys that reach the game while the too-small
// notice shows.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "game_texts.hpp"
#include "harness.hpp"
#include "home_screen.hpp"
#include "window_checks.hpp"

namespace yq::pty {

// The Linux game in the pty, the terminal's line editing at the login and
// the kernel's SIGWINCH on a resize.
class PtyPlatform final : public WindowPlatform {
  public:
    std::unique_ptr<Game> start(Options options) override {
        return std::make_unique<Game>(std::move(options));
    }
    // The terminal's line editing holds what is typed from the start.
    ::testing::AssertionResult login_reads_keys(Game&) override {
        return ::testing::AssertionSuccess();
    }
    // Key mode turns the focus reports on.
    ::testing::AssertionResult game_reads_keys(Game& g) override {
        return g.wait_for([&] { return g.focus_reports(); }, "key mode");
    }
    ::testing::AssertionResult key(Game& g, int key) override { return g.hold_until_drawn(key); }
    ::testing::AssertionResult resize(Game& g, int rows, int cols) override {
        g.resize(rows, cols);
        return ::testing::AssertionSuccess();
    }
    bool process_ends_with_the_game() const override { return true; }
};

WindowPlatform& window_platform() {
    static PtyPlatform platform;
    return platform;
}

namespace {

// --- the window checks, as a terminal shows them ---

const ResizeCase resizes[] = {
    {"HomeScreenSmaller", &key_wait, Terminal::kitty, 30, 70},
    {"HomeScreenLarger", &key_wait, Terminal::kitty, 50, 120},
    {"HomeScreenInALegacyTerminal", &key_wait, Terminal::legacy, 30, 70},
    {"LoginWhileTheCodeIsTyped", &typed_line, Terminal::kitty, 30, 70},
    {"LaunchCountdown", &launch_countdown, Terminal::kitty, 30, 80},
    {"Typewriter", &typewriter, Terminal::kitty, 28, 90},
};
INSTANTIATE_TEST_SUITE_P(Pty, WindowResize, ::testing::ValuesIn(resizes), RowName());

// Smaller by one column, then by one row: each is too small.
const TooSmallCase too_small_windows[] = {
    {"HomeScreen",
     40,
     100,
     {
         {home_rows, home_columns - 1, false},
         {home_rows - 1, home_columns, false},
         {8, 20, false},
         {home_rows, home_columns, true},
         {6, 14, false},
         {40, 100, true},
     }},
};
INSTANTIATE_TEST_SUITE_P(Pty, WindowTooSmall, ::testing::ValuesIn(too_small_windows), RowName());

// In 20 columns the login's prompt goes on on a second line.
const TinyCase tiny_windows[] = {
    {"TwentyColumns", 4, 20, {"请输入读档码(./file/", "userdata.txt)", "离线登录"}, 24, 80},
};
INSTANTIATE_TEST_SUITE_P(Pty, WindowTiny, ::testing::ValuesIn(tiny_windows), RowName());

const EchoCase echoes[] = {{"Kitty", {}, palette_index(7), false}};
INSTANTIATE_TEST_SUITE_P(Pty, LoginEcho, ::testing::ValuesIn(echoes), RowName());

INSTANTIATE_TEST_SUITE_P(Pty, RefusedCode, ::testing::ValuesIn(refused_codes), RowName());

// In a key wait Ctrl+C is a key and the game ends with status 130; the
// signals it dies by. At the login the terminal's own line editing is on:
// Ctrl+C is its interrupt, and the game dies by it as the shell expects.
const Ending key_mode_endings[] = {
    {"CtrlCKitty", Terminal::kitty, 0, 130, 0},
    {"CtrlCLegacy", Terminal::legacy, 0, 130, 0},
    {"SIGINT", Terminal::kitty, SIGINT, -1, SIGINT},
    {"SIGTERM", Terminal::kitty, SIGTERM, -1, SIGTERM},
    {"SIGTERMLegacy", Terminal::legacy, SIGTERM, -1, SIGTERM},
    {"SIGHUP", Terminal::kitty, SIGHUP, -1, SIGHUP},
};
const Ending typed_line_endings[] = {
    {"CtrlC", Terminal::kitty, 0, -1, SIGINT},
    {"SIGTERM", Terminal::kitty, SIGTERM, -1, SIGTERM},
    {"SIGHUP", Terminal::kitty, SIGHUP, -1, SIGHUP},
};
// A crash: the prebuilt restore gives the terminal back before the game
// dies by the signal.
const Ending crash_endings[] = {
    {"SIGSEGV", Terminal::kitty, SIGSEGV, -1, SIGSEGV},
    {"SIGABRT", Terminal::kitty, SIGABRT, -1, SIGABRT},
    {"SIGBUS", Terminal::kitty, SIGBUS, -1, SIGBUS},
    {"SIGFPE", Terminal::kitty, SIGFPE, -1, SIGFPE},
    {"SIGSEGVLegacy", Terminal::legacy, SIGSEGV, -1, SIGSEGV},
};
std::vector<EndingCase> endings() {
    auto rows =
        each_ending({&key_wait, &save_second, &launch_countdown, &typewriter}, key_mode_endings);
    for (auto& row : each_ending({&typed_line}, typed_line_endings))
        rows.push_back(row);
    for (auto& row : each_ending({&key_wait}, crash_endings))
        rows.push_back(row);
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Pty, WindowEnding, ::testing::ValuesIn(endings()), RowName());

// --- what only a terminal shows ---

class PtyWindow : public WindowCheck {
  protected:
    Game& log_in(std::string_view code = "x0an", int rows = 40, int cols = 100) {
        Game& g = start(Terminal::kitty, rows, cols);
        to_home(g, code);
        return g;
    }
};

TEST_F(PtyWindow, KeysPressedWhileTheNoticeShowsStillReachTheGame) {
    Game& g = log_in();
    ASSERT_FALSE(HasFatalFailure());
    g.resize(8, 20);
    ASSERT_TRUE(
        g.wait_for([&] { return shows_notice(g, home_columns, home_rows, 20, 8); }, "the notice"));
    // Key 0 saves as ever; the saved line makes the screen need more, and
    // the notice says so.
    g.press('0');
    ASSERT_TRUE(g.wait_for([&] { return g.save_file() == "x0an"; }, "the save"));
    g.release('0');
    // Looked for in all the game sent: the save's second may be over by
    // now, and the notice back to the home screen's size.
    ASSERT_TRUE(g.wait_for_output("需要" + size_text(home_columns, home_rows + 1)))
        << "the notice with the saved line counted";
    EXPECT_EQ(g.count("修改已生效"), 0u) << "the saved line never drawn in place of the notice";
    g.resize(40, 100);
    ASSERT_TRUE(g.wait_for([&] { return g.shows(home_last_line) && !g.shows(too_small); },
                           "the home screen"));
    end_with_ctrl_c(g);
}

TEST_F(PtyWindow, ShrinkingDuringLevel5ShowsTheNoticeAndGrowingDrawsTheLevel) {
    constexpr const char* level5_top = "墙墙墙";
    // Progress 5: level 5 is open and its story has been told.
    Game& g = log_in("xfkn");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.wait_for_text(level_list_title));
    ASSERT_TRUE(g.hold_until_drawn('8'));
    ASSERT_TRUE(g.wait_for_text(level5_top));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "the level's key wait"));
    std::string before = g.screen_text();
    g.resize(12, 50);
    ASSERT_TRUE(
        g.wait_for([&] { return g.shows(too_small) && g.shows("现在50x12"); }, "the notice"));
    EXPECT_FALSE(g.shows(level5_top));
    g.resize(40, 100);
    ASSERT_TRUE(
        g.wait_for([&] { return !g.shows(too_small) && g.shows(level5_top) && !g.synchronized(); },
                   "the level drawn again, to its end"));
    EXPECT_EQ(g.screen_text(), before) << "the level as it was";
    end_with_ctrl_c(g);
}

// --- text that flows, in the windows players have most ---

// The board the game ships, in an 80x24 window, the usual default.
TEST_F(PtyWindow, TheShippedNoticeBoardShowsWholeInTheUsualWindow) {
    Game& g = start(Terminal::kitty, 24, 80);
    std::filesystem::create_directories(g.dir() / "strings");
    std::filesystem::copy_file(std::filesystem::path(YANQING_SOURCE_DIR) / "game" / "strings" /
                                   "notice1.rtq",
                               g.dir() / "strings" / "notice1.rtq");
    ASSERT_NO_FATAL_FAILURE(to_home(g));
    EXPECT_TRUE(g.chord_until_drawn('z'));
    ASSERT_TRUE(g.wait_for_text(board_end));
    EXPECT_FALSE(g.shows(too_small));
    EXPECT_TRUE(g.shows("砚青棠梨坊公告栏")) << "its heading in sight: the board whole";
    EXPECT_TRUE(g.shows("x0an")) << "how to start a new game";
    EXPECT_EQ(g.count("\x1b[?1000h"), 0u) << "a board that fits asks for no wheel";
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    end_with_ctrl_c(g);
}

// Level 1's story in a 60-column window: it wraps, where a picture would
// ask for a larger window.
TEST_F(PtyWindow, AStoryWrapsInANarrowWindow) {
    Game& g = log_in("x0an", 24, 60);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.hold_until_drawn('4'));
    // Its first sentence is 64 columns: 60 of them fill the first line,
    // and its last two glyphs go on on the next.
    auto line = [&](int n) {
        std::string text = g.screen_text();
        std::size_t at = 0;
        for (int i = 0; i < n && at != std::string::npos; ++i)
            at = text.find('\n', at) + 1;
        return text.substr(at, text.find('\n', at) - at);
    };
    ASSERT_TRUE(g.wait_for([&] { return line(1) == "道中"; }, "the sentence's end wrapped"));
    EXPECT_EQ(line(0), "你重重摔落在地上,你环顾四周,发现自己身处在一个黑暗且潮湿的通");
    EXPECT_FALSE(g.shows(too_small));
    end_with_ctrl_c(g);
}

// A notice of 200 kB: its last window-full with the board's last line, and
// the wheel scrolls it back and forth; any key still ends the board.
TEST_F(PtyWindow, ALongNoticeShowsItsEndAndScrollsWithTheWheel) {
    Game& g = start(Terminal::kitty, 24, 80);
    std::string notice = "the heading line.\n";
    // Forty windows of it, and all within what the board reads.
    for (int i = 1; i <= 1'000; ++i)
        notice += "line" + std::to_string(i) + ".\n";
    std::filesystem::create_directories(g.dir() / "strings");
    std::ofstream(g.dir() / "strings" / "notice1.rtq", std::ios::binary) << notice;
    ASSERT_GE(notice.size(), 8'000u);
    ASSERT_LE(notice.size(), 16'384u);
    ASSERT_NO_FATAL_FAILURE(to_home(g));
    EXPECT_TRUE(g.chord_until_drawn('z'));
    ASSERT_TRUE(
        g.wait_for([&] { return g.shows(board_end) && g.shows("line1000."); }, "the board's end"));
    EXPECT_FALSE(g.shows(too_small));
    ASSERT_TRUE(
        g.wait_for([&] { return g.count("\x1b[?1000h\x1b[?1006h") > 0; }, "the wheel asked for"));
    // Up a few steps: the end goes out of sight; down again: it is back.
    for (int i = 0; i < 4; ++i)
        g.send("\x1b[<64;10;10M");
    ASSERT_TRUE(
        g.wait_for([&] { return !g.shows(board_end) && g.shows("line990."); }, "scrolled back"));
    for (int i = 0; i < 4; ++i)
        g.send("\x1b[<65;10;10M");
    ASSERT_TRUE(g.wait_for_text(board_end));
    EXPECT_TRUE(g.shows("按任意键返回首页")) << "the wheel ends no key wait";
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_GT(g.count("\x1b[?1000l\x1b[?1006l"), 0u) << "the wheel given back with the board";
    end_with_ctrl_c(g);
}

// --- the login ---

TEST_F(PtyWindow, LoginIsOnTheGamesOwnScreen) {
    Game& g = start(Terminal::kitty, 40, 100);
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    EXPECT_TRUE(g.alternate_screen());
    EXPECT_TRUE(g.wait_for([&] { return g.cursor_visible(); }, "the cursor for the typing"))
        << "the code is typed with the cursor in sight";
    EXPECT_EQ(g.pushes(), 0) << "typed, not polled";
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    end_with_ctrl_c(g);
    // The player's own screen never saw the login nor the code.
    EXPECT_FALSE(g.shows("离线登录"));
    EXPECT_FALSE(g.shows("x0an"));
}

} // namespace
} // namespace yq::pty
