// Level 5, "天黑请闭眼": a 10 x 30 maze in the dark. The player sees only a
// square around them; the torch widens it and brings out the key, the key
// opens the wall before the door, and a monster that wakes in its corridor
// hunts the player two cells a step, through walls and all.
#include <array>
#include <cstdlib>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

using namespace level;

constexpr int number = 5;

constexpr int torch = 3;
constexpr int key_item = 4;
constexpr int monster = 5;

constexpr int rows = 10;
constexpr int cols = 30;

constexpr std::array<std::array<int, cols>, rows> initial_map = {{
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
constexpr Bounds bounds{1, 1, rows - 1, cols - 1};

constexpr int dark_radius = 1;
constexpr int torch_radius = 3;
constexpr int hunted_radius = 5;

enum Monster { asleep, awake, caught };

// Every cell, the monster's included, is element row x 30 + column of one
// sequence. The monster's column is never clamped, so column 30 of row r
// is the cell (r + 1, 0): that is where it is marked and drawn. Its row
// stays within 0 to 8, so the element always lies inside the map.
int& cell(Grid& map, int row, int col) {
    return map.cells[static_cast<std::size_t>(row * cols + col)];
}

const Glyph& glyph_of_code(int code) {
    static const std::array<Glyph, 6> table = {{
        empty_glyph(),
        {"墙"_gbk, bright_green},
        {"门"_gbk, bright_blue},
        {"电"_gbk, bright_red},
        {"钥"_gbk, yellow},
        {"怪"_gbk, white},
    }};
    if (code < 0 || code >= static_cast<int>(table.size())) return empty_glyph();
    return table[static_cast<std::size_t>(code)];
}

const Glyph& dark_glyph() {
    static const Glyph g{"??", grey};
    return g;
}

const std::string& intro_text() {
    return "你来到了一个黑暗的空间,你根本看不清前面有什么东西, 回去的路也被阻断了,"
           "你只能在黑暗中继续探索 你只能看到以自己为中心一定范围内的路况 "
           "你只能尽可能快地离开了..."_gbk;
}
const std::string& monster_text() {
    return "你发现了一只怪物,怪物也发现了你..."_gbk;
}
const std::string& torch_text() {
    return "你拾取了道具:手电筒x1\n你可以看到更大范围内的物品了..."_gbk;
}
const std::string& key_text() {
    return "你拾取了道具:钥匙x1\n快去寻找通关的大门吧!"_gbk;
}
const std::string& caught_text() {
    return "你被怪物抓住了 过关失败"_gbk;
}
const std::string& escape_text() {
    return "在你的不懈努力下,终于找到了这个矩阵的出口 "
           "你赶紧推开大门,耀眼的阳光瞬间穿透了整个矩阵 你赶紧大步迈了出去..."_gbk;
}
const std::string& chapter_passed_text() {
    return "恭喜通关砚青棠梨坊v0.4所有关卡\n更多关卡正在赶来,敬请期待!"_gbk;
}
const std::string& home_prompt() {
    return "按下任意键返回首页"_gbk;
}

struct Walk {
    Grid map{initial_map};
    Pos player = start;
    Pos beast = monster_start;
    Monster state = asleep;
    bool has_torch = false;
    bool has_key = false;
    int radius = dark_radius;
};

// The status of the first case that holds, one line break after it; the
// light widens on the turn that first reports the change.
void status(Handle h, Walk& w) {
    if (w.state == awake) {
        w.radius = hunted_radius;
        color(h, bright_magenta);
        line(monster_text());
    } else if (w.has_torch && !w.has_key) {
        w.radius = torch_radius;
        color(h, bright_magenta);
        line(torch_text());
    } else if (w.has_torch && w.has_key) {
        color(h, yellow);
        line(key_text());
    }
}

bool in_sight(const Walk& w, int row, int col) {
    return std::abs(row - w.player.row) <= w.radius && std::abs(col - w.player.col) <= w.radius;
}

void draw_dark(Handle h, const Walk& w) {
    draw(h, w.map, [&](int r, int col) -> const Glyph& {
        if (Pos{r, col} == w.player) return player_glyph();
        if (!in_sight(w, r, col)) return dark_glyph();
        return glyph_of_code(w.map.at(r, col));
    });
}

void pick_up(Walk& w) {
    int& here = w.map.at(w.player);
    if (here == torch) {
        here = empty;
        w.has_torch = true;
        w.map.at(key_cell) = key_item;
    }
    if (here == key_item) {
        here = empty;
        w.has_key = true;
        w.map.at(door_wall) = empty;
    }
}

// Two cells along one axis toward the player, rows first, emptying the
// cell it leaves and the one it jumps over and overwriting where it lands.
void monster_step(Walk& w) {
    Pos& m = w.beast;
    cell(w.map, m.row, m.col) = empty;
    if (w.player.row < m.row) {
        cell(w.map, m.row - 1, m.col) = empty;
        m.row -= 2;
    } else if (w.player.row > m.row) {
        cell(w.map, m.row + 1, m.col) = empty;
        m.row += 2;
    } else if (w.player.col < m.col) {
        cell(w.map, m.row, m.col - 1) = empty;
        m.col -= 2;
    } else {
        cell(w.map, m.row, m.col + 1) = empty;
        m.col += 2;
    }
    cell(w.map, m.row, m.col) = monster;
    if (w.map.at(w.player) == monster) w.state = caught;
}

enum class End { caught, door };

End dark_maze(Handle h, Walk& w) {
    for (;;) {
        cls();
        status(h, w);
        draw_dark(h, w);
        pause();
        walk(w.map, w.player, bounds);
        pick_up(w);
        if (w.state == awake) {
            monster_step(w);
            if (w.state == caught) return End::caught;
        }
        // It takes its first step in the turn after.
        if (w.player.row >= corridor_top && w.player.col == corridor_col) w.state = awake;
        if (w.map.at(w.player) == door) return End::door;
    }
}

} // namespace

void case5(Handle h) {
    cls();
    if (intro_due(number)) {
        print(intro_text(), h);
        line();
        continue_prompt();
    }
    cls();
    Walk w;
    if (dark_maze(h, w) == End::caught) {
        fail(h, caught_text(), home_prompt());
        return;
    }
    // Saved before the texts, so that leaving at their prompt loses nothing.
    record_win(number);
    cls();
    print(escape_text(), h);
    color(h, bright_yellow);
    line(chapter_passed_text());
    line();
    colorclear(h);
    write(home_prompt());
    pause();
}

} // namespace yq
