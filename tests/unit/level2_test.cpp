// Level 2, "千万别手欠!", played as a player would: each path a key script.
#include <optional>
#include <vector>

#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "state/save.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

using level::Pos;

std::vector<Pos> cells_showing(const Frame& f, std::string_view glyph) {
    return test::cells_showing(f, glyph, 12, 12);
}

const char* const rule1 = "任务1:不要向左走!";
const char* const rule2 = "任务2:不要向右走!";
const char* const rule3 = "任务3:不要进门!";

const char* const intro = "你的头上出现了一个提示:千万别手欠! "
                          "你瞬间回想起在一款名为砚青棠梨坊v2.5.0的游戏里的惨痛经历...... "
                          "好在你积攒了足够的经验,继续努力吧!";
const char* const passage = "你想起了在家里打游戏玩坑图时的情景,每次都被幻象方块坑到 "
                            "你试图穿越方块,你成功了, 你在地图的另一个地方出现......";
const char* const tp = "因为一直被坑,你非常气恼,打算开指令过关,没想到真成功了 "
                       "你输入了/tp指令来到了门前 但新的规则却给了你1000点暴击......";
const char* const wall_crash = "因为第一次的成功,你得意极了,以为自己学会了穿墙术 "
                               "你猛地撞向矩阵的墙壁,墙壁质量巨好,你疼的呜哇乱叫";

const char* const right_rule =
    "你因为通过了规则1感到得意,你试图打破规则向右走,你认为规则很菜, "
    "却发现你的面前出现了一个弹簧,你被弹飞了起来,变成了一只自由的小鸟 过关失败";
const char* const left_rule = "你试图打破规则向左走,你认为规则很菜, "
                              "却忘记了在砚青棠梨坊v2.5.0里的惨痛经历 "
                              "你被突然出现的尖刺扎成了刺猬 过关失败";
const char* const door = "作为一个勇士,你用尽全身力气朝门撞去,但门的弹性很好 "
                         "你以柯墨不能理解的角度在矩阵中风车回旋 过关失败";
const char* const win = "你发现墙上有一个洞,你钻了过去,眼前豁然开朗 已解锁第三关:我的密码!";

// An inner text in the middle of a turn, as its key wait shows it.
std::string inner(const char* text) {
    return typed(gbk(text)) + "\n" + "按任意键继续游戏\n"_gbk;
}

// W on the start cell takes the phantom passage; the key that dismisses
// its text is polled in the same turn, so T jumps at once; "-" dismisses
// the tp text. The player then stands on (9,10) under rule 3.
const std::string to_rule2 = "W - ";
const std::string to_rule3 = "W T - ";
// The failure screen's key wait.
const std::string any_key = "- ";

// A path that ends the level.
struct Ending {
    const char* name;
    int difficulty;
    int progress; // before the play
    bool stories; // the intro is due on a first play (its key wait is "-")
    std::string keys;
    const char* text; // typed at the end
    bool failed;      // then the return prompt and a key wait
    int progress_after;
    bool saved;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

const Ending endings[] = {
    {"LeftAtTheStartFails", 2, 1, false, "A " + any_key, left_rule, true, 1, false},
    {"DMovesFirstThenAFails", 2, 1, false, "DA " + any_key, left_rule, true, 1, false},
    {"TheFirstBendNeedsAAndFails", 2, 1, false, "D*9 S*2 A " + any_key, left_rule, true, 1, false},
    {"RightUnderRule2Fails", 2, 1, false, to_rule2 + "D " + any_key, right_rule, true, 1, false},
    {"RightUnderRule2FailsWhateverElseIsHeld", 2, 1, false, to_rule2 + "DT " + any_key, right_rule,
     true, 1, false},
    {"WinThroughTheLookAlikeWall", 2, 1, false, to_rule3 + "D", win, false, 2, true},
    {"WinAfterTheIntro", 2, 1, true, "- " + to_rule3 + "D", win, false, 2, true},
    {"SimpleModePlaysAlike", 1, 1, false, to_rule3 + "D", win, false, 2, true},
    {"DWinsEvenWithSHeld", 2, 1, false, to_rule3 + "DS", win, false, 2, true},
    {"WinAfterAWalkAlongRow9", 2, 1, false, to_rule3 + "A*9 D*9 D", win, false, 2, true},
    {"ReplayOfAPassedLevel", 2, 2, true, to_rule3 + "D", win, false, 2, false},
    {"ReplayAfterTheWholeChapter", 1, 5, true, to_rule3 + "D", win, false, 5, false},
    {"SAloneEntersTheDoor", 2, 1, false, to_rule3 + "S " + any_key, door, true, 1, false},
    {"DAndSTogetherOn9_9EnterTheDoor", 2, 1, false, to_rule3 + "A DS " + any_key, door, true, 1,
     false},
    {"FailureOnAPassedLevelChangesNothing", 2, 4, true, "A " + any_key, left_rule, true, 4, false},
};

class Level2Ending : public GameTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(Level2Ending, EndsWithItsTextAndRecordsOnlyAFirstWin) {
    const Ending& e = GetParam();
    c[1] = e.difficulty;
    c[2] = e.stories ? 0 : 1;
    cs[1] = e.progress;
    coin = 250;
    script(con, e.keys);

