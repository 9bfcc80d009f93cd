// Level 1, "初探矩阵", played as a player would: each path a key script.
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
    return test::cells_showing(f, glyph, 10, 10);
}

// Walks between the level's places, one key a turn.
const std::string to_door = "S*3 D*5 S D*2 S*2 A*3 S A*4 "; // (1,1) to the door (8,1)
const std::string door_to_hideout = "D*4 W D*3 W*6 ";       // (8,1) to (1,8)
const std::string pocket_to_hideout = "D*3 W*6 ";           // (7,5) to (1,8)
const std::string hideout_to_refuge = "S*6 A*3 W A*4 ";     // (1,8) to (6,1)
const std::string hideout_to_door = "S*6 A*3 S A*4 ";       // (1,8) to (8,1)
const std::string refuge_to_door = "D*4 S*2 A*4 ";          // (6,1) to (8,1)
const std::string refuge_to_corner = "D*4 S D*3 W*6 A*6 ";  // (6,1) to (1,2)
const std::string corner_to_door = "A " + to_door;          // (1,2) to (8,1)
const std::string shortcut = "S A*4 ";                      // (7,5) to (8,1)
// The failure screen's key wait.
const std::string any_key = "- ";

constexpr int simple = 1;
constexpr int normal = 2;

const char* const pitying_door =
    "你虽然没有带来钥匙,但门看在你很努力的份上,就勉为其难地帮你指引了出口的方向 "
    "你赶紧走出门,却发现自己来到了一个新的迷宫中 "
    "原来这是一个巨大的矩阵,你必须通过好几个迷宫才能逃出生天 恭喜解锁第二关:千万别手欠!";
const char* const kicked_door =
    "你生气极了,觉得自己被门戏弄了,你一脚向门踹去 "
    "哐当一声,可怜的门被你踹飞了出去,在天空中划出了一道完美的曲线...... "
    "你赶紧走出去,却发现自己来到了一个新的迷宫中 "
    "原来这是一个巨大的矩阵,你必须通过好几个迷宫才能逃出生天 恭喜解锁第二关:千万别手欠!";
const char* const no_key =
    "你没有带来钥匙,门十分生气, 你还想辩解几句,但门根本不听,把你秒杀了 通关失败";
const char* const brother = "你带着制服了的钥匙来到门前,门却生气地把你秒杀了 "
                            "原来这把钥匙是门失散多年的哥哥,他以为是你绑架了他 通关失败";

const char* const at_start = "尝试着使用W,A,S,D控制角色进入大门吧!";
const char* const key_hidden = "你没有钥匙打不开门,钥匙就在地图的某个角落,加油!";
const char* const key_fled = "钥匙:我先溜了,再见~~~";
const char* const key_cornered = "钥匙:还想抓住我?没门!!!!!";
const char* const key_subdued = "你把钥匙成功制服了,快去开门吧!\n钥匙:嘤嘤嘤,为我花生~";

const char* const intro = "你重重摔落在地上,你环顾四周,发现自己身处在一个黑暗且潮湿的通道中 "
                          "你不禁联想到这几天电视播报的人口失踪案件,警方目前没有找到任何线索 "
                          "你根本记不清你是怎么来到这里的,不管如何,你打算先从这里出去 "
                          "殊不知,你将会在这个亿--点都不坑的矩阵里找到一个惊天的秘密...... ";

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

