// The real game in a pseudo-terminal, inside its levels: keys held together
// in level 1 under the kitty keyboard protocol and in a legacy terminal, and
// level 3's password typed as a line in the middle of key mode.
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "chord.hpp"
#include "harness.hpp"
#include "home_screen.hpp"
#include "white_terminal.hpp"

namespace yq::pty {
namespace {

constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
constexpr const char* level1_start_status = "尝试着使用W,A,S,D控制角色进入大门吧!";
constexpr const char* level3_status = "提示:你只有1次机会输入密码";
constexpr const char* candy_prompt = "按任意键继续游戏";
constexpr const char* stone_text_start = "你来到突然出现的石头前";
constexpr const char* monster_text_start = "你来到突然出现的怪物前";
constexpr const char* password_request = "请输入密码"; // ends both texts
constexpr const char* right_text_start = "你输完密码,石头上突然出现一条裂痕";
constexpr const char* right_prompt = "按任意键返回首页";
constexpr const char* wrong_text_start = "你输完密码,却只听见一阵刺耳的警报声:";
constexpr const char* lost_prompt = "过关失败,按任意键返回主页";

// Level 3, simple mode: from the start down onto the good candy, then from
// the candy's cell around the poisoned candy at (8,4) to (10,2), beside the
// stone at (10,1).
constexpr const char* to_the_candy = "SS";
constexpr const char* candy_to_beside_the_stone = "SDDSSDSDDSSAAAAS";
// Normal mode: to (1,3), where the pushes start counting; six pushes bump
// against the wall at (1,4), the seventh opens it and walks in; then round
// to (10,2), beside the monster at (10,1).
constexpr const char* to_the_push_cell = "DD";
constexpr const char* six_pushes = "DDDDDD";
constexpr const char* opened_wall_to_beside_the_monster = "DDDSSAAAASSSDSSSAAS";

class PtyLevel : public ::testing::Test {
  protected:
    // The game at its login prompt, started by a shell or directly.
    Game& start(Terminal terminal, std::vector<std::string> launcher = {}) {
        Options o;
        o.terminal = terminal;
        o.launcher = std::move(launcher);
        return start(std::move(o));
    }
    Game& start(Options o) {
        game_ = std::make_unique<Game>(std::move(o));
        Game& g = *game_;
        EXPECT_TRUE(g.wait_for_text(login_prompt));
        return g;
    }
    // Through the login with the given code, up to the home screen.
    Game& log_in(Terminal terminal, const char* code, std::vector<std::string> launcher = {}) {
        Options o;
        o.terminal = terminal;
        o.launcher = std::move(launcher);
        return log_in(std::move(o), code);
    }
    Game& log_in(Options o, const char* code) {
        Game& g = start(std::move(o));
        g.type_line(code);
        EXPECT_TRUE(g.wait_for_text(home_last_line));
        EXPECT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
        return g;
    }

    static ::testing::AssertionResult keys(Game& g, std::string_view ks) {
        for (char k : ks) {
            auto drawn = g.hold_until_drawn(k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k);
            if (!drawn) return drawn << "at key " << k << " of " << ks;
        }
        return ::testing::AssertionSuccess();
    }

    // The control panel from the home screen: Ctrl+E, the given keys, B.
    static void control_panel(Game& g, std::string_view ks) {
        ASSERT_TRUE(g.chord_until_drawn('e'));
        ASSERT_TRUE(g.wait_for_text("控制台(第1页)"));
        ASSERT_TRUE(keys(g, ks));
        ASSERT_TRUE(g.hold_until_drawn('b'));
        ASSERT_TRUE(g.wait_for_text(home_last_line));
    }

    // From the home screen through the level list (key 1) and the launch
    // screen (its digit key, three seconds) to the level's first turn.
    static void launch(Game& g, int level_key, const char* title, const char* difficulty,
                       const char* status) {
        ASSERT_TRUE(g.hold_until_drawn('1'));
        ASSERT_TRUE(g.wait_for_text("开始冒险吧!"));
        ASSERT_TRUE(g.hold_until_drawn(level_key));
        ASSERT_TRUE(g.wait_for_text("游戏将在3秒后开始"));
        EXPECT_TRUE(g.shows(title));
        EXPECT_TRUE(g.shows(std::string("当前难度:") + difficulty));
        ASSERT_TRUE(g.wait_for(
            [&] {
                return g.shows(status) && player(g) == Cell{1, 1};
            },
            "the level's first turn"));
    }

