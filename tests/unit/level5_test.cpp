// Level 5, the dark maze, played as a player would on the scripted console.
// Its intro, its first win and its fresh map are the rules of every level
// (levels_test.cpp).
#include <cstdlib>

#include "levels/levels.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

using level::Outcome;

// The 10 map rows are the last lines of a turn's screen, below a status of
// none, one or two lines.
int status_lines(const Frame& f) {
    return static_cast<int>(f.lines().size()) - 11;
}
Frame::Cell at(const Frame& f, int row, int col) {
    return f.cell(status_lines(f) + row, 2 * col);
}
std::string glyph(const Frame& f, int row, int col) {
    return at(f, row, col).glyph;
}
// Exactly the cells of the square of this radius around the player are
// drawn; all others show "??" in grey.
void expect_window(const Frame& f, int prow, int pcol, int radius) {
    for (int r = 0; r < 10; ++r)
        for (int col = 0; col < 30; ++col) {
            bool seen = std::abs(r - prow) <= radius && std::abs(col - pcol) <= radius;
            auto cell = at(f, r, col);
            if (seen) {
                EXPECT_NE(cell.glyph, "??") << r << "," << col;
            } else {
                EXPECT_EQ(cell.glyph, "??") << r << "," << col;
                EXPECT_EQ(cell.attribute, grey) << r << "," << col;
            }
        }
    EXPECT_EQ(glyph(f, prow, pcol), "我");
}

// Is the monster drawn anywhere on the map?
bool monster_drawn(const Frame& f) {
    for (int r = 0; r < 10; ++r)
        for (int col = 0; col < 30; ++col)
            if (glyph(f, r, col) == "怪") return true;
    return false;
}

// Start to the torch at (8,1), the torch to the key at (1,10), the key to
// the door at (1,28), never entering the monster's corridor: 73 moves.
const std::string to_torch = "=SSSDDDSSSSAAA ";
const std::string torch_to_key = "=DDDWWWWWDDDWWDDD ";
// The last two steps go up from (3,28), below the door's wall.
const std::string key_to_below_door = "=AAASSDSDDWDWDWDDDDSSSSDDDWWWDDDDDSSSDDWWDD ";
const std::string key_to_door = key_to_below_door + "=WW ";
const std::string to_door = to_torch + torch_to_key + key_to_door;
// Start to (5,10), the top of the monster's corridor, where it wakes.
const std::string to_corridor = "=DDDDDDSSSDDDS ";
// The ending screen's key wait.
const std::string any_key = "- ";

const char* const caught_ending = "你被怪物抓住了";
const char* const monster_status = "你发现了一只怪物,怪物也发现了你...";

// The endings' screens.
const std::string escape_screen = typed("在你的不懈努力下,终于找到了这个矩阵的出口 "
                                        "你赶紧推开大门,耀眼的阳光瞬间穿透了整个矩阵 "
                                        "你赶紧大步迈了出去...") +
                                  "恭喜通关砚青棠梨坊v0.4所有关卡\n更多关卡正在赶来,敬请期待!\n\n"
                                  "按下任意键返回首页";
const std::string caught_screen = typed_then("你被怪物抓住了 过关失败", "按下任意键返回首页");

// Paths that end the level (played and checked by levels_test.cpp).
const Ending endings[] = {
    {"TorchKeyDoorWithoutWakingTheMonster", case5, normal, 4, to_door + any_key, escape_screen,
     Outcome::won},
    {"ReplayOfThePassedChapter", case5, normal, 5, to_door + any_key, escape_screen, Outcome::won},
    // Woken on (5,10), the monster jumps from (8,10) onto (6,10).
    {"SteppingDownTheCorridorIsCaught", case5, normal, 4, to_corridor + "S " + any_key,
     caught_screen, Outcome::lost},
};
INSTANTIATE_TEST_SUITE_P(Level5, LevelEnding, ::testing::ValuesIn(endings), RowName{});

using Level5 = LevelTest;

TEST_F(Level5, AtTheStartOnlyThe3x3SquareIsLit) {
    set_settings(normal);
    play(case5);
    const Frame& f = con.frames().at(0);
    EXPECT_EQ(status_lines(f), 0); // no status, not even an empty line
    expect_window(f, 1, 1, 1);
    EXPECT_EQ(f.lines().at(0), "墙墙墙" + std::string(54, '?'));
    EXPECT_EQ(f.lines().at(1), "墙我  " + std::string(54, '?'));
    EXPECT_EQ(f.lines().at(2), "墙  墙" + std::string(54, '?'));
    EXPECT_EQ(at(f, 0, 0).attribute, bright_green);
    EXPECT_EQ(at(f, 1, 1).attribute, white);
}

