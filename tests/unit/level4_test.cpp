// Level 4, the closing walls, played as a player would on the scripted
// console. Its intros, its first win and its fresh map are the rules of
// every level (levels_test.cpp).
#include "levels/levels.hpp"
#include "state/save.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

using level::Outcome;

// The 15 map rows are the last lines of a turn's screen (the status takes
// one line, or two with the achievement).
Frame::Cell at(const Frame& f, int row, int col) {
    int status_lines = static_cast<int>(f.lines().size()) - 16;
    return f.cell(status_lines + row, 2 * col);
}
std::string glyph(const Frame& f, int row, int col) {
    return at(f, row, col).glyph;
}
// The last spike row from the top, -1 when there is none.
int top_spikes(const Frame& f) {
    int row = -1;
    while (row + 1 < 15 && glyph(f, row + 1, 5) == "刺")
        ++row;
    return row;
}
int bottom_spikes(const Frame& f) {
    int row = 15;
    while (row - 1 >= 0 && glyph(f, row - 1, 5) == "刺")
        --row;
    return row;
}

const char* const spiked_ending = "你被尖刺扎成了刺猬,通关失败";
const char* const door_ending = "你赶紧抓住机会向大门跑去,你进入了一片黑暗中......";

const char* const television = "你发现了一台电视,按E键和电视交互";
const char* const clue = "电视里正在播放一段知名哲学家榆叔的名言:一加一等于三";
const char* const achievement = "恭喜解锁成就:[数学天才!]";
const char* const halted = "慢慢靠近的墙壁似乎停下了......";
const char* const phone_out = "听了榆叔的离谱发言,你十分生气,1+1=2才对!你掏出手机打算投诉";
const char* const figure_up = "你掏出手机,却发现电视里的榆叔凭空出现了!";

// The endings' screens. The spikes' text is printed at once, not typed.
const std::string spiked_screen = "你被尖刺扎成了刺猬,通关失败\n按任意键返回首页\n";
// A win waits for a key with no prompt line.
const std::string door_screen = typed(door_ending);
const std::string kill_screen =
    typed("你开始和发表离谱言论的榆叔争论,但他坚持不听 你气愤地输入了/kill指令 "
          "趁着榆叔倒下,尖刺都在为他悲伤,你趁机溜了出去, 进入了一片黑暗中......");

// Paths that end the level (played and checked by levels_test.cpp). The
// spikes come one row a turn from each side: six turns in simple mode,
// five in normal mode, and the next turn ends it.
const Ending endings[] = {
    {"OnlyAInSimpleMode", case4, simple, 3, "=AAAAAAA.", spiked_screen, Outcome::lost,
     bright_yellow},
    {"OnlyAInNormalMode", case4, normal, 3, "=AAAAAA.", spiked_screen, Outcome::lost,
     bright_yellow},
    {"WalkingTowardTheSpikes", case4, simple, 3, "=SSSS.", spiked_screen, Outcome::lost,
     bright_yellow},
    {"OneOneThreeThenTheDoor", case4, simple, 3, "=113AAAAAAAA.", door_screen, Outcome::won},
    {"OneOneThreeTogetherWithMoves", case4, simple, 3, "1A 1A 3A =AAAAA.", door_screen,
     Outcome::won},
    {"DoorReplayedChangesNothing", case4, simple, 4, "=113AAAAAAAA.", door_screen, Outcome::won},
    {"DigitsDoNothingInNormalMode", case4, normal, 3, "=113AAA.", spiked_screen, Outcome::lost,
     bright_yellow},
    {"FigureStruckDownWithKHeld", case4, normal, 3, "=DDE2 AK -", kill_screen, Outcome::won},
    {"FigureStruckDownOnTheNextTurn", case4, normal, 3, "=DDE2AK.", kill_screen, Outcome::won},
    // The clue on the way is saved for its achievement.
    {"KOffTheFigureDoesNothing", case4, normal, 3, "=DDE2K..", spiked_screen, Outcome::lost,
     bright_yellow, true},
};
INSTANTIATE_TEST_SUITE_P(Level4, LevelEnding, ::testing::ValuesIn(endings), RowName{});

using Level4 = LevelTest;

