// Level 1, "初探矩阵", played as a player would: each path a key script.
// Its intro, its first win and its fresh map are the rules of every level
// (levels_test.cpp).
#include <optional>
#include <vector>

#include "levels/levels.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

using level::Outcome;
using level::Pos;

// Walks between the level's places, one key a turn.
const std::string to_door = "S*3 D*5 S D*2 S*2 A*3 S A*4 "; // (1,1) to the door (8,1)
// For a player still standing at the door: in simple mode after the first contact, in normal mode
// after coming back with the shortcut closed. D*4 reaches (8,5), W (7,5), D*3 (7,8) and W*6 (1,8).
const std::string door_to_hideout = "D*4 W D*3 W*6 ";       // (8,1) to (1,8)
// For normal mode, where the first contact has thrown the player back to (7,5). It is the tail of
// the walk above, without the first five keys.
const std::string pocket_to_hideout = "D*3 W*6 ";           // (7,5) to (1,8)
// Arriving here drives the key on to (1,2), but only if it has already fled from (1,8) to (6,1);
// an earlier visit leaves it where it is.
const std::string hideout_to_refuge = "S*6 A*3 W A*4 ";     // (1,8) to (6,1)
const std::string hideout_to_door = "S*6 A*3 S A*4 ";       // (1,8) to (8,1)
const std::string refuge_to_door = "D*4 S*2 A*4 ";          // (6,1) to (8,1)
// Ends on the cornered key and so subdues it, after which the door fails the player in both
// difficulties.
const std::string refuge_to_corner = "D*4 S D*3 W*6 A*6 ";  // (6,1) to (1,2)
// Built from to_door, which must stay defined above it: strings at namespace scope are initialized
// in the order they appear in the file.
const std::string corner_to_door = "A " + to_door;          // (1,2) to (8,1)
// Wins in normal mode when walked straight after the first contact. A turn on (6,5) or (7,6) in
// between closes it, and the door then does nothing while the key is still at (1,8).
const std::string shortcut = "S A*4 ";                      // (7,5) to (8,1)
// The failure screen's key wait.
const std::string any_key = "- ";

// Stories shown, in each difficulty.
constexpr Settings simple_told{.difficulty = simple_mode, .stories = true};
// With stories on, a script for a level not yet passed (progress 0) starts with "- " to dismiss
// the intro. The replay rows, with progress 1 or more, have no such key, because no intro comes.
constexpr Settings normal_told{.difficulty = normal_mode, .stories = true};

// Level 2 words its prompt differently, so the two files can't share this constant.
const char* const return_prompt = "按任意键返回首页";

// The simple-mode win: the player is back at the door while the key is cornered on (1,2) but not
// caught.
const char* const pitying_door =
    "你虽然没有带来钥匙,但门看在你很努力的份上,就勉为其难地帮你指引了出口的方向 "
    "你赶紧走出门,却发现自己来到了一个新的迷宫中 "
    "原来这是一个巨大的矩阵,你必须通过好几个迷宫才能逃出生天 恭喜解锁第二关:千万别手欠!";
const char* const kicked_door =
    "你生气极了,觉得自己被门戏弄了,你一脚向门踹去 "
    "哐当一声,可怜的门被你踹飞了出去,在天空中划出了一道完美的曲线...... "
    "你赶紧走出去,却发现自己来到了一个新的迷宫中 "
    "原来这是一个巨大的矩阵,你必须通过好几个迷宫才能逃出生天 恭喜解锁第二关:千万别手欠!";
// Normal mode's answer to the same state that wins in simple mode: the key cornered, not caught.
const char* const no_key =
    "你没有带来钥匙,门十分生气, 你还想辩解几句,但门根本不听,把你秒杀了 通关失败";
const char* const brother = "你带着制服了的钥匙来到门前,门却生气地把你秒杀了 "
                            "原来这把钥匙是门失散多年的哥哥,他以为是你绑架了他 通关失败";

// Stays until the door is first touched; walking onto (1,8) before that changes nothing.
const char* const at_start = "尝试着使用W,A,S,D控制角色进入大门吧!";
// Shown from the first contact with the door, which puts the key on (1,8).
const char* const key_hidden = "你没有钥匙打不开门,钥匙就在地图的某个角落,加油!";
// The key has left (1,8) for (6,1). The door ignores the player in this state, in either
// difficulty.
const char* const key_fled = "钥匙:我先溜了,再见~~~";
const char* const key_cornered = "钥匙:还想抓住我?没门!!!!!";
// The only status with a line break in it, so it pushes the map one row down the screen. The key
// is gone from the map by now.
const char* const key_subdued = "你把钥匙成功制服了,快去开门吧!\n钥匙:嘤嘤嘤,为我花生~";