TEST_F(Level5, TheTorchWidensTheLightAndTheKeyOpensTheDoorWall) {
    set_settings(normal);
    script(con, to_torch + torch_to_key + "A");
    play(case5);
    const auto& frames = con.frames();
    const std::size_t torch = steps_in(to_torch);
    const std::size_t key = torch + steps_in(torch_to_key);
    ASSERT_EQ(frames.size(), key + 2);

    // The turn of the pickup is still dark; the next one reports it.
    EXPECT_EQ(status_lines(frames[torch - 1]), 0);
    EXPECT_EQ(glyph(frames[torch - 1], 8, 1), "电");
    EXPECT_EQ(at(frames[torch - 1], 8, 1).attribute, bright_red);
    const Frame& lit = frames[torch];
    ASSERT_EQ(status_lines(lit), 2);
    EXPECT_EQ(lit.lines()[0], "你拾取了道具:手电筒x1");
    EXPECT_EQ(lit.lines()[1], "你可以看到更大范围内的物品了...");
    EXPECT_EQ(lit.attribute_of("你可以看到更大范围内的物品了..."), bright_magenta);
    expect_window(lit, 8, 1, 3); // rows 5 to 9, columns 0 to 4

    // The key lies at (1,10), seen on the way.
    const Frame& near_key = frames[key - 1];
    EXPECT_EQ(glyph(near_key, 1, 10), "钥");
    EXPECT_EQ(at(near_key, 1, 10).attribute, yellow);
    const Frame& keyed = frames[key];
    ASSERT_EQ(status_lines(keyed), 2);
    EXPECT_EQ(keyed.lines()[0], "你拾取了道具:钥匙x1");
    EXPECT_EQ(keyed.lines()[1], "快去寻找通关的大门吧!");
    EXPECT_EQ(keyed.attribute_of("快去寻找通关的大门吧!"), yellow);
    expect_window(keyed, 1, 10, 3); // the light stays as it was
    // The key is gone from the cell left behind.
    EXPECT_EQ(glyph(frames[key + 1], 1, 10), "  ");
}

TEST_F(Level5, TheKeyOpensTheWallBelowTheDoor) {
    set_settings(normal);
    // At (3,28), below the door's wall: one look before and after the key.
    script(con, to_torch + torch_to_key + key_to_below_door);
    play(case5);
    const Frame& near_door = con.frames().back();
    EXPECT_EQ(glyph(near_door, 3, 28), "我");
    EXPECT_EQ(glyph(near_door, 2, 28), "  ");
    EXPECT_EQ(glyph(near_door, 1, 28), "门");
    EXPECT_EQ(at(near_door, 1, 28).attribute, bright_blue);

    // The same spot reached without the key: the wall is still there.
    const Frame without_key = frames_of(case5, normal, "D*9 " + key_to_below_door).back();
    EXPECT_EQ(glyph(without_key, 3, 28), "我");
    EXPECT_EQ(glyph(without_key, 2, 28), "墙");
}

TEST_F(Level5, TheMonsterWakesAndSwingsPastAPlayerStandingStill) {
    const auto frames = frames_of(case5, normal, to_corridor + "=......");
    const std::size_t woken = steps_in(to_corridor);
    ASSERT_EQ(frames.size(), woken + 7);
    // Waking shows on the next turn, with the widest light.
    EXPECT_EQ(status_lines(frames[woken - 1]), 0);
    const Frame& hunted = frames[woken];
    ASSERT_EQ(status_lines(hunted), 1);
    EXPECT_EQ(hunted.lines()[0], monster_status);
    EXPECT_EQ(hunted.attribute_of(monster_status), bright_magenta);
    expect_window(hunted, 5, 10, 5); // rows 0 to 9, columns 5 to 15
    EXPECT_EQ(glyph(hunted, 8, 10), "怪");
    EXPECT_EQ(at(hunted, 8, 10).attribute, white);

    // Two cells a step, over the player and back: never caught.
    const Frame& first_step = frames[woken + 1];
    EXPECT_EQ(glyph(first_step, 6, 10), "怪");
    EXPECT_EQ(glyph(first_step, 7, 10), "  ");
    EXPECT_EQ(glyph(first_step, 8, 10), "  ");
    for (std::size_t i = woken + 1; i < frames.size(); ++i) {
        bool below = (i - woken) % 2 == 1;
        EXPECT_EQ(glyph(frames[i], below ? 6 : 4, 10), "怪") << "turn " << i;
        EXPECT_EQ(glyph(frames[i], below ? 4 : 6, 10), "  ") << "turn " << i;
        EXPECT_EQ(glyph(frames[i], 5, 10), "我");
        EXPECT_FALSE(frames[i].contains(caught_ending));
    }
}