TEST_F(Level4, SpikesCloseInOverEverythingAndEndTheWalkWithoutAWait) {
    set_settings(simple);
    script(con, "=AAAAAAA.");
    case4(&con);
    const auto& frames = con.frames();
    // Seven turns, then the ending: the turn that meets the spikes has no
    // key wait of its own.
    ASSERT_EQ(frames.size(), 8u);
    const Frame& first = frames[0];
    EXPECT_EQ(first.lines().at(0), "");
    EXPECT_EQ(top_spikes(first), 0);
    EXPECT_EQ(bottom_spikes(first), 14);
    EXPECT_EQ(glyph(first, 7, 9), "我");
    EXPECT_EQ(at(first, 7, 1).attribute, bright_blue);
    EXPECT_EQ(glyph(first, 7, 11), "电");
    EXPECT_EQ(at(first, 7, 11).attribute, bright_green);
    EXPECT_EQ(glyph(first, 7, 0), "墙");
    EXPECT_EQ(at(first, 7, 0).attribute, bright_magenta);
    EXPECT_EQ(at(first, 0, 0).attribute, grey);

    const Frame& sixth = frames[6];
    EXPECT_EQ(glyph(sixth, 7, 3), "我");
    EXPECT_EQ(top_spikes(sixth), 6);
    EXPECT_EQ(bottom_spikes(sixth), 8);
    for (int col = 0; col < 15; ++col)
        EXPECT_EQ(at(sixth, 6, col).attribute, grey);

    const Frame& end = frames[7];
    auto lines = end.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], spiked_ending);
    EXPECT_EQ(lines[1], "按任意键返回首页");
    EXPECT_EQ(end.attribute_of(spiked_ending), bright_yellow);
    // Printed at once, not typed.
    EXPECT_EQ(con.now_us(), 0);
    EXPECT_EQ(con.attribute(), white);
}

TEST_F(Level4, TheHiddenSequenceHaltsTheSpikes) {
    struct Case {
        int difficulty;
        std::string script; // then two turns with no key
        int top;            // spike rows after them
        bool halted;
    };
    const Case cases[] = {
        {1, "=113", 2, true},
        // 3 before two 1s does nothing; a further 3 halts.
        {1, "=311", 5, false},
        {1, "=3113", 3, true},
        {1, "=1.1.3", 4, true},
        // 1 and 3 together count 1 first, then 3.
        {1, "1 13", 1, true},
        {2, "=113", 6, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        const Frame last =
            frames_of(case4, {.difficulty = k.difficulty, .stories = false}, k.script + " - -")
                .back();
        EXPECT_EQ(top_spikes(last), k.top);
        EXPECT_EQ(bottom_spikes(last), 14 - k.top);
        EXPECT_EQ(last.lines().at(0), k.halted ? halted : "");
        if (k.halted) {
            EXPECT_EQ(last.attribute_of(halted), bright_green);
        }
    }
}

TEST_F(Level4, HaltedSpikesLetThePlayerWalkButStillHurt) {
    set_settings(simple);
    // Halted at rows 2 and 12: the player walks up to row 3 under the halt
    // line, and the next step, into the spike row, still ends the walk.
    script(con, "=113WWWWW.");
    case4(&con);
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames[6].lines().at(0), halted);
    EXPECT_EQ(glyph(frames[6], 4, 9), "我");
    EXPECT_EQ(frames[7].lines().at(0), halted);
    EXPECT_EQ(glyph(frames[7], 3, 9), "我");
    EXPECT_EQ(top_spikes(frames[7]), 2);
    EXPECT_EQ(frames[8].lines().at(0), spiked_ending);
}

