// Level 1, "初探矩阵": the door wants a key, and the key, once it shows up in
// a far corner, runs away twice. In simple mode the door takes pity on a
// player who comes back after the second escape without catching the key;
// in normal mode the door throws the player back into its pocket, and only
// walking straight back to it wins. Bringing the caught key always fails.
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

constexpr int level_number = 1;

// Cell codes of this level besides empty, wall and door.
constexpr int key_code = 3;

constexpr std::array<std::array<int, 10>, 10> initial_map{{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 1, 1, 1, 1, 1, 1, 0, 1},
    {1, 0, 1, 1, 1, 1, 1, 1, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1, 0, 1},
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 1, 1, 0, 1},
    {1, 1, 1, 1, 1, 0, 0, 0, 0, 1},
    {1, 2, 0, 0, 0, 0, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

constexpr Pos start{1, 1};
constexpr Pos door_cell{8, 1};
// Where the door throws the player in normal mode, inside its pocket.
constexpr Pos pocket_cell{7, 5};
// The key's three places, in the order it uses them.
constexpr Pos key_hideout{1, 8};
constexpr Pos key_refuge{6, 1};
constexpr Pos key_corner{1, 2};
// The pocket around the door is left only through (6,5) and (7,6): a turn
// ending in this row or this column closes the shortcut.
constexpr int pocket_exit_row = 6;
constexpr int pocket_exit_col = 6;

const std::vector<level::Glyph>& glyphs() {
    static const std::vector<level::Glyph> table{
        level::empty_glyph(),      // 0 empty
        {"墙"_gbk, bright_green},  // 1 wall
        {"门"_gbk, bright_blue},   // 2 door
        {"钥"_gbk, bright_yellow}, // 3 key
    };
    return table;
}

// The shortcut marker: only the normal-mode first contact opens it.
constexpr int shortcut_none = 0;
constexpr int shortcut_open = 2;
constexpr int shortcut_closed = -1;

struct Flags {
    bool door_met = false;
    bool key_fled = false;
    bool key_cornered = false;
    int shortcut = shortcut_none;
};

enum class State { door_unmet, key_hidden, key_fled, key_cornered, key_subdued };

// Tested in this order; any other combination counts as the last.
State state_of(const Flags& f) {
    if (!f.door_met && !f.key_fled && !f.key_cornered) return State::door_unmet;
    if (f.door_met && !f.key_fled && !f.key_cornered) return State::key_hidden;
    if (f.door_met && f.key_fled && !f.key_cornered) return State::key_fled;
    if (f.door_met && f.key_fled && f.key_cornered) return State::key_cornered;
    return State::key_subdued;
}

const std::string& status_of(State s) {
    switch (s) {
    case State::door_unmet:
        return "尝试着使用W,A,S,D控制角色进入大门吧!"_gbk;
    case State::key_hidden:
        return "你没有钥匙打不开门,钥匙就在地图的某个角落,加油!"_gbk;
    case State::key_fled:
        return "钥匙:我先溜了,再见~~~"_gbk;
    case State::key_cornered:
        return "钥匙:还想抓住我?没门!!!!!"_gbk;
    case State::key_subdued:
        break;
    }
    return "你把钥匙成功制服了,快去开门吧!\n钥匙:嘤嘤嘤,为我花生~"_gbk;
}

const std::string& intro_text =
    "你重重摔落在地上,你环顾四周,发现自己身处在一个黑暗且潮湿的通道中 "
    "你不禁联想到这几天电视播报的人口失踪案件,警方目前没有找到任何线索 "
    "你根本记不清你是怎么来到这里的,不管如何,你打算先从这里出去 "
    "殊不知,你将会在这个亿--点都不坑的矩阵里找到一个惊天的秘密...... "_gbk;

// Simple mode: the door takes pity once the key has run away twice.
const std::string& pitying_door_text =
    "你虽然没有带来钥匙,但门看在你很努力的份上,就勉为其难地帮你指引了出口的方向 "
    "你赶紧走出门,却发现自己来到了一个新的迷宫中 "
    "原来这是一个巨大的矩阵,你必须通过好几个迷宫才能逃出生天 "
    "恭喜解锁第二关:千万别手欠!"_gbk;

// Normal mode: the player walked straight back to the door that threw them.
const std::string& kicked_door_text =
    "你生气极了,觉得自己被门戏弄了,你一脚向门踹去 "
    "哐当一声,可怜的门被你踹飞了出去,在天空中划出了一道完美的曲线...... "
    "你赶紧走出去,却发现自己来到了一个新的迷宫中 "
    "原来这是一个巨大的矩阵,你必须通过好几个迷宫才能逃出生天 "
    "恭喜解锁第二关:千万别手欠!"_gbk;

// Normal mode, at the door without the key.
const std::string& no_key_text =
    "你没有带来钥匙,门十分生气, 你还想辩解几句,但门根本不听,把你秒杀了 通关失败"_gbk;

// At the door with the caught key.
const std::string& brother_text = "你带着制服了的钥匙来到门前,门却生气地把你秒杀了 "
                                  "原来这把钥匙是门失散多年的哥哥,他以为是你绑架了他 通关失败"_gbk;

const std::string& return_prompt = "按任意键返回首页"_gbk;

// How a turn ended the level, if it did.
enum class Ending { none, pitying_win, kicked_win, no_key, brother };

// The triggers, on the position the turn's moves reached, in their order.
Ending triggers(level::Grid& map, Pos& p, Flags& f) {
    if (state_of(f) == State::door_unmet && p == door_cell) {
        f.door_met = true;
        if (settings().normal()) {
            f.shortcut = shortcut_open;
            p = pocket_cell;
        }
        map.at(key_hideout) = key_code;
    }
    if (f.shortcut == shortcut_open && (p.row == pocket_exit_row || p.col == pocket_exit_col))
        f.shortcut = shortcut_closed;
    if (state_of(f) == State::key_hidden && p == door_cell && settings().normal() &&
        f.shortcut == shortcut_open)
        return Ending::kicked_win;
    if (state_of(f) == State::key_hidden && p == key_hideout) {
        f.key_fled = true;
        map.at(key_hideout) = level::empty;
        map.at(key_refuge) = key_code;
    }
    if (state_of(f) == State::key_fled && p == key_refuge) {
        f.key_cornered = true;
        map.at(key_refuge) = level::empty;
        map.at(key_corner) = key_code;
    }
    if (state_of(f) == State::key_cornered && p == key_corner) {
        f.key_fled = false;
        map.at(key_corner) = level::empty;
    }
    if (state_of(f) == State::key_cornered && p == door_cell)
        return settings().simple() ? Ending::pitying_win : Ending::no_key;
    if (state_of(f) == State::key_subdued && p == door_cell) return Ending::brother;
    return Ending::none;
}

} // namespace

level::Outcome case1(Handle h) {
    cls();
    if (level::intro_due(level_number)) {
        print(intro_text, h);
        level::continue_prompt();
    }
    cls();
    level::Grid map(initial_map);
    Pos p = start;
    Flags f;
    for (;;) {
        level::draw_turn(h, status_of(state_of(f)), map, p, glyphs());
        pause();
        level::walk(map, p, level::inner(map));
        switch (triggers(map, p, f)) {
        case Ending::none:
            continue;
        case Ending::pitying_win:
            return level::win(h, level_number, pitying_door_text);
        case Ending::kicked_win:
            return level::win(h, level_number, kicked_door_text);
        case Ending::no_key:
            return level::fail(h, no_key_text, return_prompt);
        case Ending::brother:
            return level::fail(h, brother_text, return_prompt);
        }
    }
}

} // namespace yq
