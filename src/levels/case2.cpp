// Level 2, "千万别手欠!": one long corridor and a rule on the status line.
// The obvious walk breaks rule 1 (no going left) at the first bend. W on the
// start cell passes through the wall above into the corridor's far end, where
// rule 2 forbids going right; T (a "/tp" command) jumps to the cell above the
// door, where rule 3 forbids the door; and going right from there, into the
// look-alike wall, wins. The difficulty plays no part here.
#include <array>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"

namespace yq {
namespace {

using level::Pos;

constexpr int level_number = 2;

// Cell codes of this level besides empty, wall and door.
constexpr int false_wall = 3; // "樯", drawn like a wall, on the outer ring

constexpr std::array<std::array<int, 12>, 12> initial_map{{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

constexpr Pos start{1, 1};
constexpr Pos door_cell{10, 10};
// The corridor's end, above the door and left of the look-alike wall.
constexpr Pos corridor_end{9, 10};
// The phantom passage lands in this row (the column stays) and walls up the
// corridor behind the player; the tp jump lands in this column (the row
// stays).
constexpr int passage_row = 9;
constexpr Pos walled_up{8, 1};
constexpr int tp_col = 10;
static_assert(initial_map[corridor_end.row][corridor_end.col + 1] == false_wall);

const std::vector<level::Glyph>& glyphs() {
    static const std::vector<level::Glyph> table{
        level::empty_glyph(),     // 0 empty
        {"墙"_gbk, bright_green}, // 1 wall
        {"门"_gbk, bright_blue},  // 2 door
        {"樯"_gbk, bright_green}, // 3 look-alike wall, in the wall's colour
    };
    return table;
}

struct Flags {
    bool rule2 = false; // set by the phantom passage
    bool rule3 = false; // set by the tp jump
};

enum class Rule { one, two, three };

Rule rule_of(const Flags& f) {
    if (!f.rule2 && !f.rule3) return Rule::one;
    if (f.rule2 && !f.rule3) return Rule::two;
    return Rule::three;
}

const std::string& status_of(Rule r) {
    switch (r) {
    case Rule::one:
        return "任务1:不要向左走!"_gbk;
    case Rule::two:
        return "任务2:不要向右走!"_gbk;
    case Rule::three:
        break;
    }
    return "任务3:不要进门!"_gbk;
}

const std::string& intro_text = "你的头上出现了一个提示:千万别手欠! "
                                "你瞬间回想起在一款名为砚青棠梨坊v2.5.0的游戏里的惨痛经历...... "
                                "好在你积攒了足够的经验,继续努力吧!"_gbk;

// A and S under rule 2, where the player is shut in on (9,1).
const std::string& wall_crash_text = "因为第一次的成功,你得意极了,以为自己学会了穿墙术 "
                                     "你猛地撞向矩阵的墙壁,墙壁质量巨好,你疼的呜哇乱叫"_gbk;

const std::string& passage_text = "你想起了在家里打游戏玩坑图时的情景,每次都被幻象方块坑到 "
                                  "你试图穿越方块,你成功了, 你在地图的另一个地方出现......"_gbk;

const std::string& tp_text = "因为一直被坑,你非常气恼,打算开指令过关,没想到真成功了 "
                             "你输入了/tp指令来到了门前 但新的规则却给了你1000点暴击......"_gbk;

// Is the cell one step below blocked, by the bounds or a wall?
bool blocked_below(const level::Grid& map, Pos p) {
    Pos below{p.row + 1, p.col};
    return below.row > level::inner(map).bottom || map.at(below) == level::wall;
}

// How a key ended the level, if one did.
enum class Ending { none, right_rule, left_rule, door, win };

// One turn's key handling, in its fixed order: here a key can end the
// level on the spot, or show a text with a key wait of its own.
Ending handle_keys(Handle h, level::Grid& map, Pos& p, Flags& f) {
    const level::Bounds bounds = level::inner(map);
    if (key('D')) {
        // Into the look-alike wall: the hole in it.
        if (rule_of(f) == Rule::three && p == corridor_end) return Ending::win;
        if (rule_of(f) == Rule::two) return Ending::right_rule;
        level::step(map, p, bounds, 0, 1);
    }
    if (key('A')) {
        if (rule_of(f) == Rule::one) return Ending::left_rule;
        if (rule_of(f) == Rule::two)
            level::inner_text(h, wall_crash_text);
        else
            level::step(map, p, bounds, 0, -1);
    }
    if (key('S')) {
        if (rule_of(f) == Rule::two) {
            if (blocked_below(map, p)) level::inner_text(h, wall_crash_text);
        } else {
            level::step(map, p, bounds, 1, 0);
        }
    }
    // The door is checked before W, so the turn's S ends there at once.
    if (rule_of(f) == Rule::three && p == door_cell) return Ending::door;
    if (key('W')) {
        if (p == start) {
            f.rule2 = true;
            p.row = passage_row;
            map.at(walled_up) = level::wall;
            level::inner_text(h, passage_text);
        } else {
            level::step(map, p, bounds, -1, 0);
        }
    }
    // The "/tp" command only answers under rule 2.
    if (rule_of(f) == Rule::two && key('T')) {
        f.rule3 = true;
        p.col = tp_col;
        level::inner_text(h, tp_text);
    }
    return Ending::none;
}

const std::string& right_rule_text =
    "你因为通过了规则1感到得意,你试图打破规则向右走,你认为规则很菜, "
    "却发现你的面前出现了一个弹簧,你被弹飞了起来,变成了一只自由的小鸟 过关失败"_gbk;

const std::string& left_rule_text = "你试图打破规则向左走,你认为规则很菜, "
                                    "却忘记了在砚青棠梨坊v2.5.0里的惨痛经历 "
                                    "你被突然出现的尖刺扎成了刺猬 过关失败"_gbk;

const std::string& door_text = "作为一个勇士,你用尽全身力气朝门撞去,但门的弹性很好 "
                               "你以柯墨不能理解的角度在矩阵中风车回旋 过关失败"_gbk;

const std::string& win_text =
    "你发现墙上有一个洞,你钻了过去,眼前豁然开朗 已解锁第三关:我的密码!"_gbk;

const std::string& return_prompt = "按任意键回到首页"_gbk;

} // namespace

level::Outcome case2(Handle h) {
    cls();
    if (level::intro_due(level_number)) level::story(h, intro_text);
    level::Grid map(initial_map);
    Pos p = start;
    Flags f;
    for (;;) {
        level::draw_turn(h, status_of(rule_of(f)), map, p, glyphs());
        pause();
        switch (handle_keys(h, map, p, f)) {
        case Ending::none:
            continue;
        case Ending::right_rule:
            return level::fail(h, right_rule_text, return_prompt);
        case Ending::left_rule:
            return level::fail(h, left_rule_text, return_prompt);
        case Ending::door:
            return level::fail(h, door_text, return_prompt);
        case Ending::win:
            return level::win(h, level_number, win_text);
        }
    }
}

} // namespace yq