    static Cell player(const Game& g) { return player_on(g); }
    static std::string glyph_at(const Game& g, Cell at) {
        return g.cell(2 + at.first, 2 * at.second);
    }

    static bool line_mode(const Game& g) {
        tcflag_t l = g.settings_now().c_lflag;
        return (l & ICANON) != 0 && (l & ECHO) != 0;
    }
    static bool key_mode(const Game& g) {
        return (g.settings_now().c_lflag & (ICANON | ECHO)) == 0;
    }

    // At the password prompt: the keyboard flags popped, the cursor shown,
    // the terminal reading a line with echo.
    static void expect_line_input(Game& g) {
        // The settings change last, after the flags and the cursor.
        ASSERT_TRUE(g.wait_for([&] { return line_mode(g); }, "line mode with echo"));
        ASSERT_TRUE(g.wait_for([&] { return g.flags() == 0 && g.cursor_visible(); },
                               "the flags popped and the cursor shown"));
        EXPECT_EQ(g.pushes(), g.pops()) << "every push popped for the line";
        EXPECT_TRUE(g.alternate_screen());
        EXPECT_TRUE(g.shows(password_request));
    }

    // Level 3 in simple mode, from its first turn: onto the good candy,
    // which puts the stone at (10,1), then to the stone, whose text begins.
    static void walk_to_the_stone(Game& g) {
        ASSERT_TRUE(keys(g, to_the_candy));
        ASSERT_TRUE(g.wait_for_text(candy_prompt));
        ASSERT_TRUE(g.hold_until_drawn('x'));
        ASSERT_TRUE(g.wait_for([&] { return player(g) == Cell{3, 1}; }, "the candy eaten"));
        EXPECT_EQ(glyph_at(g, {10, 1}), "石");
        EXPECT_EQ(glyph_at(g, {8, 4}), "糖");
        EXPECT_EQ(g.colour_of("糖"), palette_index(4)) << "the second candy is poisoned";

        ASSERT_TRUE(keys(g, candy_to_beside_the_stone));
        ASSERT_EQ(player(g), (Cell{10, 2}));
        ASSERT_TRUE(g.hold_until_drawn('a'));
        ASSERT_TRUE(g.wait_for_text(stone_text_start));
    }

    static void end_with_ctrl_c(Game& g) {
        g.press(ctrl);
        g.press('c');
        g.release('c');
        g.release(ctrl);
        ASSERT_TRUE(g.wait_for_exit());
        EXPECT_EQ(g.exit_status(), 130);
        EXPECT_TRUE(g.terminal_given_back());
    }

