// Level 4, the closing walls, played as a player would on the scripted
// console.
#include "levels/levels.hpp"
#include "state/save.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

void play_on(ScriptBackend& run) {
    test::play_on(run, case4);
}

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
const char* const kill_ending = "你开始和发表离谱言论的榆叔争论,但他坚持不听";

const char* const television = "你发现了一台电视,按E键和电视交互";
const char* const clue = "电视里正在播放一段知名哲学家榆叔的名言:一加一等于三";
const char* const achievement = "恭喜解锁成就:[数学天才!]";
const char* const halted = "慢慢靠近的墙壁似乎停下了......";
const char* const phone_out = "听了榆叔的离谱发言,你十分生气,1+1=2才对!你掏出手机打算投诉";
const char* const figure_up = "你掏出手机,却发现电视里的榆叔凭空出现了!";

struct Path {
    const char* name;
    int difficulty;
    int progress;
    std::string script; // ends with the key wait of the ending
    const char* ending;
    int progress_after;
    bool saved; // a first win, or the achievement earned on the way
};

class Level4Path : public GameTest, public ::testing::WithParamInterface<Path> {};

TEST_P(Level4Path, EndsAsThePlayerWouldExpect) {
    const Path& p = GetParam();
    c[1] = p.difficulty;
    c[2] = 1;
    cs[1] = p.progress;
    keys(con, p.script);
    case4(&con); // every key wait of the path has its step: no ScriptEnd
    EXPECT_EQ(con.steps_left(), 0u);
    const Frame& end = con.frames().back();
    EXPECT_EQ(end.lines().at(0), p.ending);
    // A win waits for a key with no prompt line.
    if (p.ending != spiked_ending) {
        EXPECT_FALSE(end.contains("按任意键"));
    }
    EXPECT_EQ(cs[1], p.progress_after);
    if (p.saved)
        EXPECT_EQ(save_file().value_or("none"), out(coin, p.progress_after, ac[0], cs[0]));
    else
        EXPECT_FALSE(save_file().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Level4Path,
    ::testing::Values(
        // The spikes come one row a turn from each side: six turns in simple
        // mode, five in normal mode, and the next turn ends it.
        Path{"OnlyAInSimpleMode", 1, 3, "AAAAAAA.", spiked_ending, 3, false},
        Path{"OnlyAInNormalMode", 2, 3, "AAAAAA.", spiked_ending, 3, false},
        Path{"WalkingTowardTheSpikes", 1, 3, "SSSS.", spiked_ending, 3, false},
        Path{"OneOneThreeThenTheDoor", 1, 3, "113AAAAAAAA.", door_ending, 4, true},
        Path{"OneOneThreeTogetherWithMoves", 1, 3, "[1A][1A][3A]AAAAA.", door_ending, 4, true},
        Path{"DoorReplayedChangesNothing", 1, 4, "113AAAAAAAA.", door_ending, 4, false},
        Path{"DigitsDoNothingInNormalMode", 2, 3, "113AAA.", spiked_ending, 3, false},
        Path{"FigureStruckDownWithKHeld", 2, 3, "DDE2[AK].", kill_ending, 4, true},
        Path{"FigureStruckDownOnTheNextTurn", 2, 3, "DDE2AK.", kill_ending, 4, true},
        Path{"KOffTheFigureDoesNothing", 2, 3, "DDE2K..", spiked_ending, 3, true}),
    [](const auto& test) { return std::string(test.param.name); });

using Level4 = GameTest;

TEST_F(Level4, AWinIsSavedBeforeItsLastKeyWait) {
    // The player leaves at the key wait after the door's text: the win stays.
    c[1] = 1;
    c[2] = 1;
    cs[1] = 3;
    keys(con, "113AAAAAAAA");
    play(case4);
    EXPECT_EQ(con.frames().back().lines().at(0), door_ending);
    EXPECT_EQ(cs[1], 4);
    EXPECT_EQ(save_file().value_or("none"), out(coin, 4, ac[0], cs[0]));
}

TEST_F(Level4, IntroTellsTheStepsOfEachDifficulty) {
    struct Case {
        int difficulty;
        int progress;
        const char* steps; // empty: no intro
    };
    const Case cases[] = {{1, 3, "作为数学天才的你一下子就计算出你还有走6步的时间逃离这里"},
                          {2, 3, "作为数学天才的你一下子就计算出你还有走5步的时间逃离这里"},
                          {2, 4, ""}};
    for (const auto& k : cases) {
        ScriptBackend run;
        c[1] = k.difficulty;
        cs[1] = k.progress;
        run.tap();
        play_on(run);
        auto lines = run.frames().at(0).lines();
        if (*k.steps == '\0') {
            EXPECT_EQ(lines.size(), 17u); // a turn: status line, 15 rows, end
            continue;
        }
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "你发现自己居然回到了自己的房间里");
        EXPECT_EQ(lines[1], "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来");
        EXPECT_EQ(lines[2], k.steps);
        EXPECT_EQ(lines[3], "请动动你聪明的脑袋,尽快离开这里吧!");
        EXPECT_EQ(lines[4], "");
        EXPECT_EQ(lines[5], "按任意键继续游戏");
    }
    set_console(&con);
}

