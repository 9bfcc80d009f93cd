// Level 3, "我的密码!": a 12 x 12 maze with a password stone. The door in
// sight is a trap; the way out is a cell that appears only after a trick
// (the good candy in simple mode, seven pushes against a wall in normal
// mode), and then one number typed at the stone.
#include <algorithm>
#include <array>

#include "console/console.hpp"
#include "console/line_input.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

using namespace level;

constexpr int number = 3;

// Cell codes of this level besides empty, wall and (false) door.
constexpr int good_candy = 3;
constexpr int poisoned_candy = 4;
constexpr int flower = 5;
constexpr int password_cell = 6; // the stone, or the monster in normal mode

constexpr std::array<std::array<int, 12>, 12> initial_map = {{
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

// What the good candy leaves behind.
constexpr Pos second_candy_cell{8, 4};
constexpr Pos password_spot{10, 1};

// Normal mode's way on: pushing seven times against the wall right of
// (1,3) opens it.
constexpr Pos push_cell{1, 3};
constexpr Pos pushed_wall{1, 4};
constexpr int pushes_to_open = 7;
constexpr int push_idle = -1;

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

std::vector<Glyph> glyphs(int difficulty) {
    return {
        empty_glyph(),
        {"墙"_gbk, bright_green},
        {"门"_gbk, blue},
        {"糖"_gbk, bright_red},
        {"糖"_gbk, red},
        {"花"_gbk, bright_yellow},
        {difficulty == 1 ? "石"_gbk : "怪"_gbk, bright_blue},
    };
}

const std::string& intro_text() {
    return "密码游戏,都玩过吧? 特别是那种靠推理获取信息的游戏? "
           "你钻过那个洞后,眼前豁然开朗,眼前有一扇巨大的密码门 上面显示:请输入3位密码 "
           "继续探索这里,试着找找关于密码的线索吧!"_gbk;
}

const std::string& status_text(bool flower_seen) {
    return flower_seen ? "你在地上发现了三朵小花,十分漂亮"_gbk : "提示:你只有1次机会输入密码"_gbk;
}

const std::string& good_candy_text() {
    return "你发现了一颗糖果,你觉得应该挺好吃的, 你把糖果放进嘴里,甜滋滋的,你高兴极了, "
           "唱着《七里香》继续前进"_gbk;
}

const std::string& poisoned_candy_text() {
    return "你发现了一颗糖果,你高兴极了, 觉得多吃这些糖果能让你变成超人 "
           "你一口吞下了糖果,不久就腹痛难忍,口吐白沫 "
           "你在闭上眼睛的最后一刻喊道:nm的这糖果有毒!!!"_gbk;
}

const std::string& false_door_text() {
    return "你来到门前,发现这个门的颜色有点不对! 你刚想离开,门自动打开了,里面漆黑一片 "
           "出于好奇,你往里面看去, 你在门内发现了一具s体 "
           "你刚想跑,一股巨大的吸力把你吸了进去"_gbk;
}

const std::string& password_text(int difficulty) {
    if (difficulty == 1)
        return "你来到突然出现的石头前,原来它才是真正的大门! "
               "你用手触碰上面的符文,一个显示屏凭空出现 请输入密码"_gbk;
    return "你来到突然出现的怪物前,怪物一口把你吞了,你来到了一个密室里! "
           "密室里有一块石头,你用手触碰上面的符文, 一个显示屏凭空出现:请输入密码!"_gbk;
}

const std::string& right_password_text() {
    return "你输完密码,石头上突然出现一条裂痕,你掉了下去 "
           "再次睁开眼时,你发现自己身处一个温馨的房间 难道......你已经回到家了吗?"_gbk;
}

const std::string& wrong_password_text() {
    return "你输完密码,却只听见一阵刺耳的警报声: 密码错误!密码错误! "
           "地上突然裂开一个口子,你尖叫着掉了下去"_gbk;
}

const std::string& lost_prompt() {
    return "过关失败,按任意键返回主页"_gbk;
}

struct Walk {
    Grid map{initial_map};
    Pos player = start;
    bool flower_seen = false;
    int pushes = push_idle;
};

void shut_in(Grid& map) {
    map.at(candy_cell) = poisoned_candy;
    map.at(walled_passage) = wall;
}

// Part of a D press that passes the bound test, before the move is tried:
// so the seventh press walks straight into the opened wall.
void count_push(Walk& w) {
    if (w.pushes == push_idle) return;
    if (++w.pushes < pushes_to_open) return;
    w.map.at(pushed_wall) = empty;
    w.map.at(password_spot) = password_cell;
    w.pushes = push_idle;
}

void move(Walk& w) {
    Bounds b = inner(w.map);
    if (key('D') && w.player.col + 1 <= b.right) {
        count_push(w);
        step(w.map, w.player, b, 0, 1);
    }
    if (key('A')) step(w.map, w.player, b, 0, -1);
    if (key('S')) step(w.map, w.player, b, 1, 0);
    if (key('W')) step(w.map, w.player, b, -1, 0);
}

void eat_good_candy(Handle h, Walk& w) {
    cls();
    print(good_candy_text(), h);
    line();
    continue_prompt();
    w.map.at(candy_cell) = empty;
    w.map.at(second_candy_cell) = poisoned_candy;
    w.map.at(password_spot) = password_cell;
}

enum class End { lost, password };

// The turns of the walk, until a trap ends it or the password cell is
// reached.
End walk_maze(Handle h, Walk& w) {
    const auto table = glyphs(c[1]);
    for (;;) {
        cls();
        color(h, bright_magenta);
        line(status_text(w.flower_seen));
        line();
        draw_plain(h, w.map, w.player, table);
        colorclear(h);
        pause();
        move(w);

        if (w.map.at(w.player) == good_candy) eat_good_candy(h, w);
        if (w.map.at(w.player) == poisoned_candy) {
            fail(h, poisoned_candy_text(), lost_prompt());
            return End::lost;
        }
        if (c[1] == 2 && w.player == push_cell && w.pushes == push_idle) w.pushes = 0;
        if (w.map.at(w.player) == flower) w.flower_seen = true;
        if (w.map.at(w.player) == door) {
            fail(h, false_door_text(), lost_prompt());
            return End::lost;
        }
        if (w.map.at(w.player) == password_cell) return End::password;
    }
}

// One number from standard input, read after the text. What the login's
// line left is read first; keys pressed during the text are not.
bool read_password(Handle h) {
    h->discard_typeahead();
    LineInput::Number answer = game_input().read_int(*h);
    // A failed read counts as wrong once; dropping the rest of its line
    // lets a later visit wait for a fresh answer instead of failing at once.
    if (!answer.ok && !answer.end) game_input().discard_line();
    return answer.ok && accepted(answer.value);
}

void password_prompt(Handle h) {
    cls();
    print(password_text(c[1]), h);
    if (!read_password(h)) {
        fail(h, wrong_password_text(), lost_prompt());
        return;
    }
    // Saved before the text, so that leaving at its prompt loses nothing.
    record_win(number);
    cls();
    print(right_password_text(), h);
    line();
    line("按任意键返回首页"_gbk);
    pause();
}

} // namespace

void case3(Handle h) {
    cls();
    if (intro_due(number)) {
        print(intro_text(), h);
        pause();
    }
    Walk w;
    if (c[1] == 2) shut_in(w.map);
    if (walk_maze(h, w) == End::password) password_prompt(h);
}

} // namespace yq
