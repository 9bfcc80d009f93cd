// The real game in a pseudo-terminal: the start-up handshake, the screens
// with their colours, exact chords under the kitty keyboard protocol, the
// same game in a legacy terminal, and every way out giving the terminal back.
#include <csignal>
#include <memory>

#include "harness.hpp"
#include "home_screen.hpp"

namespace yq::pty {
namespace {

constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
constexpr const char* saved_message = "./file/userdata.txt修改已生效:x0an";
constexpr const char* achievements_title = "成就列表(2)";

class PtyGame : public ::testing::Test {
  protected:
    Game& start(Terminal terminal, std::vector<std::string> args = {}) {
        Options o;
        o.terminal = terminal;
        o.args = std::move(args);
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    Game& start_piped(std::string input) {
        Options o;
        o.piped_input = std::move(input);
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    // Through the login with a new game's code, up to the home screen.
    Game& log_in(Terminal terminal, std::vector<std::string> args = {}) {
        Game& g = start(terminal, std::move(args));
        EXPECT_TRUE(g.wait_for_text(login_prompt));
        g.type_line("x0an");
        EXPECT_TRUE(g.wait_for_text(home_last_line));
        // Key mode is on once focus reports are: keys are read one by one.
        EXPECT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
        return g;
    }
    // Ctrl+C as the player presses it, in either kind of terminal.
    static void ctrl_c(Game& g) {
        g.press(ctrl);
        g.press('c');
        g.release('c');
        g.release(ctrl);
    }

    std::unique_ptr<Game> game_;
};

// --- the login and the home screen ---

class PtyBothTerminals : public PtyGame, public ::testing::WithParamInterface<Terminal> {};

TEST_P(PtyBothTerminals, LoginAndHomeScreenShowInTheirColours) {
    Game& g = start(GetParam());
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    EXPECT_EQ(g.colour_of("离线登录"), palette_index(8));
    EXPECT_EQ(g.colour_of(login_prompt), palette_index(10));
    // Typing the code is line input, on the game's own screen, with the
    // cursor in sight (shown once the prompt is out).
    EXPECT_TRUE(g.alternate_screen());
    EXPECT_TRUE(g.wait_for([&] { return g.cursor_visible(); }, "the cursor for the typing"));
    EXPECT_EQ(g.pushes(), 0);

    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
    for (const auto& l : home_lines)
        EXPECT_EQ(g.colour_of(l.text), palette_index(l.attribute)) << l.text;
    EXPECT_TRUE(g.alternate_screen());
    EXPECT_FALSE(g.cursor_visible());
    EXPECT_TRUE(g.focus_reports());
    EXPECT_FALSE(g.shows("离线登录")) << "the home screen has a screen of its own";
    if (GetParam() == Terminal::kitty) {
        EXPECT_EQ(g.pushes(), 1);
        EXPECT_EQ(g.flags(), 11);
    } else {
        EXPECT_EQ(g.pushes(), 0);
    }

    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_TRUE(g.terminal_given_back());
    // The player's screen is back as it was: the login went with the
    // game's own screen.
    EXPECT_FALSE(g.shows("离线登录"));
}

TEST_P(PtyBothTerminals, SaveKeyWritesTheCodeAndRedrawsTheHomeScreen) {
    Game& g = log_in(GetParam());
    g.press('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.release('0');
    EXPECT_EQ(g.colour_of(saved_message), palette_index(4));
    EXPECT_EQ(g.save_file(), "x0an");
    // After the second's wait the home screen is drawn again, without it.
    ASSERT_TRUE(g.wait_for([&] { return !g.shows(saved_message) && g.shows(home_last_line); },
                           "the home screen again"));
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_TRUE(g.terminal_given_back());
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyBothTerminals,
                         ::testing::Values(Terminal::kitty, Terminal::legacy),
                         [](const auto& test) {
                             return test.param == Terminal::kitty ? "Kitty" : "Legacy";
                         });

// --- exact held keys ---

// Keys 0 and 9 held together: the save comes first; after its second's
// wait the achievements list opens only if 9 is still down.
TEST_F(PtyGame, ZeroAndNineHeldOpenTheListAfterTheSaveOnlyWhileNineIsDown) {
    struct Case {
        const char* name;
        void (*during_wait)(Game&);
        bool opens;
    };
    const Case cases[] = {
        {"nine held through the wait", [](Game&) {}, true},
        {"nine let go during the wait", [](Game& g) { g.release('9'); }, false},
        // Focus lost: the release may never come, so nothing counts as held.
        {"focus lost during the wait", [](Game& g) { g.focus(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game& g = log_in(Terminal::kitty);
        g.press('0');
        g.press('9');
        ASSERT_TRUE(g.wait_for_text(saved_message));
        c.during_wait(g);
        if (c.opens) {
            // The achievements list waits for a key of its own.
            ASSERT_TRUE(g.wait_for_text(achievements_title));
            g.release('0');
            g.release('9');
            g.press('x');
            g.release('x');
        }
        ASSERT_TRUE(g.wait_for([&] { return !g.shows(saved_message); }, "the home screen again"));
        ASSERT_TRUE(g.wait_for_text(home_last_line));
        EXPECT_FALSE(g.shows(achievements_title));
        EXPECT_EQ(g.save_file(), "x0an");
        g.release('0');
        g.release('9');
        ctrl_c(g);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_TRUE(g.terminal_given_back());
    }
}

TEST_F(PtyGame, CtrlAloneDoesNotEndTheKeyWait) {
    Game& g = log_in(Terminal::kitty);
    std::size_t mark = g.output().size();
    g.press(ctrl);
    g.release(ctrl);
    // A sentinel with a visible effect: the save shows that the wait was
    // still on, and that nothing else had been drawn in between.
    g.press('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.release('0');
    EXPECT_EQ(g.count("\x1b[H", mark), 0u) << "no turn ran on Ctrl alone";
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
}

// A key tapped for an instant counts for the turn it ends, let go or not;
// one tapped while no key wait is on (the save's second) counts for none.
TEST_F(PtyGame, ATapCountsForTheTurnItEndsAndNoOther) {
    Game& g = log_in(Terminal::kitty);
    g.tap_at_once('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.tap_at_once('1'); // would open the level list after the save
    ASSERT_TRUE(g.wait_for([&] { return !g.shows(saved_message) && g.shows(home_last_line); },
                           "the home screen again"));
    ASSERT_TRUE(g.hold_until_drawn('9'));
    ASSERT_TRUE(g.wait_for_text(achievements_title));
    EXPECT_EQ(g.count("开始冒险吧!"), 0u) << "the 1 tapped during the wait counted";
    EXPECT_EQ(g.save_file(), "x0an");
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
}

// --- the keyboard choice ---

TEST_F(PtyGame, KeyboardOptionForcesTheMode) {
    struct Case {
        Terminal terminal;
        const char* option;
        int pushes;
        bool asks;
    };
    const Case cases[] = {
        {Terminal::kitty, "--keyboard=auto", 1, true},
        {Terminal::kitty, "--keyboard=legacy", 0, false},
        {Terminal::legacy, "--keyboard=kitty", 1, false},
        {Terminal::legacy, "--keyboard=auto", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Game& g = log_in(c.terminal, {c.option});
        // The game still plays: key 0 saves.
        g.press('0');
        ASSERT_TRUE(g.wait_for_text(saved_message));
        g.release('0');
        EXPECT_EQ(g.pushes(), c.pushes);
        EXPECT_EQ(g.count("\x1b[?u") > 0, c.asks);
        ctrl_c(g);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), 130);
        EXPECT_TRUE(g.terminal_given_back());
    }
}

TEST_F(PtyGame, SilentTerminalIsPlayedAsLegacyAfterAShortWait) {
    Game& g = log_in(Terminal::silent);
    EXPECT_EQ(g.pushes(), 0);
    g.press('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.release('0');
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_TRUE(g.terminal_given_back());
}

TEST_F(PtyGame, UnknownOptionValuesAreRefused) {
    for (const char* arg : {"--keyboard=fast", "--encoding=latin1", "--keyboard"}) {
        SCOPED_TRACE(arg);
        Game& g = start(Terminal::kitty, {arg});
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), 64);
        EXPECT_NE(g.errors().find("(try yanqing --help)"), std::string::npos) << g.errors();
    }
}

TEST_F(PtyGame, HelpNamesTheKeyboardAndEncodingChoices) {
    Game& g = start(Terminal::kitty, {"--help"});
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 0);
    for (const char* text : {"--keyboard=auto|kitty|legacy", "--encoding=auto|utf-8|gbk",
                             "enable_kitty_keyboard", "tmux"})
        EXPECT_NE(g.output().find(text), std::string::npos) << text;
}

TEST_F(PtyGame, GbkEncodingPassesTheGameBytesThrough) {
    Game& g = start(Terminal::legacy, {"--encoding=gbk"});
    ASSERT_TRUE(g.wait_for_output("\xc0\xeb\xcf\xdf\xb5\xc7\xc2\xbc")); // 离线登录 in GBK
    EXPECT_EQ(g.output().find("离线登录"), std::string::npos);
    ctrl_c(g); // at the login: the terminal's own interrupt
    ASSERT_TRUE(g.wait_for_exit());
}

// --- every way out ---

TEST_F(PtyGame, RefusedSaveCodeStaysOnTheNormalScreen) {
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
        Game& g = start(Terminal::kitty);
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        g.type_line(c.code);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), c.status);
        // The message is written again on the player's own screen, where
        // it stays; the login and the typed code are gone with the game's.
        EXPECT_FALSE(g.alternate_screen());
        EXPECT_TRUE(g.shows(c.message));
        EXPECT_EQ(g.colour_of(c.message), palette_index(12));
        EXPECT_FALSE(g.shows(login_prompt));
        EXPECT_FALSE(g.shows(c.code));
        EXPECT_EQ(g.count("\x1b[?1049h"), 1u);
        EXPECT_EQ(g.count("\x1b[?u"), 0u) << "no question left for the shell to answer";
        EXPECT_TRUE(g.terminal_given_back());
    }
}

// A new player who types anything but a code is told, in the language of
// the locale, how to begin: one line under the game's own message, on the
// screen the shell gets back, once the game's screen is gone.
TEST_F(PtyGame, RefusedCodeTellsHowToBeginInThePlayersLanguage) {
    struct Case {
        const char* locale;
        const char* typed;
        int status;
        const char* message;
        const char* hint; // nullptr: none
    };
    const Case cases[] = {
        {"LC_ALL=zh_CN.UTF-8", "hello", 1, "读入存档码错误,代码:0x01",
         "要开始新游戏,请重新运行游戏并在登录画面输入 x0an。帮助:yanqing --help"},
        {"LC_ALL=C.UTF-8", "x0zn", 2, "读入存档码错误,代码:0x02",
         "For a new game, run it again and type x0an at the login. Help: yanqing --help"},
        {"LANG=en_GB.UTF-8", "x0an", 130, nullptr, nullptr}, // no refusal, no hint
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        Options o;
        o.terminal = Terminal::legacy;
        o.stderr_on_terminal = true;
        o.environment = {c.locale};
        if (std::string_view(c.locale).starts_with("LANG")) o.environment.push_back("LC_ALL=");
        game_ = std::make_unique<Game>(o);
        Game& g = *game_;
        ASSERT_TRUE(g.wait_for_text(login_prompt));
        g.type_line(c.typed);
        if (c.message == nullptr) {
            ASSERT_TRUE(g.wait_for_text(home_last_line));
            ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
            ctrl_c(g);
        }
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), c.status);
        if (c.message == nullptr) {
            EXPECT_FALSE(g.shows("yanqing --help")) << g.screen_text();
            continue;
        }
        ASSERT_NE(g.line_of(c.message), -1) << g.screen_text();
        EXPECT_EQ(g.line_of(c.hint), g.line_of(c.message) + 1) << g.screen_text();
        EXPECT_FALSE(g.shows(login_prompt)) << "the login screen went with the game's";
        // The game's screen was gone before the line came.
        EXPECT_LT(g.output().find("\x1b[?1049l"), g.output().find(c.hint));
    }
}

TEST_F(PtyGame, WaysOutOfTheHomeScreenGiveTheTerminalBack) {
    struct Case {
        const char* name;
        Terminal terminal;
        int sig_sent; // 0: Ctrl+C typed
        int status;   // the exit status, or -1
        int died_by;  // the signal it died by, or 0
    };
    const Case cases[] = {
        {"Ctrl+C, kitty", Terminal::kitty, 0, 130, 0},
        {"Ctrl+C, legacy", Terminal::legacy, 0, 130, 0},
        {"SIGINT", Terminal::kitty, SIGINT, -1, SIGINT},
        {"SIGTERM", Terminal::kitty, SIGTERM, -1, SIGTERM},
        {"SIGHUP", Terminal::kitty, SIGHUP, -1, SIGHUP},
        {"SIGTERM, legacy", Terminal::legacy, SIGTERM, -1, SIGTERM},
        {"SIGSEGV", Terminal::kitty, SIGSEGV, -1, SIGSEGV},
        {"SIGABRT", Terminal::kitty, SIGABRT, -1, SIGABRT},
        {"SIGBUS", Terminal::kitty, SIGBUS, -1, SIGBUS},
        {"SIGFPE", Terminal::kitty, SIGFPE, -1, SIGFPE},
        {"SIGSEGV, legacy", Terminal::legacy, SIGSEGV, -1, SIGSEGV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game& g = log_in(c.terminal);
        if (c.sig_sent == 0)
            ctrl_c(g);
        else
            g.signal(c.sig_sent);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), c.status);
        EXPECT_EQ(g.exit_signal(), c.died_by);
        EXPECT_TRUE(g.terminal_given_back());
        EXPECT_FALSE(g.shows("离线登录")) << "the player's screen as it was";
    }
}

TEST_F(PtyGame, CtrlCAtTheLoginIsTheTerminalsInterrupt) {
    Game& g = start(Terminal::kitty);
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.send("x0");
    g.send("\x03");
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_signal(), SIGINT);
    EXPECT_TRUE(g.terminal_given_back());
}