    std::unique_ptr<Game> game_;
};

// --- level 1: D and A held together ---

// D held, then A pressed as well and repeating, as a player's fingers do
// it. Under the protocol the game knows both are down and the player stays
// where D took it. A legacy terminal sends one byte per press and repeats
// only the last key, so each turn sees one key: the player follows A.
// Two bytes that arrive together still count as held together there.
class PtyHeldKeys : public PtyLevel, public ::testing::WithParamInterface<Terminal> {};

TEST_P(PtyHeldKeys, DAndAInLevelOne) {
    const bool kitty = GetParam() == Terminal::kitty;
    Game& g = log_in(GetParam(), "xaan");
    ASSERT_NO_FATAL_FAILURE(launch(g, '4', "第一关:初探矩阵", "普通模式", level1_start_status));

    struct Step {
        const char* what;
        void (*send)(Game&);
        Cell kitty, legacy;
    };
    const Step steps[] = {
        {"D and A pressed at one instant on (1,1)",
         [](Game& game) {
             game.press_together({'d', 'a'});
         },
         {1, 1},
         {1, 1}},
        {"both let go, D tapped",
         [](Game& game) {
             game.release('a');
             game.release('d');
             game.press('d');
         },
         {1, 2},
         {1, 2}},
        {"D let go and tapped again",
         [](Game& game) {
             game.release('d');
             game.press('d');
         },
         {1, 3},
         {1, 3}},
        {"D let go and pressed to hold",
         [](Game& game) {
             game.release('d');
             game.press('d');
         },
         {1, 4},
         {1, 4}},
        {"A pressed with D down", [](Game& game) { game.press('a'); }, {1, 4}, {1, 3}},
        {"A repeats", [](Game& game) { game.repeat('a'); }, {1, 4}, {1, 2}},
        {"A repeats again", [](Game& game) { game.repeat('a'); }, {1, 4}, {1, 1}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        std::size_t mark = g.output().size();
        s.send(g);
        ASSERT_TRUE(g.wait_for_frame(mark));
        EXPECT_EQ(player(g), kitty ? s.kitty : s.legacy);
        EXPECT_TRUE(g.shows(level1_start_status));
    }
    g.release('a');
    g.release('d');
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyHeldKeys,
                         ::testing::Values(Terminal::kitty, Terminal::legacy),
                         [](const auto& test) {
                             return test.param == Terminal::kitty ? "Kitty" : "Legacy";
                         });

// --- level 1: keys a hand presses together ---

// Under the protocol each key is tapped for an instant, let go before the
// turn's polls run; a legacy terminal sends a byte a press.
class PtyChord : public PtyLevel, public ::testing::WithParamInterface<Terminal> {};

TEST_P(PtyChord, KeysPressedUpTo30MsApartCountTogether) {
    Options o;
    o.terminal = GetParam();
    o.args = {chord_play};
    game_ = std::make_unique<Game>(o);
    Game& g = *game_;
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    g.type_line("xaan");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_NO_FATAL_FAILURE(launch(g, '4', "第一关:初探矩阵", "普通模式", level1_start_status));
    ChordHand hand;
    if (GetParam() == Terminal::kitty)
        hand.strike = [](Game& game, char k) { game.tap_at_once(k); };
    else
        hand.strike = [](Game& game, char k) { game.press(k); };
    hand.step = [](Game& game, char k) { return game.hold_until_drawn(k); };
    ASSERT_NO_FATAL_FAILURE(expect_presses_count_as_a_hand_means(g, hand));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyChord, ::testing::Values(Terminal::kitty, Terminal::legacy),
                         [](const auto& test) {
                             return test.param == Terminal::kitty ? "Kitty" : "Legacy";
                         });

// --- level 3: the password typed as a line ---

TEST_F(PtyLevel, PasswordIsALineReadWithTheProtocolPoppedAndPushedAgain) {
    Game& g = log_in(Terminal::kitty, "xban");
    // Simple mode; stories hidden.
    ASSERT_NO_FATAL_FAILURE(control_panel(g, "1D1"));
    ASSERT_NO_FATAL_FAILURE(launch(g, '6', "第三关:我的密码!", "简单模式", level3_status));
    ASSERT_NO_FATAL_FAILURE(walk_to_the_stone(g));
    // A digit pressed while the text types is a key, not part of the answer.
    ASSERT_FALSE(g.shows(password_request)) << "the text is still typing";
    g.press('9');
    g.release('9');

    ASSERT_NO_FATAL_FAILURE(expect_line_input(g));
    // The game's own questions to the terminal are all answered by now: a
    // late answer read into the line would spoil it.
    g.type_line("137");
    ASSERT_TRUE(g.wait_for_text(right_text_start));
    EXPECT_EQ(g.flags(), 11) << "pushed again after the line";
    EXPECT_EQ(g.pushes(), g.pops() + 1);
    EXPECT_TRUE(key_mode(g)) << "keys are read one by one again";
    EXPECT_FALSE(g.cursor_visible());
    ASSERT_TRUE(g.wait_for_text(right_prompt));

    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_EQ(g.save_file(), "xcan");
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// Normal mode in a legacy terminal: the pushes open the wall, the monster
// swallows the player, and a wrong number loses. A digit typed during the
// text would make the answer right, were it kept.
TEST_F(PtyLevel, WrongPasswordInALegacyTerminalLosesAndDropsKeysTypedBefore) {
    Game& g = log_in(Terminal::legacy, "xban");
    ASSERT_NO_FATAL_FAILURE(control_panel(g, "D1")); // stories hidden
    ASSERT_NO_FATAL_FAILURE(launch(g, '6', "第三关:我的密码!", "普通模式", level3_status));

    ASSERT_TRUE(keys(g, to_the_push_cell));
    ASSERT_TRUE(keys(g, six_pushes));
    EXPECT_EQ(player(g), (Cell{1, 3}));
    EXPECT_EQ(glyph_at(g, {10, 1}), "");
    ASSERT_TRUE(g.hold_until_drawn('d'));
    EXPECT_EQ(player(g), (Cell{1, 4}));
    EXPECT_EQ(glyph_at(g, {10, 1}), "怪");
    ASSERT_TRUE(keys(g, opened_wall_to_beside_the_monster));
    ASSERT_EQ(player(g), (Cell{10, 2}));
    ASSERT_TRUE(g.hold_until_drawn('a'));
    ASSERT_TRUE(g.wait_for_text(monster_text_start));

    ASSERT_FALSE(g.shows(password_request)) << "the text is still typing";
    g.send("1");
    ASSERT_NO_FATAL_FAILURE(expect_line_input(g));
    EXPECT_EQ(g.pushes(), 0);
    g.type_line("37");
    ASSERT_TRUE(g.wait_for_text(wrong_text_start));
    EXPECT_TRUE(key_mode(g));
    EXPECT_FALSE(g.cursor_visible());
    ASSERT_TRUE(g.wait_for_text(lost_prompt));
    EXPECT_FALSE(g.shows(right_text_start));

    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_EQ(g.save_file(), std::nullopt) << "a loss writes nothing";
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// Letters at the prompt are a wrong answer; the next visit of the level in
// the same run asks again and can be passed.
TEST_F(PtyLevel, LettersAtThePromptLoseOnceAndTheNextVisitWaitsForANewAnswer) {
    Game& g = log_in(Terminal::legacy, "xban");
    ASSERT_NO_FATAL_FAILURE(control_panel(g, "1D1")); // simple mode, stories hidden
    ASSERT_NO_FATAL_FAILURE(launch(g, '6', "第三关:我的密码!", "简单模式", level3_status));
    ASSERT_NO_FATAL_FAILURE(walk_to_the_stone(g));
    ASSERT_NO_FATAL_FAILURE(expect_line_input(g));
    g.type_line("abc");
    ASSERT_TRUE(g.wait_for_text(wrong_text_start));
    ASSERT_TRUE(g.wait_for_text(lost_prompt));
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_EQ(g.save_file(), std::nullopt);

    ASSERT_NO_FATAL_FAILURE(launch(g, '6', "第三关:我的密码!", "简单模式", level3_status));
    ASSERT_NO_FATAL_FAILURE(walk_to_the_stone(g));
    // A byte typed during the text is dropped with the rest of the keys.
    ASSERT_FALSE(g.shows(password_request)) << "the text is still typing";
    g.send("9");
    // The prompt asks the terminal for a line instead of answering at once.
    ASSERT_NO_FATAL_FAILURE(expect_line_input(g));
    EXPECT_FALSE(g.shows(wrong_text_start));
    g.type_line("713");
    ASSERT_TRUE(g.wait_for_text(right_text_start));
    EXPECT_TRUE(key_mode(g));
    ASSERT_TRUE(g.wait_for_text(right_prompt));
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_EQ(g.save_file(), "xcan");
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// In a terminal whose own colours are black on white, the password's prompt
// and the digits the terminal echoes stand on black like the rest.
class PtyLevelOnWhite : public PtyLevel, public ::testing::WithParamInterface<WhiteTerminal> {};

TEST_P(PtyLevelOnWhite, PasswordPromptAndItsEchoStandOnBlack) {
    Game& g = log_in(white_terminal(GetParam()), "xban");
    ASSERT_NO_FATAL_FAILURE(control_panel(g, "1D1")); // simple mode, stories hidden
    ASSERT_NO_FATAL_FAILURE(launch(g, '6', "第三关:我的密码!", "简单模式", level3_status));
    EXPECT_TRUE(g.all_on_black()) << "level 3";
    ASSERT_NO_FATAL_FAILURE(walk_to_the_stone(g));
    ASSERT_NO_FATAL_FAILURE(expect_line_input(g));
    EXPECT_TRUE(g.all_on_black()) << "the prompt";
    g.send("13");
    ASSERT_TRUE(g.wait_for([&] { return g.cell(3, 0) == "1" && g.cell(3, 1) == "3"; },
                           "the answer half typed"));
    EXPECT_TRUE(g.all_on_black()) << "the echo";
    g.send("7\r");
    ASSERT_TRUE(g.wait_for_text(right_prompt));
    EXPECT_TRUE(g.all_on_black()) << "the text after it";
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
    EXPECT_TRUE(g.all_in_own_background());
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyLevelOnWhite,
                         ::testing::Values(xterm_white, screen_in_xterm),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the end of a run: nothing typed reaches the shell ---

// The game started by a shell that, once the game has ended (Ctrl+C ends
// it, not the shell), shows what is left to read on the terminal's input,
// as the shell's own command line would take it.
const std::vector<std::string> shell_that_reads_after = {
    "/bin/bash", "-c",
    "trap true INT; \"$@\"; stty -icanon min 0 time 5; printf 'left['; "
    "od -An -c | tr -d ' \\n'; printf ']end\\n'",
    "bash"};

enum class Where { login, password, key_wait, typewriter };

struct EndingInTheMiddle {
    const char* name;
    Where where;
    Terminal terminal;
};

class PtyNothingLeft : public PtyLevel, public ::testing::WithParamInterface<EndingInTheMiddle> {};

TEST_P(PtyNothingLeft, CtrlCLeavesNothingForTheShell) {
    const auto& c = GetParam();
    Game* game = nullptr;
    switch (c.where) {
    case Where::login: {
        // A save code half typed: it must not become the shell's command.
        Game& g = start(c.terminal, shell_that_reads_after);
        for (char k : std::string("x0a"))
            g.tap(k);
        ASSERT_TRUE(g.wait_for_text("x0a"));
        game = &g;
        break;
    }
    case Where::password: {
        Game& g = log_in(c.terminal, "xban", shell_that_reads_after);
        ASSERT_NO_FATAL_FAILURE(control_panel(g, "1D1")); // simple mode, stories hidden
        ASSERT_NO_FATAL_FAILURE(launch(g, '6', "第三关:我的密码!", "简单模式", level3_status));
        ASSERT_NO_FATAL_FAILURE(walk_to_the_stone(g));
        ASSERT_NO_FATAL_FAILURE(expect_line_input(g));
        g.tap('1');
        g.tap('3');
        ASSERT_TRUE(g.wait_for([&] { return g.cell(3, 0) == "1" && g.cell(3, 1) == "3"; },
                               "the answer half typed"));
        game = &g;
        break;
    }
    case Where::key_wait: {
        Game& g = log_in(c.terminal, "x0an", shell_that_reads_after);
        game = &g;
        break;
    }
    case Where::typewriter: {
        // Level 1's story, typing.
        Game& g = log_in(c.terminal, "x0an", shell_that_reads_after);
        ASSERT_TRUE(g.hold_until_drawn('1'));
        ASSERT_TRUE(g.hold_until_drawn('4'));
        ASSERT_TRUE(g.wait_for_text("你重重摔落"));
        game = &g;
        break;
    }
    }
    Game& g = *game;
    g.press(ctrl);
    g.press('c');
    g.release('c');
    g.release(ctrl);
    ASSERT_TRUE(g.wait_for_text("]end"));
    EXPECT_TRUE(g.shows("left[]end")) << g.screen_text();
}

const EndingInTheMiddle endings_in_the_middle[] = {
    {"LoginKitty", Where::login, Terminal::kitty},
    {"LoginLegacy", Where::login, Terminal::legacy},
    {"PasswordKitty", Where::password, Terminal::kitty},
    {"PasswordLegacy", Where::password, Terminal::legacy},
    {"KeyWaitKitty", Where::key_wait, Terminal::kitty},
    {"KeyWaitLegacy", Where::key_wait, Terminal::legacy},
    {"TypewriterKitty", Where::typewriter, Terminal::kitty},
    {"TypewriterLegacy", Where::typewriter, Terminal::legacy},
};

INSTANTIATE_TEST_SUITE_P(Endings, PtyNothingLeft, ::testing::ValuesIn(endings_in_the_middle),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace yq::pty
