// Level 3, "我的密码!": a 12 x 12 maze with a password stone. The door in
// sight is a trap; the way out is a cell that appears only after a trick
// (the good candy in simple mode, seven pushes against a wall in normal
// mode), and then one number typed at the stone.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

using level::Pos;

constexpr int level_number = 3;

// Cell codes of this level besides empty, wall and (false) door.
constexpr int good_candy = 3;
constexpr int poisoned_candy = 4;
constexpr int flower = 5;
constexpr int password_cell = 6; // the stone, or the monster in normal mode

constexpr std::array<std::array<int, 12>, 12> initial_map{{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 1},
    {1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1},
    {1, 3, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1},
    {1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 1},
    {1, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5, 1},
    {1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 1},
    {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1},
    {1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

constexpr Pos start{1, 1};
// Normal mode: the candy beside the start is poisoned, and the passage
// below (1,3) is walled up, shutting the player in with it.
constexpr Pos candy_cell{3, 1};
constexpr Pos walled_passage{2, 3};
// What the good candy leaves behind: a poisoned one, and the password cell.
constexpr Pos second_candy_cell{8, 4};
constexpr Pos password_spot{10, 1};
// Normal mode's way on: pushing seven times against the wall right of
// (1,3) opens it.
constexpr Pos push_cell{1, 3};
constexpr Pos pushed_wall{1, 4};

// The push counter: idle, or the pushes counted since the player stood on
// (1,3), up to the one that opens the wall.
constexpr int push_idle = -1;
constexpr int push_started = 0;
constexpr int pushes_to_open = 7;

// The password: any ordering of these three digits opens the stone. The
// level hints at them: one chance on the status line, three flowers, the
// song of "seven li", seven pushes.
constexpr std::array<int, 3> password_digits = {1, 3, 7};

bool accepted(int answer) {
    auto digits = password_digits;
    std::sort(digits.begin(), digits.end());
    do {
        if (answer == digits[0] * 100 + digits[1] * 10 + digits[2]) return true;
    } while (std::next_permutation(digits.begin(), digits.end()));
    return false;
}

// The two candies differ only in colour; the password cell is a stone in
// simple mode and a monster in normal mode.
std::vector<level::Glyph> glyphs(int difficulty) {
    return {
        level::empty_glyph(),                                           // 0 empty
        {"墙"_gbk, bright_green},                                       // 1 wall
        {"门"_gbk, blue},                                               // 2 false door
        {"糖"_gbk, bright_red},                                         // 3 good candy
        {"糖"_gbk, red},                                                // 4 poisoned candy
        {"花"_gbk, bright_yellow},                                      // 5 flower
        {difficulty == simple_mode ? "石"_gbk : "怪"_gbk, bright_blue}, // 6 password cell
    };
}

struct Flags {
    bool flower_seen = false; // for the rest of the play, once stood on
    int pushes = push_idle;
};

const std::string& status_of(const Flags& f) {
    return f.flower_seen ? "你在地上发现了三朵小花,十分漂亮"_gbk : "提示:你只有1次机会输入密码"_gbk;
}

const std::string& intro_text = "密码游戏,都玩过吧? 特别是那种靠推理获取信息的游戏? "
                                "你钻过那个洞后,眼前豁然开朗,眼前有一扇巨大的密码门 "
                                "上面显示:请输入3位密码 "
                                "继续探索这里,试着找找关于密码的线索吧!"_gbk;

void shut_in(level::Grid& map) {
    map.at(candy_cell) = poisoned_candy;
    map.at(walled_passage) = level::wall;
}

// Part of a D press that passes the bound test, before the move is tried:
// so the seventh press walks straight into the opened wall.
void count_push(level::Grid& map, Flags& f) {
    if (f.pushes == push_idle) return;
    if (++f.pushes < pushes_to_open) return;
    map.at(pushed_wall) = level::empty;
    map.at(password_spot) = password_cell;
    f.pushes = push_idle;
}

const std::string& good_candy_text = "你发现了一颗糖果,你觉得应该挺好吃的, "
                                     "你把糖果放进嘴里,甜滋滋的,你高兴极了, "
                                     "唱着《七里香》继续前进"_gbk;

void eat_good_candy(Handle h, level::Grid& map) {
    level::inner_text(h, good_candy_text);
    map.at(candy_cell) = level::empty;
    map.at(second_candy_cell) = poisoned_candy;
    map.at(password_spot) = password_cell;
}

const std::string& poisoned_candy_text = "你发现了一颗糖果,你高兴极了, "
                                         "觉得多吃这些糖果能让你变成超人 "
                                         "你一口吞下了糖果,不久就腹痛难忍,口吐白沫 "
                                         "你在闭上眼睛的最后一刻喊道:nm的这糖果有毒!!!"_gbk;

const std::string& false_door_text = "你来到门前,发现这个门的颜色有点不对! "
                                     "你刚想离开,门自动打开了,里面漆黑一片 "
                                     "出于好奇,你往里面看去, 你在门内发现了一具s体 "
                                     "你刚想跑,一股巨大的吸力把你吸了进去"_gbk;

const std::string& lost_prompt = "过关失败,按任意键返回主页"_gbk;

// How a turn ended the walk, if it did.
enum class Ending { none, poisoned, false_door, password };

// The triggers, on the cell the turn's moves reached, in their order.
Ending triggers(Handle h, level::Grid& map, Pos p, Flags& f) {
    // The turn goes on with the next trigger on the now empty cell.
    if (map.at(p) == good_candy) eat_good_candy(h, map);
    if (map.at(p) == poisoned_candy) return Ending::poisoned;
    if (settings().normal() && p == push_cell && f.pushes == push_idle) f.pushes = push_started;
    if (map.at(p) == flower) f.flower_seen = true;
    if (map.at(p) == level::door) return Ending::false_door;
    if (map.at(p) == password_cell) return Ending::password;
    return Ending::none;
}

// Simple mode: the stone that appeared after the good candy.
const std::string& stone_text = "你来到突然出现的石头前,原来它才是真正的大门! "
                                "你用手触碰上面的符文,一个显示屏凭空出现 请输入密码"_gbk;

// Normal mode: the monster that appeared after the seventh push.
const std::string& monster_text = "你来到突然出现的怪物前,怪物一口把你吞了,你来到了一个密室里! "
                                  "密室里有一块石头,你用手触碰上面的符文, "
                                  "一个显示屏凭空出现:请输入密码!"_gbk;

const std::string& right_password_text = "你输完密码,石头上突然出现一条裂痕,你掉了下去 "
                                         "再次睁开眼时,你发现自己身处一个温馨的房间 "
                                         "难道......你已经回到家了吗?"_gbk;

const std::string& wrong_password_text = "你输完密码,却只听见一阵刺耳的警报声: "
                                         "密码错误!密码错误! "
                                         "地上突然裂开一个口子,你尖叫着掉了下去"_gbk;

const std::string& home_prompt = "按任意键返回首页"_gbk;

// One number from standard input, read after the text. What the login's
// line left is read first; keys pressed during the text are not.
bool read_password() {
    discard_typeahead();
    LineInput::Number answer = read_int();
    // A failed read counts as wrong once; dropping the rest of its line
    // lets a later visit wait for a fresh answer instead of failing at once.
    if (!answer.ok && !answer.end) discard_line();
    return answer.ok && accepted(answer.value);
}

// The one attempt at the password. Unlike levels 1 and 2, the win waits
// for a key below a prompt.
level::Outcome password_prompt(Handle h) {
    cls();
    print(settings().simple() ? stone_text : monster_text, h);
    if (!read_password()) return level::fail(h, wrong_password_text, lost_prompt);
    level::win(h, level_number, right_password_text);
    level::back_prompt(home_prompt);
    return level::Outcome::won;
}

} // namespace

level::Outcome case3(Handle h) {
    cls();
    if (level::intro_due(level_number)) {
        // Unlike the other levels, no line asks for the key.
        print(intro_text, h);
        pause();
    }
    level::Grid map(initial_map);
    if (settings().normal()) shut_in(map);
    Pos p = start;
    Flags f;
    const std::vector<level::Glyph> table = glyphs(settings().difficulty);
    for (;;) {
        level::draw_turn(h, status_of(f), map, p, table);
        pause();
        // The push is counted inside D's handling, before the move.
        level::walk(map, p, level::inner(map), [&] { count_push(map, f); });
        switch (triggers(h, map, p, f)) {
        case Ending::none:
            continue;
        case Ending::poisoned:
            return level::fail(h, poisoned_candy_text, lost_prompt);
        case Ending::false_door:
            return level::fail(h, false_door_text, lost_prompt);
        case Ending::password:
            return password_prompt(h);
        }
    }
}

} // namespace yq