TEST_F(PtyGame, CtrlCInATypedLineThrowsNothingAwayThatTheGameSent) {
    // A terminal discards the output it has not shown yet when its
    // interrupt key is typed, unless told not to: what the game sent just
    // before (the cursor shown for the typing) would be lost, and the
    // terminal given back with it hidden.
    Game& g = start(Terminal::kitty);
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    termios typing = g.settings_now();
    EXPECT_NE(typing.c_lflag & NOFLSH, 0u);
    const termios& found = g.settings_at_start();
    EXPECT_EQ(typing.c_lflag & ~tcflag_t{NOFLSH}, found.c_lflag & ~tcflag_t{NOFLSH})
        << "otherwise the player's own line settings";
    EXPECT_EQ(typing.c_iflag, found.c_iflag);
    g.send("\x03");
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_TRUE(g.terminal_given_back());
}

TEST_F(PtyGame, EndOfPipedKeysEndsTheGameWithStatusZero) {
    // The keys come from a file: the code, then key 0, then nothing.
    Game& g = start_piped("x0an\n0");
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 0);
    EXPECT_EQ(g.save_file(), "x0an");
    EXPECT_TRUE(g.terminal_given_back());
}

TEST_F(PtyGame, StopAndContinueGiveTheTerminalBackAndTakeItAgain) {
    Game& g = log_in(Terminal::kitty);
    g.signal(SIGTSTP);
    ASSERT_TRUE(g.wait_for_stop());
    // While stopped the shell has its terminal as it was.
    ASSERT_TRUE(g.wait_for([&] { return !g.alternate_screen(); }, "the normal screen"));
    EXPECT_TRUE(g.terminal_given_back());
    EXPECT_FALSE(g.shows(home_last_line)) << "the player's screen as it was";

    g.signal(SIGCONT);
    ASSERT_TRUE(g.wait_for_continue());
    ASSERT_TRUE(g.wait_for(
        [&] { return g.alternate_screen() && g.flags() == 11 && g.shows(home_last_line); },
        "the game's screen drawn again"));
    EXPECT_FALSE(g.cursor_visible());
    EXPECT_EQ(g.pushes(), 2);
    EXPECT_EQ(g.pops(), 1);
    EXPECT_EQ(g.settings_now().c_lflag & ICANON, 0u) << "keys are read one by one again";

    // The same key wait goes on and keys still count.
    g.press('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.release('0');
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_TRUE(g.terminal_given_back());
}

} // namespace
} // namespace yq::pty
