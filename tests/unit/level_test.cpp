// What the levels share: the working map, drawing, the movement rule, the
// intro rule, the first-win rule and the common endings.
#include <array>

#include "levels/level.hpp"
#include "state/save.hpp"

#include "support/level_support.hpp"

namespace yq::test {
namespace {

using level::Pos;

// Open all through, even on the outer ring; a wall at (2,3) and a door at
// (3,1).
constexpr std::array<std::array<int, 5>, 5> open_map{{
    {0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0},
    {0, 0, 0, 1, 0},
    {0, 2, 0, 0, 0},
    {0, 0, 0, 0, 0},
}};

using Level = GameTest;

// The cells lie in one vector, row after row: in this 2x3 map (1,0) is index 1*3+0 = 3, which
// holds 4.
TEST_F(Level, TheWorkingMapIsAFreshCopyRowByRow) {
    constexpr std::array<std::array<int, 3>, 2> initial{{{1, 2, 3}, {4, 5, 6}}};
    level::Grid a(initial);
    EXPECT_EQ(a.rows, 2);
    EXPECT_EQ(a.cols, 3);
    EXPECT_EQ(a.cells, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a.at(1, 0), 4);
    EXPECT_EQ(a.at(Pos{0, 2}), 3);
    // Writes into one grid only. The second grid, built from the same initial map, must still read
    // 6 at (1,2), so a change made in one play cannot carry over into the next.
    a.at(1, 2) = 9;
    level::Grid b(initial);
    EXPECT_EQ(b.at(1, 2), 6);
}

TEST_F(Level, DrawingPutsThePlayerOverItsCellAndEmptyCellsSetNoColour) {
    // Code 7 at (0,3) is past the end of the three-entry table, and the door at (1,3) lies under
    // the player, so one map covers both the fallback and the overdraw.
    constexpr std::array<std::array<int, 4>, 2> initial{{{1, 0, 2, 7}, {0, 1, 0, 2}}};
    const level::Grid map(initial);
    const std::vector<level::Glyph> table{
        level::empty_glyph(), {"墙"_gbk, bright_green}, {"门"_gbk, bright_blue}};
    // Starts from a colour the table does not use, so each attribute checked below must have been
    // set by the drawing itself.
    color(&con, grey);
    level::draw_plain(&con, map, Pos{1, 3}, table);
    const Frame& f = con.screen();
    // A code the table lacks draws as empty.
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"墙  门  ", "  墙  我", ""}));
    EXPECT_EQ(f.cell(0, 0).attribute, bright_green);
    EXPECT_EQ(f.cell(0, 2).attribute, bright_green); // after the wall
    EXPECT_EQ(f.cell(0, 4).attribute, bright_blue);
    // Neither the unknown code at (0,3) nor the empty cell at (1,0) sets a colour, so the blue of
    // the door at (0,2) is still in force here.
    EXPECT_EQ(f.cell(1, 0).attribute, bright_blue); // the last colour of the row above
    // A map column is two screen columns wide, so the player in map column 3 is found at screen
    // column 6.
    EXPECT_EQ(f.cell(1, 6).glyph, "我");            // over the door
    EXPECT_EQ(f.cell(1, 6).attribute, white);
    // Every row is two columns a cell.
    EXPECT_EQ(yq::gbk(f.lines()[0]).size(), 8u);
}

TEST_F(Level, ATurnOfLevelsOneToThreeIsItsStatusAnEmptyLineAndTheMapThenWhite) {
    constexpr std::array<std::array<int, 3>, 2> initial{{{1, 1, 1}, {1, 0, 2}}};
    const level::Grid map(initial);
    const std::vector<level::Glyph> table{
        level::empty_glyph(), {"墙"_gbk, bright_green}, {"门"_gbk, bright_blue}};
    // Text left from an earlier screen: the turn has to clear it, or it would show up in the lines
    // compared below.
    write("上一屏"_gbk);
    // A status may take two lines.
    level::draw_turn(&con, "钥匙:我先溜了\n再见"_gbk, map, Pos{1, 1}, table);
    const Frame& f = con.screen();
    EXPECT_EQ(f.lines(),
              (std::vector<std::string>{"钥匙:我先溜了", "再见", "", "墙墙墙", "墙我门", ""}));
    EXPECT_EQ(f.attribute_of("钥匙"), bright_magenta);
    EXPECT_EQ(f.attribute_of("再见"), bright_magenta);
    // Screen row 3 is the map's row 0, because the two status lines and the empty line take rows 0
    // to 2.
    EXPECT_EQ(f.cell(3, 0).attribute, bright_green);
    EXPECT_EQ(con.clears(), 1);
    EXPECT_EQ(con.attribute(), white) << "the key wait follows in white";
}