// Paths that end the level (played and checked by levels_test.cpp).
const Ending endings[] = {
    {"SimpleWinAvoidingTheCorner", case1, simple, 0,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_door, typed(pitying_door),
     Outcome::won},
    {"SimpleWinAfterTheIntro", case1, simple_told, 0,
     "- " + to_door + door_to_hideout + hideout_to_refuge + refuge_to_door, typed(pitying_door),
     Outcome::won},
    {"NormalShortcutWin", case1, normal, 0, to_door + shortcut, typed(kicked_door), Outcome::won},
    {"NormalShortcutWinAfterTheIntro", case1, normal_told, 0, "- " + to_door + shortcut,
     typed(kicked_door), Outcome::won},
    {"ReplayOfAPassedLevel", case1, normal_told, 1, to_door + shortcut, typed(kicked_door),
     Outcome::won},
    {"ReplayAfterTheWholeChapter", case1, simple_told, 5,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_door, typed(pitying_door),
     Outcome::won},
    {"NormalKeyAtLargeFails", case1, normal, 0,
     to_door + pocket_to_hideout + hideout_to_refuge + refuge_to_door + any_key,
     typed_then(no_key, return_prompt), Outcome::lost},
    {"NormalClosedShortcutOnlyFails", case1, normal, 0,
     to_door + "W S S A*4 " + door_to_hideout + hideout_to_refuge + refuge_to_door + any_key,
     typed_then(no_key, return_prompt), Outcome::lost},
    {"NormalCaughtKeyFails", case1, normal, 0,
     to_door + pocket_to_hideout + hideout_to_refuge + refuge_to_corner + corner_to_door + any_key,
     typed_then(brother, return_prompt), Outcome::lost},
    {"SimpleCaughtKeyFails", case1, simple, 0,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner + corner_to_door + any_key,
     typed_then(brother, return_prompt), Outcome::lost},
    {"FailureOnAPassedLevelChangesNothing", case1, simple_told, 3,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner + corner_to_door + any_key,
     typed_then(brother, return_prompt), Outcome::lost},
};
// googletest needs the names from RowName to be unique within the suite and made of letters,
// digits and underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Level1, LevelEnding, ::testing::ValuesIn(endings), RowName{});

// Paths after which the level is still running: where the player and the
// key stand.
const Standing standings[] = {
    {"SimpleDoorStaysPutUntilTheKeyIsCornered",
     case1,
     simple,
     0,
     to_door + "- D A",
     key_hidden,
     {8, 1},
     "钥",
     {{1, 8}}},
    {"ShortcutClosedByATurnOn6_5",
     case1,
     normal,
     0,
     to_door + "W S S A*4",
     key_hidden,
     {8, 1},
     "钥",
     {{1, 8}}},
    {"ShortcutClosedByATurnOn7_6",
     case1,
     normal,
     0,
     to_door + "D A S A*4",
     key_hidden,
     {8, 1},
     "钥",
     {{1, 8}}},
    {"SimpleDoorIgnoresAFledKey",
     case1,
     simple,
     0,
     to_door + door_to_hideout + hideout_to_door,
     key_fled,
     {8, 1},
     "钥",
     {{6, 1}}},
    {"NormalDoorIgnoresAFledKey",
     case1,
     normal,
     0,
     to_door + pocket_to_hideout + hideout_to_door,
     key_fled,
     {8, 1},
     "钥",
     {{6, 1}}},
    {"DAndATogetherStayInPlace", case1, normal, 0, "DA", at_start, {1, 1}, "钥", {}},
    {"PassingThroughTheHideoutScaresNoKey",
     case1,
     simple,
     0,
     to_door + "D*4 W D*3 W*2 A*2 W A*5 W*3 D*6 DA",
     key_hidden,
     {1, 7},
     "钥",
     {{1, 8}}},
    {"HideoutBeforeTheKeyIsPlaced", case1, normal, 0, "D*7", at_start, {1, 8}, "钥", {}},
    {"RefugeBeforeTheKeyFlees",
     case1,
     simple,
     0,
     to_door + "D*4 W W A*4",
     key_hidden,
     {6, 1},
     "钥",
     {{1, 8}}},
    {"KeyCornered",
     case1,
     simple,
     0,
     to_door + door_to_hideout + hideout_to_refuge,
     key_cornered,
     {6, 1},
     "钥",
     {{1, 2}}},
    {"KeySubdued",
     case1,
     simple,
     0,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner,
     key_subdued,
     {1, 2},
     "钥",
     {}},
};
// The hideout counts only where a turn ends. In the row that passes through it, the last keys "DA"
// go from (1,7) to (1,8) and back within one turn, and the key stays on (1,8).
INSTANTIATE_TEST_SUITE_P(Level1, LevelStanding, ::testing::ValuesIn(standings), RowName{});

