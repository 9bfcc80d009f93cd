// Level 2, "千万别手欠!", played as a player would: each path a key script.
// Its intro, its first win and its fresh map are the rules of every level
// (levels_test.cpp).
#include <vector>

#include "levels/levels.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

using level::Outcome;
using level::Pos;

// The difficulty plays no part here: both are tried.
constexpr Settings told{.difficulty = normal_mode, .stories = true};

const char* const return_prompt = "按任意键回到首页";

const char* const rule1 = "任务1:不要向左走!";
const char* const rule2 = "任务2:不要向右走!";
const char* const rule3 = "任务3:不要进门!";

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

// Paths that end the level (played and checked by levels_test.cpp).
const Ending endings[] = {
    {"LeftAtTheStartFails", case2, normal, 1, "A " + any_key, typed_then(left_rule, return_prompt),
     Outcome::lost},
    {"DMovesFirstThenAFails", case2, normal, 1, "DA " + any_key,
     typed_then(left_rule, return_prompt), Outcome::lost},
    {"TheFirstBendNeedsAAndFails", case2, normal, 1, "D*9 S*2 A " + any_key,
     typed_then(left_rule, return_prompt), Outcome::lost},
    {"RightUnderRule2Fails", case2, normal, 1, to_rule2 + "D " + any_key,
     typed_then(right_rule, return_prompt), Outcome::lost},
    {"RightUnderRule2FailsWhateverElseIsHeld", case2, normal, 1, to_rule2 + "DT " + any_key,
     typed_then(right_rule, return_prompt), Outcome::lost},
    {"WinThroughTheLookAlikeWall", case2, normal, 1, to_rule3 + "D", typed(win), Outcome::won},
    {"WinAfterTheIntro", case2, told, 1, "- " + to_rule3 + "D", typed(win), Outcome::won},
    {"SimpleModePlaysAlike", case2, simple, 1, to_rule3 + "D", typed(win), Outcome::won},
    {"DWinsEvenWithSHeld", case2, normal, 1, to_rule3 + "DS", typed(win), Outcome::won},
    {"WinAfterAWalkAlongRow9", case2, normal, 1, to_rule3 + "A*9 D*9 D", typed(win), Outcome::won},
    {"ReplayOfAPassedLevel", case2, told, 2, to_rule3 + "D", typed(win), Outcome::won},
    {"ReplayAfterTheWholeChapter",
     case2,
     {.difficulty = simple_mode},
     5,
     to_rule3 + "D",
     typed(win),
     Outcome::won},
    {"SAloneEntersTheDoor", case2, normal, 1, to_rule3 + "S " + any_key,
     typed_then(door, return_prompt), Outcome::lost},
    {"DAndSTogetherOn9_9EnterTheDoor", case2, normal, 1, to_rule3 + "A DS " + any_key,
     typed_then(door, return_prompt), Outcome::lost},
    {"FailureOnAPassedLevelChangesNothing", case2, told, 4, "A " + any_key,
     typed_then(left_rule, return_prompt), Outcome::lost},
};
INSTANTIATE_TEST_SUITE_P(Level2, LevelEnding, ::testing::ValuesIn(endings), RowName{});

// Paths after which the level is still running: where the player stands.
const Standing standings[] = {
    {"DAndWTogetherAtTheStartTakeNoPassage", case2, normal, 1, "DW", rule1, {1, 2}},
    {"Row1AndTheFirstBendAreFree", case2, normal, 1, "D*9 S*2", rule1, {3, 10}},
    {"NoWayBackUpTheCorridor", case2, normal, 1, "D*9 S*2 W*2", rule1, {1, 10}},
    {"ThePassageLandsOn9_1", case2, normal, 1, to_rule2, rule2, {9, 1}},
    {"WDoesNothingUnderRule2", case2, normal, 1, to_rule2 + "W", rule2, {9, 1}},
    {"AUnderRule2OnlyCrashes", case2, normal, 1, to_rule2 + "A -", rule2, {9, 1}},
    {"SUnderRule2OnlyCrashes", case2, normal, 1, to_rule2 + "S -", rule2, {9, 1}},
    {"TheJumpLandsAboveTheDoor", case2, normal, 1, to_rule3, rule3, {9, 10}},
    {"Rule3WalksLeftAlongRow9", case2, normal, 1, to_rule3 + "A*9", rule3, {9, 1}},
    {"TIsNotPolledUnderRule3", case2, normal, 1, to_rule3 + "A T AT", rule3, {9, 8}},
    {"WNeverMovesUnderRule3", case2, normal, 1, to_rule3 + "A W A*8 W", rule3, {9, 1}},
    {"SBesideTheDoorHitsAWall", case2, normal, 1, to_rule3 + "A S", rule3, {9, 9}},
};
INSTANTIATE_TEST_SUITE_P(Level2, LevelStanding, ::testing::ValuesIn(standings), RowName{});

using Level2 = LevelTest;

TEST_F(Level2, TheStartScreenShowsTheCorridorAndTheLookAlikeWall) {
    cs[1] = 1;
    set_settings(normal);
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
    set_settings(normal);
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
    set_settings(normal);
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

} // namespace
} // namespace yq::test
