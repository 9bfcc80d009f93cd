// Level 5, "天黑请闭眼": a 10 x 30 maze in the dark. The player sees only a
// square around them; the torch widens it and brings out the key, the key
// opens the wall before the door, and a monster that wakes in its corridor
// hunts the player two cells a step, through walls and all. The difficulty
// plays no part here.
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"

namespace yq {
namespace {

using level::Pos;

constexpr int level_number = 5;

// Cell codes of this level besides empty, wall and door.
constexpr int torch = 3;
constexpr int key_code = 4;
constexpr int monster_code = 5;

constexpr int rows = 10;
constexpr int cols = 30;

constexpr std::array<std::array<int, cols>, rows> initial_map{{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 2, 1},
    {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
    {1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1},
    {1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1},
    {1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1},
    {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1},
    {1, 3, 0, 0, 0, 1, 1, 0, 0, 0, 5, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

constexpr Pos start{1, 1};
constexpr Pos monster_start{8, 10};
// The torch brings out the key; the key opens the wall below the door.
constexpr Pos key_cell{1, 10};
constexpr Pos door_wall{2, 28};
// The monster wakes when the player enters its corridor, (5,10) to (8,10).
constexpr int corridor_top = 5;
constexpr int corridor_col = 10;
// Rows 1 to 9 and columns 1 to 29: the bottom row and the right-hand
// column may be entered where they hold no wall.
constexpr level::Bounds bounds{1, 1, rows - 1, cols - 1};

// How far the player sees: the cells whose row and column both lie within
// the radius of the player's.
constexpr int dark_radius = 1;
constexpr int torch_radius = 3;
constexpr int hunted_radius = 5;

// The monster moves this many cells a step, over the one between.
constexpr int leap = 2;

const std::vector<level::Glyph>& glyphs() {
    static const std::vector<level::Glyph> table{
        level::empty_glyph(),     // 0 empty
        {"墙"_gbk, bright_green}, // 1 wall
        {"门"_gbk, bright_blue},  // 2 door
        {"电"_gbk, bright_red},   // 3 torch
        {"钥"_gbk, yellow},       // 4 key
        {"怪"_gbk, white},        // 5 monster
    };
    return table;
}

// A cell out of sight.
const level::Glyph& dark_glyph() {
    static const level::Glyph g{"??", grey};
    return g;
}

enum class Monster { asleep, awake, caught };

struct Flags {
    Pos monster = monster_start;
    Monster monster_state = Monster::asleep;
    bool has_torch = false;
    bool has_key = false;
    int radius = dark_radius; // never shrinks
};

enum class State { dark, torch_lit, key_held, hunted };

// Tested in this order.
State state_of(const Flags& f) {
    if (f.monster_state == Monster::awake) return State::hunted;
    if (f.has_torch && !f.has_key) return State::torch_lit;
    if (f.has_torch && f.has_key) return State::key_held;
    return State::dark;
}

// The light widens on the turn whose status first reports what widened
// it; the key leaves it as it is.
int radius_in(State s, int radius) {
    if (s == State::hunted) return hunted_radius;
    if (s == State::torch_lit) return torch_radius;
    return radius;
}

const std::string& intro_text = "你来到了一个黑暗的空间,你根本看不清前面有什么东西, "
                                "回去的路也被阻断了,你只能在黑暗中继续探索 "
                                "你只能看到以自己为中心一定范围内的路况 "
                                "你只能尽可能快地离开了..."_gbk;

const std::string& monster_text = "你发现了一只怪物,怪物也发现了你..."_gbk;
const std::string& torch_text = "你拾取了道具:手电筒x1\n你可以看到更大范围内的物品了..."_gbk;
const std::string& key_text = "你拾取了道具:钥匙x1\n快去寻找通关的大门吧!"_gbk;

// One line break after a status; in the dark there is none, not even an
// empty line, and the map starts on the top line.
void show_status(Handle h, State s) {
    if (s == State::hunted) {
        color(h, bright_magenta);
        line(monster_text);
    } else if (s == State::torch_lit) {
        color(h, bright_magenta);
        line(torch_text);
    } else if (s == State::key_held) {
        color(h, yellow);
        line(key_text);
    }
}

bool in_sight(Pos p, int radius, int row, int col) {
    return std::abs(row - p.row) <= radius && std::abs(col - p.col) <= radius;
}

// Not level::draw_turn: a status of none, one or two lines right above the
// map, which widens the light, and the cells out of sight drawn dark.
void draw_turn(Handle h, const level::Grid& map, Pos p, Flags& f) {
    cls();
    const State s = state_of(f);
    f.radius = radius_in(s, f.radius);
    show_status(h, s);
    const std::vector<level::Glyph>& table = glyphs();
    level::draw(h, map, [&](int r, int col) -> const level::Glyph& {
        if (Pos{r, col} == p) return level::player_glyph();
        if (!in_sight(p, f.radius, r, col)) return dark_glyph();
        return level::glyph_of(table, map.at(r, col));
    });
}

void pick_up(level::Grid& map, Pos p, Flags& f) {
    int& here = map.at(p);
    if (here == torch) {
        here = level::empty;
        f.has_torch = true;
        map.at(key_cell) = key_code;
    }
    if (here == key_code) {
        here = level::empty;
        f.has_key = true;
        map.at(door_wall) = level::empty;
    }
}

// Two cells along one axis toward the player, rows first, emptying the cell
// it leaves and the one it jumps over and overwriting where it lands. Its
// column is never clamped: column 30 of row r is element r x 30 + 30 of the
// map, the cell (r + 1, 0), and that is where it is marked and drawn. Its
// row stays within 0 to 8, so the element always lies inside the map.
void monster_step(level::Grid& map, Pos p, Flags& f) {
    Pos& m = f.monster;
    Pos toward{0, 0};
    if (p.row < m.row)
        toward.row = -1;
    else if (p.row > m.row)
        toward.row = 1;
    else if (p.col < m.col)
        toward.col = -1;
    else
        toward.col = 1;
    map.at(m) = level::empty;
    map.at(m.row + toward.row, m.col + toward.col) = level::empty;
    m.row += leap * toward.row;
    m.col += leap * toward.col;
    map.at(m) = monster_code;
    if (map.at(p) == monster_code) f.monster_state = Monster::caught;
}

// How a turn ended the walk, if it did.
enum class Ending { none, caught, escaped };

// The triggers, on the cell the turn's moves reached, in their order.
Ending triggers(level::Grid& map, Pos p, Flags& f) {
    pick_up(map, p, f);
    if (f.monster_state == Monster::awake) {
        monster_step(map, p, f);
        if (f.monster_state == Monster::caught) return Ending::caught;
    }
    // It takes its first step in the turn after.
    if (p.row >= corridor_top && p.col == corridor_col) f.monster_state = Monster::awake;
    if (map.at(p) == level::door) return Ending::escaped;
    return Ending::none;
}

const std::string& caught_text = "你被怪物抓住了 过关失败"_gbk;

const std::string& escape_text = "在你的不懈努力下,终于找到了这个矩阵的出口 "
                                 "你赶紧推开大门,耀眼的阳光瞬间穿透了整个矩阵 "
                                 "你赶紧大步迈了出去..."_gbk;

// The last level: its win closes the chapter.
const std::string& chapter_passed_text =
    "恭喜通关砚青棠梨坊v0.4所有关卡\n更多关卡正在赶来,敬请期待!"_gbk;

const std::string& home_prompt = "按下任意键返回首页"_gbk;

// Unlike the other wins, the chapter's closing lines follow the text, and
// the prompt ends the screen without a line break.
level::Outcome escape(Handle h) {
    level::win(h, level_number, escape_text);
    color(h, bright_yellow);
    line(chapter_passed_text);
    line();
    colorclear(h);
    write(home_prompt);
    pause();
    return level::Outcome::won;
}

} // namespace

level::Outcome case5(Handle h) {
    cls();
    if (level::intro_due(level_number)) level::story(h, intro_text);
    cls();
    level::Grid map(initial_map);
    Pos p = start;
    Flags f;
    for (;;) {
        draw_turn(h, map, p, f);
        pause(); // in the colour the turn left: no reset to white here
        level::walk(map, p, bounds);
        switch (triggers(map, p, f)) {
        case Ending::none:
            continue;
        case Ending::caught:
            return level::fail(h, caught_text, home_prompt);
        case Ending::escaped:
            return escape(h);
        }
    }
}

} // namespace yq