const Ending endings[] = {
    {"SimpleWinAvoidingTheCorner", simple, 0, false,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_door, pitying_door, false, 1, true},
    {"SimpleWinAfterTheIntro", simple, 0, true,
     "- " + to_door + door_to_hideout + hideout_to_refuge + refuge_to_door, pitying_door, false, 1,
     true},
    {"NormalShortcutWin", normal, 0, false, to_door + shortcut, kicked_door, false, 1, true},
    {"NormalShortcutWinAfterTheIntro", normal, 0, true, "- " + to_door + shortcut, kicked_door,
     false, 1, true},
    {"ReplayOfAPassedLevel", normal, 1, true, to_door + shortcut, kicked_door, false, 1, false},
    {"ReplayAfterTheWholeChapter", simple, 5, true,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_door, pitying_door, false, 5, false},
    {"NormalKeyAtLargeFails", normal, 0, false,
     to_door + pocket_to_hideout + hideout_to_refuge + refuge_to_door + any_key, no_key, true, 0,
     false},
    {"NormalClosedShortcutOnlyFails", normal, 0, false,
     to_door + "W S S A*4 " + door_to_hideout + hideout_to_refuge + refuge_to_door + any_key,
     no_key, true, 0, false},
    {"NormalCaughtKeyFails", normal, 0, false,
     to_door + pocket_to_hideout + hideout_to_refuge + refuge_to_corner + corner_to_door + any_key,
     brother, true, 0, false},
    {"SimpleCaughtKeyFails", simple, 0, false,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner + corner_to_door + any_key,
     brother, true, 0, false},
    {"FailureOnAPassedLevelChangesNothing", simple, 3, true,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner + corner_to_door + any_key,
     brother, true, 3, false},
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class Level1Ending : public GameTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(Level1Ending, EndsWithItsTextAndRecordsOnlyAFirstWin) {
    const Ending& e = GetParam();
    c[1] = e.difficulty;
    c[2] = e.stories ? 0 : 1;
    cs[1] = e.progress;
    coin = 70;
    ac[0] = 1;
    script(con, e.keys);

    bool returned = true;
    try {
        case1(&con);
    } catch (const ScriptEnd&) {
        returned = false;
    }
    ASSERT_TRUE(returned) << "the level was still running when the keys ran out";
    EXPECT_EQ(con.steps_left(), 0u) << "the level ended before the last key";

    std::string shown = typed(gbk(e.text));
    if (e.failed) shown += "\n" + "按任意键返回首页\n"_gbk;
    EXPECT_EQ(con.screen().gbk(), shown);
    std::string_view first_line(e.text);
    EXPECT_EQ(con.screen().attribute_of(first_line.substr(0, first_line.find(' '))),
              bright_magenta);
    if (e.failed) {
        EXPECT_EQ(con.screen().attribute_of("按任意键返回首页"), white);
    }
    EXPECT_EQ(con.attribute(), white);

    EXPECT_EQ(cs[1], e.progress_after);
    if (e.saved) {
        EXPECT_EQ(save_file(), out(70, e.progress_after, 1, 0));
    } else {
        EXPECT_EQ(save_file(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Level1Ending, ::testing::ValuesIn(endings),
                         [](const auto& test) { return std::string(test.param.name); });

// A path after which the level is still running: where things stand.
struct Unfinished {
    const char* name;
    int difficulty;
    std::string keys;
    const char* status;
    Pos player;
    std::optional<Pos> key;
};

const Unfinished unfinished[] = {
    {"SimpleDoorStaysPutUntilTheKeyIsCornered",
     simple,
     to_door + "- D A",
     key_hidden,
     {8, 1},
     Pos{1, 8}},
    {"ShortcutClosedByATurnOn6_5", normal, to_door + "W S S A*4", key_hidden, {8, 1}, Pos{1, 8}},
    {"ShortcutClosedByATurnOn7_6", normal, to_door + "D A S A*4", key_hidden, {8, 1}, Pos{1, 8}},
    {"SimpleDoorIgnoresAFledKey",
     simple,
     to_door + door_to_hideout + hideout_to_door,
     key_fled,
     {8, 1},
     Pos{6, 1}},
    {"NormalDoorIgnoresAFledKey",
     normal,
     to_door + pocket_to_hideout + hideout_to_door,
     key_fled,
     {8, 1},
     Pos{6, 1}},
    {"DAndATogetherStayInPlace", normal, "DA", at_start, {1, 1}, std::nullopt},
    {"PassingThroughTheHideoutScaresNoKey",
     simple,
     to_door + "D*4 W D*3 W*2 A*2 W A*5 W*3 D*6 DA",
     key_hidden,
     {1, 7},
     Pos{1, 8}},
    {"HideoutBeforeTheKeyIsPlaced", normal, "D*7", at_start, {1, 8}, std::nullopt},
    {"RefugeBeforeTheKeyFlees", simple, to_door + "D*4 W W A*4", key_hidden, {6, 1}, Pos{1, 8}},
    {"KeyCornered",
     simple,
     to_door + door_to_hideout + hideout_to_refuge,
     key_cornered,
     {6, 1},
     Pos{1, 2}},
    {"KeySubdued",
     simple,
     to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner,
     key_subdued,
     {1, 2},
     std::nullopt},
};

void PrintTo(const Unfinished& u, std::ostream* os) {
    *os << u.name;
}

class Level1Unfinished : public GameTest, public ::testing::WithParamInterface<Unfinished> {};

TEST_P(Level1Unfinished, LeavesTheLevelInItsState) {
    const Unfinished& u = GetParam();
    c[1] = u.difficulty;
    c[2] = 1;
    script(con, u.keys);
    play(case1);
    ASSERT_EQ(con.steps_left(), 0u);
    const Frame& last = con.frames().back();
    Turn t = turn_of(last);
    EXPECT_EQ(t.status, u.status);
    EXPECT_EQ(last.attribute_of(u.status), bright_magenta);
    EXPECT_EQ(cells_showing(last, "我"), std::vector<Pos>{u.player});
    std::vector<Pos> keys;
    if (u.key) keys.push_back(*u.key);
    EXPECT_EQ(cells_showing(last, "钥"), keys);
    EXPECT_EQ(cs[1], 0);
    EXPECT_EQ(save_file(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Paths, Level1Unfinished, ::testing::ValuesIn(unfinished),
                         [](const auto& test) { return std::string(test.param.name); });

using Level1 = GameTest;

TEST_F(Level1, TheStartScreenShowsTheMapInItsGlyphsAndColours) {
    c[2] = 1;
    play(case1);
    ASSERT_EQ(con.frames().size(), 1u);
    const Frame& f = con.frames()[0];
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
    EXPECT_EQ(f.cell(6, 2).attribute, bright_green); // after a wall
    EXPECT_EQ(con.attribute(), white);
}

TEST_F(Level1, NormalFirstContactThrowsThePlayerBackWithoutAWord) {
    c[1] = normal;
    c[2] = 1;
    script(con, to_door);
    play(case1);
    // One screen per key wait, each a turn: no text came in between.
    ASSERT_EQ(con.frames().size(), 22u);
    for (const auto& f : con.frames())
        EXPECT_FALSE(turn_of(f).status.empty());
    const Frame& f = con.frames().back();
    EXPECT_EQ(turn_of(f).status, key_hidden);
    EXPECT_EQ(cells_showing(f, "我"), std::vector<Pos>(1, Pos{7, 5}));
    EXPECT_EQ(f.cell(3, 16).glyph, "钥"); // the key on (1,8)
    EXPECT_EQ(f.cell(3, 16).attribute, bright_yellow);
    EXPECT_EQ(f.cell(10, 2).glyph, "门");
    EXPECT_EQ(f.cell(10, 2).attribute, bright_blue);
}

TEST_F(Level1, TheSubduedKeysStatusTakesTwoLines) {
    c[1] = simple;
    c[2] = 1;
    script(con, to_door + door_to_hideout + hideout_to_refuge + refuge_to_corner);
    play(case1);
    auto lines = con.frames().back().lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "你把钥匙成功制服了,快去开门吧!");
    EXPECT_EQ(lines[1], "钥匙:嘤嘤嘤,为我花生~");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "墙墙墙墙墙墙墙墙墙墙");
}

TEST_F(Level1, TheIntroComesOnlyWithTheFirstPlayAndTheStoriesShown) {
    struct Case {
        int progress;
        int hidden;
        bool intro;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}, {4, 0, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "progress " << k.progress << ", hidden " << k.hidden);
        ScriptBackend fresh;
        set_console(&fresh);
        cs[1] = k.progress;
        c[2] = k.hidden;
        fresh.tap();
        try {
            case1(&fresh);
        } catch (const ScriptEnd&) {}
        ASSERT_EQ(fresh.frames().size(), 2u);
        const Frame& first = fresh.frames()[0];
        if (k.intro) {
            EXPECT_EQ(first.gbk(), typed(gbk(intro)) + "按任意键继续游戏\n"_gbk);
            EXPECT_EQ(first.attribute_of("你重重摔落在地上"), bright_magenta);
            EXPECT_EQ(first.attribute_of("按任意键继续游戏"), white);
            EXPECT_EQ(turn_of(fresh.frames()[1]).status, at_start);
        } else {
            EXPECT_EQ(turn_of(first).status, at_start);
            EXPECT_EQ(fresh.frames()[0].gbk(), fresh.frames()[1].gbk());
        }
    }
}

TEST_F(Level1, EveryPlayStartsFromTheInitialMap) {
    c[1] = normal;
    c[2] = 1;
    play(case1);
    Frame fresh_start = con.frames().back();
    script(con, to_door + pocket_to_hideout);
    play(case1);
    ASSERT_EQ(turn_of(con.frames().back()).status, key_fled);
    play(case1);
    EXPECT_EQ(con.frames().back().gbk(), fresh_start.gbk());
}

} // namespace
} // namespace yq::test
