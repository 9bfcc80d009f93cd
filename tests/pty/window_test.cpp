// The real game in a pseudo-terminal, as the player's window changes and
// as the player or the system ends it: a resized window is drawn again at
// once, a window too small for the screen shows a notice until it grows,
// and every wait of the game ends at once on Ctrl+C and on the ending
// signals, giving the terminal back.
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "harness.hpp"
#include "home_screen.hpp"

namespace yq::pty {
namespace {

constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
constexpr const char* saved_message = "./file/userdata.txt修改已生效:x0an";
constexpr const char* countdown = "游戏将在3秒后开始";
constexpr const char* level1_intro_start = "你重重摔落";
constexpr const char* level5_top = "墙墙墙";
constexpr const char* too_small = "窗口太小";
constexpr const char* board_end = "按任意键返回首页";

// How long the game's timed waits last at the least: the save's second, the
// launch screen's countdown, and level 1's intro (over 250 bytes typed at
// 30 ms each). A key wait and a typed line never end by themselves.
constexpr std::int64_t save_wait_ms = 1000;
constexpr std::int64_t countdown_ms = 3000;
constexpr std::int64_t level1_intro_ms = 7000;
constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

// What the home screen needs: its widest line is 34 columns
// ("想要查看游戏动态?按Ctrl+Z查看公告!"), and its nine lines end with a line
// break, so the cursor stands on a tenth.
constexpr int home_columns = 34;
constexpr int home_rows = 10;

std::string size_text(int columns, int rows) {
    return std::to_string(columns) + "x" + std::to_string(rows);
}

// Notes the time to the end in the test's report (--gtest_output=json).
void record_time(std::string_view ending, std::int64_t ms) {
    std::string key = "ms_to_exit_";
    for (char ch : ending)
        key += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    ::testing::Test::RecordProperty(key, std::to_string(ms));
}

class PtyWindow : public ::testing::Test {
  protected:
    Game& start(Terminal terminal = Terminal::kitty, int rows = 40, int cols = 100) {
        Options o;
        o.terminal = terminal;
        o.rows = rows;
        o.cols = cols;
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    Game& log_in(std::string_view code = "x0an", Terminal terminal = Terminal::kitty) {
        Game& g = start(terminal);
        EXPECT_TRUE(g.wait_for_text(login_prompt));
        g.type_line(code);
        EXPECT_TRUE(g.wait_for_text(home_last_line));
        EXPECT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
        return g;
    }
    static void ctrl_c(Game& g) {
        g.press(ctrl);
        g.press('c');
        g.release('c');
        g.release(ctrl);
    }
    static void end_cleanly(Game& g) {
        // Ctrl+C is a key once the game reads keys one by one (it turns the
        // focus reports on then). The screen after a typed line comes
        // first: before key mode the terminal would make Ctrl+C a signal.
        ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
        ctrl_c(g);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), 130);
        EXPECT_TRUE(g.terminal_given_back());
    }
    // The notice for a window of this size on a screen that needs that one.
    static ::testing::AssertionResult shows_notice(Game& g, int need_columns, int need_rows,
                                                   int columns, int rows) {
        std::string need = "需要" + size_text(need_columns, need_rows);
        std::string have = "现在" + size_text(columns, rows);
        if (g.shows(too_small) && g.shows(need) && g.shows(have) && g.shows("请把窗口放大"))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no notice with " << need << " and " << have;
    }