using Level1 = LevelTest;

TEST_F(Level1, TheStartScreenShowsTheMapInItsGlyphsAndColours) {
    set_settings(normal);
    play(case1);
    ASSERT_EQ(con.frames().size(), 1u);
    const Frame& f = con.frames()[0];
    // A cell takes two columns, so an empty one is two spaces, and the map starts on screen row 2.
    // Map cell (r,c) is therefore screen cell (2 + r, 2 * c): the door on (8,1) is found at
    // (10,2).
    const std::vector<std::string> expected = {
        at_start,
        "",
        "墙墙墙墙墙墙墙墙墙墙",
        "墙我              墙",
        "墙  墙墙墙墙墙墙  墙",
        "墙  墙墙墙墙墙墙  墙",
        "墙            墙  墙",
        "墙墙墙墙墙墙      墙",
        "墙          墙墙  墙",
        "墙墙墙墙墙        墙",
        "墙门        墙墙墙墙",
        "墙墙墙墙墙墙墙墙墙墙",
        "",
    };
    EXPECT_EQ(f.lines(), expected);
    EXPECT_EQ(f.attribute_of(at_start), bright_magenta);
    EXPECT_EQ(f.cell(2, 0).attribute, bright_green);
    EXPECT_EQ(f.cell(3, 2).attribute, white);        // the player on (1,1)
    EXPECT_EQ(f.cell(10, 2).attribute, bright_blue); // the door on (8,1)
    // Empty cells set no colour: they keep whatever came before them.
    EXPECT_EQ(f.cell(3, 4).attribute, white);        // after the player
    // Screen cell (6,2) is map cell (4,1), empty and right behind the wall on (4,0).
    EXPECT_EQ(f.cell(6, 2).attribute, bright_green); // after a wall
    // The colour is put back to white after drawing, though the last glyph drawn is a green wall.
    EXPECT_EQ(con.attribute(), white);
}

TEST_F(Level1, NormalFirstContactThrowsThePlayerBackWithoutAWord) {
    set_settings(normal);
    script(con, to_door);
    // to_door holds 3 + 5 + 1 + 2 + 2 + 3 + 1 + 4 = 21 keys; with the start screen that makes 22
    // frames. A changed path changes this count.
    play(case1);
    // One screen per key wait, each a turn: no text came in between.
    ASSERT_EQ(con.frames().size(), 22u);
    for (const auto& f : con.frames())
        EXPECT_FALSE(turn_of(f).status.empty());
    const Frame& f = con.frames().back();
    EXPECT_EQ(turn_of(f).status, key_hidden);
    // Exactly one player glyph, on (7,5): the throw has to clear the door's cell as well as fill
    // the new one.
    EXPECT_EQ(cells_showing(f, "我"), std::vector<Pos>(1, Pos{7, 5}));
    EXPECT_EQ(f.cell(3, 16).glyph, "钥"); // the key on (1,8)
    EXPECT_EQ(f.cell(3, 16).attribute, bright_yellow);
    EXPECT_EQ(f.cell(10, 2).glyph, "门");
    EXPECT_EQ(f.cell(10, 2).attribute, bright_blue);
}

TEST_F(Level1, TheSubduedKeysStatusTakesTwoLines) {
    set_settings(simple);
    script(con, to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner);
    play(case1);
    auto lines = con.frames().back().lines();
    // Stops the test here if the screen is too short, before the four lines are indexed.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "你把钥匙成功制服了,快去开门吧!");
    EXPECT_EQ(lines[1], "钥匙:嘤嘤嘤,为我花生~");
    EXPECT_EQ(lines[2], "");
    // The map's top wall is on row 3 here instead of row 2, so the cell positions used in the
    // tests above would be one row off.
    EXPECT_EQ(lines[3], "墙墙墙墙墙墙墙墙墙墙");
}

} // namespace
} // namespace yq::test
