// The real game in a terminal whose own colours are black on white, as
// xterm's are: every screen stands on black, typed text included, whether
// the terminal erases in the colour in force (bce) or in its own (GNU
// screen), and the terminal has its own colours back after the game. And
// GNU screen with its altscreen off, which draws the game's screen on the
// player's own: nothing the game drew stays under the prompt.
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "harness.hpp"
#include "home_screen.hpp"
#include "white_terminal.hpp"

namespace yq::pty {
namespace {

constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
constexpr const char* level1_status = "尝试着使用W,A,S,D控制角色进入大门吧!";

bool blank(const Game& g) {
    return g.screen_text().find_first_not_of('\n') == std::string::npos;
}

void ctrl_c_in_key_mode(Game& g) {
    g.press(ctrl);
    g.press('c');
    g.release('c');
    g.release(ctrl);
}

class PtyBlack : public ::testing::TestWithParam<WhiteTerminal> {};

TEST_P(PtyBlack, EveryScreenAndTheTypedCodeStandOnBlackAndTheTerminalGetsItsColoursBack) {
    Game g(white_terminal(GetParam()));
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(g.wait_for([&] { return g.cursor_visible(); }, "the cursor for the typing"));
    EXPECT_TRUE(g.all_on_black()) << "the login";
    // Typed and not yet entered: the terminal's echo, in the colours in force.
    g.send("xban");
    ASSERT_TRUE(g.wait_for_text("xban"));
    EXPECT_TRUE(g.all_on_black()) << "the typed code";
    g.send("\r");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
    EXPECT_TRUE(g.all_on_black()) << "the home screen";
    EXPECT_EQ(g.colour_of("冷知识"), palette_index(14)) << "in its own colours, on black";

    // Level 1, passed already: no story, its first turn.
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
    EXPECT_TRUE(g.all_on_black()) << "the level list";
    ASSERT_TRUE(g.hold_until_drawn('4'));
    ASSERT_TRUE(g.wait_for_text("游戏将在3秒后开始"));
    EXPECT_TRUE(g.all_on_black()) << "the launch screen";
    ASSERT_TRUE(g.wait_for_text(level1_status));
    EXPECT_TRUE(g.all_on_black()) << "a level";
    EXPECT_EQ(g.colour_of("我"), palette_index(7));

    ctrl_c_in_key_mode(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_TRUE(g.terminal_given_back());
    EXPECT_TRUE(g.all_in_own_background()) << "nothing of the game's black is left";
}

TEST_P(PtyBlack, RefusedCodeLeavesItsLineInTheTerminalsOwnColours) {
    Game g(white_terminal(GetParam()));
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.type_line("hello");
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 1);
    EXPECT_TRUE(g.shows("读入存档码错误,代码:0x01"));
    EXPECT_EQ(g.colour_of("读入存档码错误"), palette_index(12));
    EXPECT_FALSE(g.shows(login_prompt));
    EXPECT_FALSE(g.shows("hello"));
    EXPECT_TRUE(g.all_in_own_background());
}

// Ctrl+C, the signals that end a run, the crash whose handler sends the
// prebuilt restore, and a stop from outside: the terminal's own colours
// each time (and inside GNU screen nothing of the game's left).
TEST_P(PtyBlack, EveryWayOutGivesTheTerminalItsOwnColours) {
    struct Case {
        const char* name;
        int sig; // 0: Ctrl+C typed
    };
    const Case cases[] = {
        {"Ctrl+C", 0},        {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},
        {"SIGSEGV", SIGSEGV}, {"SIGTSTP", SIGTSTP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g(white_terminal(GetParam()));
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        g.type_line("x0an");
        ASSERT_TRUE(g.wait_for_text(home_last_line));
        ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
        ASSERT_TRUE(g.all_on_black());
        if (c.sig == 0)
            ctrl_c_in_key_mode(g);
        else
            g.signal(c.sig);
        if (c.sig == SIGTSTP) {
            ASSERT_TRUE(g.wait_for_stop());
            ASSERT_TRUE(g.wait_for([&] { return !g.alternate_screen(); }, "the shell's screen"));
        } else {
            ASSERT_TRUE(g.wait_for_exit());
        }
        EXPECT_TRUE(g.terminal_given_back());
        EXPECT_TRUE(g.all_in_own_background());
        if (!GetParam().alternate_screen) {
            EXPECT_TRUE(blank(g)) << g.screen_text();
        }
        if (c.sig != SIGTSTP) continue;
        // Continued: on black again, in the same key wait.
        g.signal(SIGCONT);
        ASSERT_TRUE(g.wait_for_continue());
        ASSERT_TRUE(g.wait_for([&] { return g.alternate_screen() && g.shows(home_last_line); },
                               "the home screen again"));
        EXPECT_TRUE(g.all_on_black());
        ctrl_c_in_key_mode(g);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_TRUE(g.all_in_own_background());
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyBlack,
                         ::testing::Values(xterm_white, screen_in_xterm, screen_by_term),
                         [](const auto& test) { return std::string(test.param.name); });

// GNU screen with its altscreen off keeps what a program drew after it
// ends: the game clears it, whichever way the run ends.
TEST(PtyGnuScreen, NothingTheGameDrewStaysUnderThePrompt) {
    struct Case {
        const char* name;
        void (*end)(Game&);
        int status; // or -1, killed by SIGINT
    };
    const Case cases[] = {
        {"Ctrl+C at the home screen",
         [](Game& g) {
             g.type_line("x0an");
             ASSERT_TRUE(g.wait_for_text(home_last_line));
             ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
             ctrl_c_in_key_mode(g);
         },
         130},
        {"Ctrl+C in a typed line",
         [](Game& g) {
             g.send("x0a");
             ASSERT_TRUE(g.wait_for_text("x0a"));
             g.send("\x03"); // the terminal's interrupt, which it echoes as ^C
         },
         -1},
    };
    for (const WhiteTerminal& s : {screen_in_xterm, screen_by_term}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            Game g(white_terminal(s));
            ASSERT_TRUE(g.wait_for_text(login_prompt));
            ASSERT_NO_FATAL_FAILURE(c.end(g));
            ASSERT_TRUE(g.wait_for_exit());
            EXPECT_EQ(g.exit_status(), c.status);
            EXPECT_TRUE(g.terminal_given_back());
            EXPECT_TRUE(blank(g)) << g.screen_text();
        }
    }
}

} // namespace
} // namespace yq::pty