TEST_F(Level5, TheMonsterEmptiesTheWallsItPasses) {
    // Woken, it goes to (6,10) and then (4,10). The player steps onto it
    // there: no capture, it jumps right over the wall (4,11) to (4,12),
    // and the player walks into the gap.
    const auto frames = frames_of(case5, normal, to_corridor + "=..WD.");
    const std::size_t woken = steps_in(to_corridor);
    ASSERT_EQ(frames.size(), woken + 6);
    EXPECT_EQ(glyph(frames[woken + 2], 4, 11), "墙");
    EXPECT_EQ(glyph(frames[woken + 2], 4, 10), "怪");
    const Frame& jumped = frames[woken + 3];
    EXPECT_EQ(glyph(jumped, 4, 10), "我");
    EXPECT_EQ(glyph(jumped, 4, 11), "  ");
    EXPECT_EQ(glyph(jumped, 4, 12), "怪");
    const Frame& in_gap = frames[woken + 4];
    EXPECT_EQ(glyph(in_gap, 4, 11), "我");
    EXPECT_EQ(glyph(in_gap, 4, 10), "怪"); // it jumped back over the player
    EXPECT_EQ(glyph(in_gap, 4, 12), "  ");
}

TEST_F(Level5, TheMonsterOnColumnThirtyIsTheNextRowsFirstCell) {
    set_settings(normal);
    // Lured along row 4 to (4,28), the player steps onto it: it goes two
    // columns right, over the border wall (4,29), to column 30 of row 4,
    // which is the cell (5,0). The player goes up to row 3 and it follows
    // up column 30, through the cells (4,0) and (3,0).
    const std::string lure = "=DSDSDWDDDDDDWDDDDWDDSDDWDD.D ";
    const std::string up = "W ";
    // Then back west, out of its reach, to see the left edge.
    const std::string west = "=AASAAASAASAAAAAAAAASAASASAAADDWAAWAAWAAWWAAA";
    script(con, to_corridor + lure + up + west);
    play(case5);
    const auto& frames = con.frames();
    const std::size_t at_28 = steps_in(to_corridor) + steps_in(lure);
    ASSERT_EQ(frames.size(), at_28 + steps_in(up) + steps_in(west) + 1);

    const Frame& before = frames[at_28 - 1];
    EXPECT_EQ(glyph(before, 4, 27), "我");
    EXPECT_EQ(glyph(before, 4, 28), "怪");
    EXPECT_TRUE(monster_drawn(before));
    EXPECT_EQ(glyph(before, 4, 29), "墙");
    const Frame& past_edge = frames[at_28];
    EXPECT_EQ(glyph(past_edge, 4, 28), "我");
    EXPECT_EQ(glyph(past_edge, 4, 29), "  "); // the border wall it jumped
    EXPECT_FALSE(monster_drawn(past_edge));   // (5,0) lies far out of sight
    EXPECT_FALSE(monster_drawn(frames[at_28 + 1]));

    // At (3,3) the left edge is in sight: the cells it stood on and jumped
    // over on column 30 are the border cells (3,0), (4,0) and (5,0), now
    // empty; the rest of the border stands.
    const Frame& west_end = frames.back();
    EXPECT_EQ(glyph(west_end, 3, 3), "我");
    for (int row = 1; row <= 8; ++row) {
        bool touched = row >= 3 && row <= 5;
        EXPECT_EQ(glyph(west_end, row, 0), touched ? "  " : "墙") << "row " << row;
    }
    EXPECT_FALSE(west_end.contains(caught_ending));
}

// Its texts are those of the escape's row above; here, their colours.
TEST_F(Level5, TheChapterClosesInBrightYellowAboveAWhitePrompt) {
    set_settings(normal);
    script(con, to_door + any_key);
    case5(&con);
    const Frame& end = con.frames().back();
    EXPECT_EQ(end.attribute_of("在你的不懈努力下"), bright_magenta);
    EXPECT_EQ(end.attribute_of("恭喜通关砚青棠梨坊v0.4所有关卡"), bright_yellow);
    EXPECT_EQ(end.attribute_of("更多关卡正在赶来,敬请期待!"), bright_yellow);
    EXPECT_EQ(end.attribute_of("按下任意键返回首页"), white);
}

} // namespace
} // namespace yq::test