TEST_F(Level4, TheTelevisionUnlocksTheAchievementOncePerRun) {
    set_settings(simple);
    cs[1] = 3;
    // On the television at (7,11), E, then stay until the spikes meet.
    script(con, "=DDE....."); // seven turns, then the ending
    case4(&con);
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[1].lines().at(0), "");
    EXPECT_EQ(frames[2].lines().at(0), television);
    EXPECT_EQ(frames[2].attribute_of(television), bright_green);
    auto unlocked = frames[3].lines();
    EXPECT_EQ(unlocked.at(0), clue);
    EXPECT_EQ(unlocked.at(1), achievement);
    EXPECT_EQ(frames[3].attribute_of(achievement), bright_green);
    EXPECT_EQ(glyph(frames[3], 7, 11), "我"); // the map below both lines
    EXPECT_EQ(frames[4].lines().at(0), clue);
    EXPECT_FALSE(frames[4].contains(achievement));
    EXPECT_EQ(frames[7].lines().at(0), spiked_ending);
    // Lost to the spikes: the achievement stays, and is in the save file.
    EXPECT_EQ(ac[0], 1);
    EXPECT_EQ(cs[1], 3);
    EXPECT_EQ(save_file().value_or("none"), out(coin, 3, 1, 0));

    // A later visit shows only the clue.
    script(con, "=DDE.");
    play(case4);
    const Frame& later = con.frames().back();
    EXPECT_EQ(later.lines().at(0), clue);
    EXPECT_FALSE(later.contains(achievement));
}

TEST_F(Level4, TheAchievementIsSavedTheMomentItIsEarned) {
    set_settings(normal);
    cs[1] = 3;
    coin = 120;
    // The player closes the window at the key wait of the turn that shows it.
    script(con, "=DDE");
    play(case4);
    const Frame& shown = con.frames().back();
    EXPECT_EQ(shown.lines().at(1), achievement);
    EXPECT_EQ(save_file().value_or("none"), out(120, 3, 1, 0));
    // Silently: the clue, the achievement and the room, nothing more.
    EXPECT_EQ(glyph(shown, 7, 11), "我");
    EXPECT_FALSE(shown.contains("userdata"));
}

TEST_F(Level4, AnAchievementAlreadyHeldWritesNothing) {
    set_settings(simple);
    cs[1] = 3;
    ac[0] = 1;
    script(con, "=DDE.....");
    case4(&con);
    EXPECT_EQ(con.frames().back().lines().at(0), spiked_ending);
    EXPECT_FALSE(save_file().has_value());
}

TEST_F(Level4, EOffTheTelevisionCountsOnceItHasBeenSeen) {
    set_settings(simple);
    script(con, "=EDDAE.");
    play(case4);
    const auto& frames = con.frames();
    EXPECT_EQ(frames[1].lines().at(0), ""); // E before seeing it: nothing
    EXPECT_EQ(frames[3].lines().at(0), television);
    EXPECT_EQ(frames[4].lines().at(0), television); // stepped off
    EXPECT_EQ(frames[5].lines().at(0), clue);       // E from (7,10)
}

TEST_F(Level4, TheFigureOfNormalMode) {
    set_settings(normal);
    script(con, "=DDE2A");
    play(case4);
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[3].lines().at(0), clue);
    EXPECT_EQ(frames[4].lines().at(0), phone_out);
    EXPECT_EQ(frames[4].attribute_of(phone_out), bright_green);
    EXPECT_EQ(glyph(frames[4], 7, 10), "机");
    EXPECT_EQ(at(frames[4], 7, 10).attribute, green);
    EXPECT_EQ(frames[5].lines().at(0), figure_up); // standing on it
    EXPECT_EQ(glyph(frames[5], 7, 10), "我");
}

TEST_F(Level4, TwoBeforeTheTelevisionIsUsedDoesNothing) {
    struct Case {
        int difficulty;
        std::string script;
    };
    const Case cases[] = {{2, "2"}, {2, "=DD2"}, {1, "=DDE2"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        const Frame last =
            frames_of(case4, {.difficulty = k.difficulty, .stories = false}, k.script).back();
        EXPECT_NE(glyph(last, 7, 10), "机");
        EXPECT_FALSE(last.contains(phone_out));
    }
}

TEST_F(Level4, SideWallsAreNeverEntered) {
    struct Case {
        std::string script;
        int row, col;
    };
    const Case cases[] = {{"=WAAAAAAAAA", 6, 1}, {"=WDDDDD", 6, 13}, {"WS", 7, 9}, {"AD", 7, 9}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        // The spikes halted first.
        const Frame last = frames_of(case4, simple, "=113 " + k.script).back();
        EXPECT_EQ(glyph(last, k.row, k.col), "我");
    }
}

} // namespace
} // namespace yq::test