    std::unique_ptr<Game> game_;
};

// --- a resized window ---

TEST_F(PtyWindow, ResizeDrawsTheCurrentScreenAgainWithoutAKey) {
    struct Case {
        const char* name;
        Terminal terminal;
        const char* code;  // nullptr: stay at the login
        const char* shown; // what the screen shows before and after
        int rows, cols;    // the new size
    };
    const Case cases[] = {
        {"home screen, smaller", Terminal::kitty, "x0an", home_last_line, 30, 70},
        {"home screen, larger", Terminal::kitty, "x0an", home_last_line, 50, 120},
        {"home screen, legacy terminal", Terminal::legacy, "x0an", home_last_line, 30, 70},
        {"the login while the code is typed", Terminal::kitty, nullptr, login_prompt, 30, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game& g = c.code != nullptr ? log_in(c.code, c.terminal) : start(c.terminal);
        if (c.code == nullptr) {
            ASSERT_TRUE(g.wait_for_text(login_prompt));
            g.send("x0");
        }
        // What a terminal may leave when it reflows: junk in the frame's
        // lines and below them.
        g.scribble(0, 0, "JUNK-TOP");
        g.scribble(25, 10, "JUNK-BELOW");
        ASSERT_TRUE(g.shows("JUNK-TOP"));
        std::size_t mark = g.output().size();
        g.resize(c.rows, c.cols);
        ASSERT_TRUE(g.wait_for(
            [&] { return !g.shows("JUNK") && g.shows(c.shown) && g.output().size() > mark; },
            "the screen drawn again, without the junk"));
        EXPECT_FALSE(g.shows(too_small));
        if (c.code != nullptr) {
            // The same key wait goes on: key 0 still saves.
            g.press('0');
            ASSERT_TRUE(g.wait_for_text(saved_message));
            g.release('0');
            end_cleanly(g);
        } else {
            // The line typed so far is still the terminal's: with the rest
            // it makes the code that opens the home screen ("an" alone is
            // refused).
            g.type_line("an");
            ASSERT_TRUE(g.wait_for_text(home_last_line));
            end_cleanly(g);
        }
    }
}

TEST_F(PtyWindow, ResizeDuringTheCountdownDrawsTheLaunchScreenAtOnce) {
    Game& g = log_in();
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
    // The countdown starts after the key, at the earliest now.
    std::int64_t countdown_ends = now_ms() + countdown_ms;
    ASSERT_TRUE(g.hold_until_drawn('4'));
    ASSERT_TRUE(g.wait_for_text(countdown));
    g.scribble(1, 0, "JUNK");
    g.resize(30, 80);
    ASSERT_TRUE(g.wait_for([&] { return !g.shows("JUNK") && g.shows(countdown); },
                           "the launch screen drawn again"));
    EXPECT_LT(now_ms(), countdown_ends) << "drawn at once, not after the countdown";
    end_cleanly(g);
}

// --- a window too small ---

TEST_F(PtyWindow, TooSmallWindowShowsTheNoticeUntilItGrows) {
    Game& g = log_in();
    // Smaller by one column, then by one row: each is too small.
    struct Step {
        int rows, cols;
        bool fits;
    };
    const Step steps[] = {
        {home_rows, home_columns - 1, false},
        {home_rows - 1, home_columns, false},
        {8, 20, false},
        {home_rows, home_columns, true},
        {6, 14, false},
        {40, 100, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(size_text(s.cols, s.rows));
        g.resize(s.rows, s.cols);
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
    g.press('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.release('0');
    end_cleanly(g);
}

TEST_F(PtyWindow, KeysPressedWhileTheNoticeShowsStillReachTheGame) {
    Game& g = log_in();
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
    end_cleanly(g);
}

TEST_F(PtyWindow, ShrinkingDuringLevel5ShowsTheNoticeAndGrowingDrawsTheLevel) {
    // Progress 5: level 5 is open and its story has been told.
    Game& g = log_in("xfkn");
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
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
    end_cleanly(g);
}

TEST_F(PtyWindow, TinyWindowWrapsTheLoginAndGivesTheHomeScreenTheNotice) {
    // The login is text: in 20 columns its prompt goes on on a second line.
    Game& g = start(Terminal::kitty, 4, 20);
    ASSERT_TRUE(g.wait_for_text("请输入读档码(./file/"));
    EXPECT_TRUE(g.shows("userdata.txt)"));
    EXPECT_TRUE(g.shows("离线登录"));
    EXPECT_FALSE(g.shows(too_small));
    // The home screen is a picture: it asks for a larger window.
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(too_small));
    g.resize(24, 80);
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_FALSE(g.shows(too_small));
    end_cleanly(g);
}

// --- text that flows, in the windows players have most ---

// The board the game ships, in an 80x24 window, the usual default.
TEST_F(PtyWindow, TheShippedNoticeBoardShowsWholeInTheUsualWindow) {
    Game& g = start(Terminal::kitty, 24, 80);
    std::filesystem::create_directories(g.dir() / "strings");
    std::filesystem::copy_file(std::filesystem::path(YANQING_SOURCE_DIR) / "game" / "strings" /
                                   "notice1.rtq",
                               g.dir() / "strings" / "notice1.rtq");
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
    EXPECT_TRUE(g.chord_until_drawn('z'));
    ASSERT_TRUE(g.wait_for_text(board_end));
    EXPECT_FALSE(g.shows(too_small));
    EXPECT_TRUE(g.shows("砚青棠梨坊公告栏")) << "its heading in sight: the board whole";
    EXPECT_TRUE(g.shows("x0an")) << "how to start a new game";
    EXPECT_EQ(g.count("\x1b[?1000h"), 0u) << "a board that fits asks for no wheel";
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    end_cleanly(g);
}

// Level 1's story in a 60-column window: it wraps, where a picture would
// ask for a larger window.
TEST_F(PtyWindow, AStoryWrapsInANarrowWindow) {
    Game& g = start(Terminal::kitty, 24, 60);
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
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
    end_cleanly(g);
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
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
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
    end_cleanly(g);
}

// --- ending during every kind of wait ---

// One way to end the game, and what the shell sees.
struct Ending {
    const char* name;
    Terminal terminal;
    int sig;     // 0: Ctrl+C pressed
    int status;  // the exit status, or -1
    int died_by; // the signal it died by, or 0
};

const Ending endings[] = {
    {"Ctrl+C, kitty", Terminal::kitty, 0, 130, 0},
    {"Ctrl+C, legacy", Terminal::legacy, 0, 130, 0},
    {"SIGINT", Terminal::kitty, SIGINT, -1, SIGINT},
    {"SIGTERM", Terminal::kitty, SIGTERM, -1, SIGTERM},
    {"SIGTERM, legacy", Terminal::legacy, SIGTERM, -1, SIGTERM},
    {"SIGHUP", Terminal::kitty, SIGHUP, -1, SIGHUP},
};

// A wait of the game, reached from a fresh start. A timed wait sets
// `ends_ms` (never until then) to the earliest moment (steady clock) it
// could end by itself, counted from before the key that began it.
struct Wait {
    const char* name;
    void (*reach)(Game&, std::int64_t& ends_ms);
};

void to_home(Game& g) {
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
}

void to_countdown(Game& g, std::int64_t& ends_ms) {
    to_home(g);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
    std::int64_t before = now_ms();
    ASSERT_TRUE(g.hold_until_drawn('4'));
    ASSERT_TRUE(g.wait_for_text(countdown));
    ends_ms = before + countdown_ms;
}

const Wait waits[] = {
    {"KeyWait", [](Game& g, std::int64_t&) { to_home(g); }},
    {"SaveSecond",
     [](Game& g, std::int64_t& ends_ms) {
         to_home(g);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         std::int64_t before = now_ms();
         g.press('0');
         ASSERT_TRUE(g.wait_for_text(saved_message));
         g.release('0');
         ends_ms = before + save_wait_ms;
     }},
    {"LaunchCountdown", to_countdown},
    {"Typewriter",
     [](Game& g, std::int64_t& ends_ms) {
         to_countdown(g, ends_ms);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         ASSERT_TRUE(g.wait_for_text(level1_intro_start));
         ends_ms += level1_intro_ms;
     }},
};

void PrintTo(const Wait& wait, std::ostream* os) {
    *os << wait.name;
}

class PtyEnding : public PtyWindow, public ::testing::WithParamInterface<Wait> {};

TEST_P(PtyEnding, EndsAtOnceAndGivesTheTerminalBack) {
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        Game& g = start(e.terminal);
        std::int64_t ends_ms = never;
        GetParam().reach(g, ends_ms);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        if (e.sig == 0)
            ctrl_c(g);
        else
            g.signal(e.sig);
        std::int64_t sent = g.last_sent_ms();
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), e.status);
        EXPECT_EQ(g.exit_signal(), e.died_by);
        EXPECT_TRUE(g.terminal_given_back());
        // At once: before a timed wait could have run out by itself, however
        // slow the machine. A key wait never does: that it ended tells.
        if (ends_ms != never) {
            EXPECT_LT(g.normal_screen_ms(), ends_ms) << "the terminal given back during the wait";
            EXPECT_LT(g.exit_ms(), ends_ms) << "the game ended during the wait";
        }
        record_time(e.name, g.exit_ms() - sent);
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, PtyEnding, ::testing::ValuesIn(waits),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PtyWindow, TypedLineEndsAtOnce) {
    // At the login the terminal's own line editing is on: Ctrl+C is its
    // interrupt, and the game dies by it as the shell expects. A typed line
    // never ends by itself: that the game ended tells.
    struct Case {
        const char* name;
        int sig; // 0: Ctrl+C typed
        int died_by;
    };
    const Case cases[] = {
        {"Ctrl+C", 0, SIGINT},
        {"SIGTERM", SIGTERM, SIGTERM},
        {"SIGHUP", SIGHUP, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game& g = start();
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        g.send("x0");
        ASSERT_TRUE(g.wait_for_text("x0"));
        if (c.sig == 0)
            g.send("\x03");
        else
            g.signal(c.sig);
        std::int64_t sent = g.last_sent_ms();
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_signal(), c.died_by);
        EXPECT_TRUE(g.terminal_given_back());
        record_time(c.name, g.exit_ms() - sent);
        EXPECT_FALSE(g.shows("x0")) << "the typed code went with the game's screen";
    }
}

// --- the login ---

TEST_F(PtyWindow, TypedCodeEchoesInWhite) {
    Game& g = start();
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.send("x0an");
    ASSERT_TRUE(g.wait_for_text("x0an"));
    EXPECT_EQ(g.colour_of(login_prompt), palette_index(10));
    EXPECT_EQ(g.colour_of("x0an"), palette_index(7)) << "the echo is white, not the prompt's green";
    g.send("\r");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    end_cleanly(g);
}

TEST_F(PtyWindow, LoginIsOnTheGamesOwnScreen) {
    Game& g = start();
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    EXPECT_TRUE(g.alternate_screen());
    EXPECT_TRUE(g.wait_for([&] { return g.cursor_visible(); }, "the cursor for the typing"))
        << "the code is typed with the cursor in sight";
    EXPECT_EQ(g.pushes(), 0) << "typed, not polled";
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    end_cleanly(g);
    // The player's own screen never saw the login nor the code.
    EXPECT_FALSE(g.shows("离线登录"));
    EXPECT_FALSE(g.shows("x0an"));
}

} // namespace
} // namespace yq::pty