TEST_F(Level, AStepStaysWithinTheBoundsAndOffWalls) {
    // The outer ring of this map holds no walls, so a step refused there is refused by the bounds
    // alone.
    const level::Grid map(open_map);
    const level::Bounds inner = level::inner(map);
    const level::Bounds to_the_edge{1, 1, 4, 4}; // bottom row and right column open
    struct Case {
        const char* what;
        Pos from;
        int dr, dc;
        level::Bounds bounds;
        Pos to;
    };
    // A refused step leaves the position as it was. From (2,2) a step right meets the wall at
    // (2,3) and stays, while the door at (3,1) can be entered, since only walls block.
    const Case cases[] = {
        {"free cell", {1, 1}, 0, 1, inner, {1, 2}},
        {"outer ring, not a wall", {1, 1}, -1, 0, inner, {1, 1}},
        {"outer ring on the left", {1, 1}, 0, -1, inner, {1, 1}},
        {"outer ring below", {3, 2}, 1, 0, inner, {3, 2}},
        {"wall", {2, 2}, 0, 1, inner, {2, 2}},
        {"door", {2, 1}, 1, 0, inner, {3, 1}},
        {"bottom row within wider bounds", {3, 2}, 1, 0, to_the_edge, {4, 2}},
        {"right column within wider bounds", {1, 3}, 0, 1, to_the_edge, {1, 4}},
        {"top row still refused", {1, 2}, -1, 0, to_the_edge, {1, 2}},
    };
    for (const auto& k : cases) {
        Pos p = k.from;
        level::step(map, p, k.bounds, k.dr, k.dc);
        EXPECT_EQ(p, k.to) << k.what;
    }
}

TEST_F(Level, WalkMovesForEachHeldKeyInTheOrderDASW) {
    const level::Grid map(open_map);
    struct Case {
        const char* held;
        Pos from;
        Pos to;
    };
    // The order shows where a step is blocked: "DA" from (1,1) goes to (1,2) and back to (1,1),
    // whereas A first would be refused at the ring and D would then end on (1,2).
    const Case cases[] = {
        {"", {2, 2}, {2, 2}},     {"D", {1, 1}, {1, 2}},
        {"DA", {1, 1}, {1, 1}},   // right, then back again
        {"SW", {1, 1}, {1, 1}},   // down, then back up
        {"DS", {1, 1}, {2, 2}},   // right first, so down lands beside the wall
        {"DW", {1, 1}, {1, 2}},   // up is the ring
        {"DASW", {2, 2}, {2, 1}}, // D hits the wall; left, down onto the door, back up
        {"AS", {2, 2}, {3, 1}},   // left, then down onto the door
        {"D", {2, 2}, {2, 2}},    // the wall
    };
    for (const auto& k : cases) {
        ScriptBackend fresh;
        // The walk is given no console, so the one with this case's held keys has to be made
        // current first. A new one for each case keeps keys from carrying over.
        set_console(&fresh);
        fresh.hold(k.held);
        yq::pause();
        Pos p = k.from;
        level::walk(map, p, level::inner(map));
        EXPECT_EQ(p, k.to) << "held " << k.held;
    }
}

// The intro is due when the progress is exactly one below the level and stories are on. Level 2 is
// due at progress 1, but not at 0, where it is not yet reached, nor at 3, where it is already
// passed.
TEST_F(Level, TheIntroIsDueOnlyForTheCurrentLevelWithStoriesShown) {
    struct Case {
        int level, progress;
        bool stories, due;
    };
    const Case cases[] = {
        {1, 0, true, true},  {1, 0, false, false}, {1, 1, true, false}, {2, 1, true, true},
        {2, 0, true, false}, {2, 3, true, false},  {5, 4, true, true},  {5, 5, true, false},
    };
    for (const auto& k : cases) {
        cs[1] = k.progress;
        set_settings({.stories = k.stories});
        EXPECT_EQ(level::intro_due(k.level), k.due)
            << "level " << k.level << ", progress " << k.progress << ", stories " << k.stories;
    }
}