    bool returned = true;
    try {
        case2(&con);
    } catch (const ScriptEnd&) {
        returned = false;
    }
    ASSERT_TRUE(returned) << "the level was still running when the keys ran out";
    EXPECT_EQ(con.steps_left(), 0u) << "the level ended before the last key";

    std::string shown = typed(gbk(e.text));
    if (e.failed) shown += "\n" + "按任意键回到首页\n"_gbk;
    EXPECT_EQ(con.screen().gbk(), shown);
    std::string_view first_line(e.text);
    EXPECT_EQ(con.screen().attribute_of(first_line.substr(0, first_line.find(' '))),
              bright_magenta);
    EXPECT_EQ(con.attribute(), white);

    EXPECT_EQ(cs[1], e.progress_after);
    if (e.saved) {
        EXPECT_EQ(save_file(), out(250, e.progress_after, 0, 0));
    } else {
        EXPECT_EQ(save_file(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Level2Ending, ::testing::ValuesIn(endings),
                         [](const auto& test) { return std::string(test.param.name); });

// A path after which the level is still running: where things stand.
struct Unfinished {
    const char* name;
    std::string keys;
    const char* status;
    Pos player;
};

void PrintTo(const Unfinished& u, std::ostream* os) {
    *os << u.name;
}

const Unfinished unfinished[] = {
    {"DAndWTogetherAtTheStartTakeNoPassage", "DW", rule1, {1, 2}},
    {"Row1AndTheFirstBendAreFree", "D*9 S*2", rule1, {3, 10}},
    {"NoWayBackUpTheCorridor", "D*9 S*2 W*2", rule1, {1, 10}},
    {"ThePassageLandsOn9_1", to_rule2, rule2, {9, 1}},
    {"WDoesNothingUnderRule2", to_rule2 + "W", rule2, {9, 1}},
    {"AUnderRule2OnlyCrashes", to_rule2 + "A -", rule2, {9, 1}},
    {"SUnderRule2OnlyCrashes", to_rule2 + "S -", rule2, {9, 1}},
    {"TheJumpLandsAboveTheDoor", to_rule3, rule3, {9, 10}},
    {"Rule3WalksLeftAlongRow9", to_rule3 + "A*9", rule3, {9, 1}},
    {"TIsNotPolledUnderRule3", to_rule3 + "A T AT", rule3, {9, 8}},
    {"WNeverMovesUnderRule3", to_rule3 + "A W A*8 W", rule3, {9, 1}},
    {"SBesideTheDoorHitsAWall", to_rule3 + "A S", rule3, {9, 9}},
};

class Level2Unfinished : public GameTest, public ::testing::WithParamInterface<Unfinished> {};

TEST_P(Level2Unfinished, LeavesTheLevelInItsState) {
    const Unfinished& u = GetParam();
    c[2] = 1;
    cs[1] = 1;
    script(con, u.keys);
    play(case2);
    ASSERT_EQ(con.steps_left(), 0u);
    const Frame& last = con.frames().back();
    EXPECT_EQ(turn_of(last).status, u.status);
    EXPECT_EQ(last.attribute_of(u.status), bright_magenta);
    EXPECT_EQ(cells_showing(last, "我"), std::vector<Pos>{u.player});
    EXPECT_EQ(cs[1], 1);
    EXPECT_EQ(save_file(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Paths, Level2Unfinished, ::testing::ValuesIn(unfinished),
                         [](const auto& test) { return std::string(test.param.name); });

using Level2 = GameTest;

TEST_F(Level2, TheStartScreenShowsTheCorridorAndTheLookAlikeWall) {
    cs[1] = 1;
    c[2] = 1;
    play(case2);
    ASSERT_EQ(con.frames().size(), 1u);
    const Frame& f = con.frames()[0];
    const std::vector<std::string> expected = {
        rule1,
        "",
        "墙墙墙墙墙墙墙墙墙墙墙墙",
        "墙我                  墙",
        "墙墙墙墙墙墙墙墙墙墙  墙",
        "墙                    墙",
        "墙  墙墙墙墙墙墙墙墙墙墙",
        "墙                    墙",
        "墙墙墙墙墙墙墙墙墙墙  墙",
        "墙                    墙",
        "墙  墙墙墙墙墙墙墙墙墙墙",
        "墙                    樯",
        "墙墙墙墙墙墙墙墙墙墙门墙",
        "墙墙墙墙墙墙墙墙墙墙墙墙",
        "",
    };
    EXPECT_EQ(f.lines(), expected);
    EXPECT_EQ(f.attribute_of(rule1), bright_magenta);
    // The look-alike wall (9,11): other bytes than the wall's, in its colour.
    EXPECT_EQ(gbk("樯"), "\xE9\xC9");
    EXPECT_EQ(gbk("墙"), "\xC7\xBD");
    EXPECT_EQ(f.cell(11, 22).glyph, "樯");
    EXPECT_EQ(f.cell(11, 22).attribute, bright_green);
    EXPECT_EQ(f.cell(11, 0).glyph, "墙");
    EXPECT_EQ(f.cell(11, 0).attribute, bright_green);
    EXPECT_EQ(f.cell(12, 20).glyph, "门");
    EXPECT_EQ(f.cell(12, 20).attribute, bright_blue);
    EXPECT_EQ(f.cell(3, 2).attribute, white);
    EXPECT_EQ(con.attribute(), white);
}

TEST_F(Level2, ThePassageWallsUpTheCorridorAndTIsPolledRightAfterItsText) {
    cs[1] = 1;
    c[2] = 1;
    script(con, to_rule3);
    play(case2);
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1].gbk(), inner(passage));
    EXPECT_EQ(frames[1].attribute_of("你想起了"), bright_magenta);
    EXPECT_EQ(frames[1].attribute_of("按任意键继续游戏"), white);
    EXPECT_EQ(frames[2].gbk(), inner(tp));
    const Frame& f = frames[3];
    EXPECT_EQ(turn_of(f).status, rule3);
    EXPECT_EQ(cells_showing(f, "我"), std::vector<Pos>(1, Pos{9, 10}));
    EXPECT_EQ(f.cell(10, 2).glyph, "墙"); // (8,1), walled up behind the player
    EXPECT_EQ(f.cell(10, 2).attribute, bright_green);
}

TEST_F(Level2, UnderRule2TheKeyThatDismissesACrashIsPolledNext) {
    cs[1] = 1;
    c[2] = 1;
    // A crashes; S, holding when the text goes, crashes again; W does
    // nothing, then T, dismissing nothing, jumps.
    script(con, to_rule2 + "A S W T -");
    play(case2);
    const auto& frames = con.frames();
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(turn_of(frames[2]).status, rule2);
    EXPECT_EQ(frames[3].gbk(), inner(wall_crash));
    EXPECT_EQ(frames[4].gbk(), inner(wall_crash));
    EXPECT_EQ(turn_of(frames[5]).status, rule2);
    EXPECT_EQ(cells_showing(frames[5], "我"), std::vector<Pos>(1, Pos{9, 1}));
    EXPECT_EQ(frames[6].gbk(), inner(tp));
    EXPECT_EQ(turn_of(frames[7]).status, rule3);
}

TEST_F(Level2, TheIntroComesOnlyWithTheFirstPlayAndTheStoriesShown) {
    struct Case {
        int progress;
        int hidden;
        bool intro;
    };
    const Case cases[] = {{1, 0, true}, {1, 1, false}, {2, 0, false}, {5, 0, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "progress " << k.progress << ", hidden " << k.hidden);
        ScriptBackend fresh;
        set_console(&fresh);
        cs[1] = k.progress;
        c[2] = k.hidden;
        fresh.tap();
        try {
            case2(&fresh);
        } catch (const ScriptEnd&) {}
        ASSERT_EQ(fresh.frames().size(), 2u);
        const Frame& first = fresh.frames()[0];
        if (k.intro) {
            EXPECT_EQ(first.gbk(), inner(intro));
            EXPECT_EQ(first.attribute_of("你的头上出现了一个提示"), bright_magenta);
            EXPECT_EQ(turn_of(fresh.frames()[1]).status, rule1);
        } else {
            EXPECT_EQ(turn_of(first).status, rule1);
            EXPECT_EQ(first.gbk(), fresh.frames()[1].gbk());
        }
    }
}

TEST_F(Level2, EveryPlayStartsFromTheInitialMap) {
    cs[1] = 1;
    c[2] = 1;
    play(case2);
    Frame fresh_start = con.frames().back();
    script(con, to_rule3);
    play(case2);
    ASSERT_EQ(turn_of(con.frames().back()).status, rule3);
    play(case2);
    EXPECT_EQ(con.frames().back().gbk(), fresh_start.gbk());
}

} // namespace
} // namespace yq::test