TEST_F(Level4, SpikesCloseInOverEverythingAndEndTheWalkWithoutAWait) {
    c[1] = 1;
    c[2] = 1;
    keys(con, "AAAAAAA.");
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
        {1, "113", 2, true},
        // 3 before two 1s does nothing; a further 3 halts.
        {1, "311", 5, false},
        {1, "3113", 3, true},
        {1, "1.1.3", 4, true},
        // 1 and 3 together count 1 first, then 3.
        {1, "1[13]", 1, true},
        {2, "113", 6, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        ScriptBackend run;
        c[1] = k.difficulty;
        c[2] = 1;
        keys(run, k.script + "..");
        play_on(run);
        const Frame& last = run.frames().back();
        EXPECT_EQ(top_spikes(last), k.top);
        EXPECT_EQ(bottom_spikes(last), 14 - k.top);
        EXPECT_EQ(last.lines().at(0), k.halted ? halted : "");
        if (k.halted) {
            EXPECT_EQ(last.attribute_of(halted), bright_green);
        }
    }
    set_console(&con);
}

TEST_F(Level4, HaltedSpikesLetThePlayerWalkButStillHurt) {
    c[1] = 1;
    c[2] = 1;
    // Halted at rows 2 and 12: the player walks up to row 3 under the halt
    // line, and the next step, into the spike row, still ends the walk.
    keys(con, "113WWWWW.");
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
    c[1] = 1;
    c[2] = 1;
    cs[1] = 3;
    // On the television at (7,11), E, then stay until the spikes meet.
    keys(con, "DDE....."); // seven turns, then the ending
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
    keys(con, "DDE.");
    play(case4);
    const Frame& later = con.frames().back();
    EXPECT_EQ(later.lines().at(0), clue);
    EXPECT_FALSE(later.contains(achievement));
}

TEST_F(Level4, TheAchievementIsSavedTheMomentItIsEarned) {
    c[1] = 2;
    c[2] = 1;
    cs[1] = 3;
    coin = 120;
    // The player closes the window at the key wait of the turn that shows it.
    keys(con, "DDE");
    play(case4);
    const Frame& shown = con.frames().back();
    EXPECT_EQ(shown.lines().at(1), achievement);
    EXPECT_EQ(save_file().value_or("none"), out(120, 3, 1, 0));
    // Silently: the clue, the achievement and the room, nothing more.
    EXPECT_EQ(glyph(shown, 7, 11), "我");
    EXPECT_FALSE(shown.contains("userdata"));
}

TEST_F(Level4, AnAchievementAlreadyHeldWritesNothing) {
    c[1] = 1;
    c[2] = 1;
    cs[1] = 3;
    ac[0] = 1;
    keys(con, "DDE.....");
    case4(&con);
    EXPECT_EQ(con.frames().back().lines().at(0), spiked_ending);
    EXPECT_FALSE(save_file().has_value());
}

TEST_F(Level4, EOffTheTelevisionCountsOnceItHasBeenSeen) {
    c[1] = 1;
    c[2] = 1;
    keys(con, "EDDAE.");
    play(case4);
    const auto& frames = con.frames();
    EXPECT_EQ(frames[1].lines().at(0), ""); // E before seeing it: nothing
    EXPECT_EQ(frames[3].lines().at(0), television);
    EXPECT_EQ(frames[4].lines().at(0), television); // stepped off
    EXPECT_EQ(frames[5].lines().at(0), clue);       // E from (7,10)
}

TEST_F(Level4, TheFigureOfNormalMode) {
    c[1] = 2;
    c[2] = 1;
    keys(con, "DDE2A");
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
    const Case cases[] = {{2, "2"}, {2, "DD2"}, {1, "DDE2"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        ScriptBackend run;
        c[1] = k.difficulty;
        c[2] = 1;
        keys(run, k.script);
        play_on(run);
        const Frame& last = run.frames().back();
        EXPECT_NE(glyph(last, 7, 10), "机");
        EXPECT_FALSE(last.contains(phone_out));
    }
    set_console(&con);
}

TEST_F(Level4, SideWallsAreNeverEntered) {
    struct Case {
        std::string script;
        int row, col;
    };
    const Case cases[] = {{"WAAAAAAAAA", 6, 1}, {"WDDDDD", 6, 13}, {"[WS]", 7, 9}, {"[AD]", 7, 9}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.script);
        ScriptBackend run;
        c[1] = 1;
        c[2] = 1;
        keys(run, "113" + k.script); // the spikes halted first
        play_on(run);
        const Frame& last = run.frames().back();
        EXPECT_EQ(glyph(last, k.row, k.col), "我");
    }
    set_console(&con);
}

} // namespace
} // namespace yq::test