// A win counts as the first when the progress is one below the level. Winning level 2 at progress
// 5 must leave 5, not lower it to 2, and write no file.
TEST_F(Level, OnlyAFirstWinRaisesTheProgressAndSaves) {
    struct Case {
        int level, progress, after;
        bool saved;
    };
    const Case cases[] = {
        {1, 0, 1, true}, {2, 1, 2, true}, {5, 4, 5, true}, {1, 1, 1, false}, {2, 5, 5, false},
    };
    for (const auto& k : cases) {
        // Removes the save of the case before, so that a missing file afterwards proves this win
        // wrote nothing.
        std::filesystem::remove(dir() / "file" / "userdata.txt");
        coin = 120;
        ac[0] = 1;
        cs[1] = k.progress;
        level::record_win(k.level);
        EXPECT_EQ(cs[1], k.after) << "level " << k.level << ", progress " << k.progress;
        if (k.saved) {
            EXPECT_EQ(save_file(), out(120, k.after, 1, 0));
        } else {
            EXPECT_EQ(save_file(), std::nullopt);
        }
    }
    EXPECT_TRUE(con.screen().chunks.empty()) << "a win's save shows nothing";
}

TEST_F(Level, AWinCountsThenTypesItsTextOnAClearedScreen) {
    write("上一屏"_gbk);
    // Progress 2 makes level 3 the current one, so this is a first win and the save must already
    // hold 3.
    cs[1] = 2;
    level::win(&con, 3, "你掉了 下去"_gbk);
    EXPECT_EQ(cs[1], 3);
    EXPECT_EQ(save_file(), out(coin, 3, ac[0], cs[0]));
    // The blank in the text comes out as a line break, and the text ends with one of its own.
    EXPECT_EQ(con.screen().gbk(), "你掉了\n下去\n"_gbk);
    EXPECT_EQ(con.log().front(), "clear");
    EXPECT_EQ(con.pauses(), 0) << "what follows the text is the level's own";
}

TEST_F(Level, AFirstWinWhoseSaveFailsStillCountsAndSaysNothing) {
    // A plain file where the save folder should be: the save cannot be written.
    std::filesystem::remove_all(dir() / "file");
    // An empty plain file takes the folder's name, so no save file can be created beneath it.
    std::ofstream(dir() / "file") << "";
    level::record_win(1);
    EXPECT_EQ(cs[1], 1);
    // The failed save must not replace or remove what stands in its way, and the progress in
    // memory keeps the win.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir() / "file"));
    EXPECT_TRUE(con.screen().chunks.empty());
}

TEST_F(Level, EndingsAndInnerTextsTypeTheirTextThenWaitBelowAPrompt) {
    const std::string text = "过关 失败"_gbk;
    const std::string prompt = "按任意键回到首页"_gbk;
    // Supplies the one key that the ending waits for; each ending below needs a tap of its own.
    con.tap();
    level::fail(&con, text, prompt);
    EXPECT_EQ(con.screen().gbk(), "过关\n失败\n\n"_gbk + prompt + "\n");
    EXPECT_EQ(con.screen().attribute_of("过关"), bright_magenta);
    EXPECT_EQ(con.screen().attribute_of("按任意键回到首页"), white);
    EXPECT_EQ(con.log().front(), "clear");
    // The wait is the last thing logged, so the text and prompt are already on the screen when the
    // key is awaited.
    EXPECT_EQ(con.log().back(), "pause");
    EXPECT_EQ(con.pauses(), 1);

    con.tap();
    level::inner_text(&con, text);
    // Unlike a failure, an inner text is given no prompt by its caller and adds the continue
    // prompt itself.
    EXPECT_EQ(con.screen().gbk(), "过关\n失败\n\n按任意键继续游戏\n"_gbk);
    // The counts run on from the failure above: one clear and one wait for each of the two calls,
    // with no scripted key left over.
    EXPECT_EQ(con.clears(), 2);
    EXPECT_EQ(con.pauses(), 2);
    EXPECT_EQ(con.steps_left(), 0u);
}

TEST_F(Level, TheContinuePromptIsAWhiteLineAndAKeyWait) {
    con.tap();
    level::continue_prompt();
    EXPECT_EQ(con.screen().gbk(), "按任意键继续游戏\n"_gbk);
    EXPECT_EQ(con.screen().attribute_of("按任意键继续游戏"), white);
    EXPECT_EQ(con.pauses(), 1);
}

} // namespace
} // namespace yq::test
