// Level 4, "两面夹击": rows of spikes close in from the top and the bottom,
// one row a turn, and the door is too far to reach in time. The television
// shows the clue "一加一等于三": in simple mode the keys 1, 1, 3 stop the
// spikes; in normal mode key 2 calls up the figure, and K on it wins.
#include <array>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "state/save.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

using level::Pos;

constexpr int level_number = 4;

// Cell codes of this level besides empty, wall and door.
constexpr int television = 3;
constexpr int figure_code = 9; // "机", called up by key 2 in normal mode

constexpr std::array<std::array<int, 15>, 15> initial_map{{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
}};

constexpr Pos start{7, 9};
// Key 2 puts the figure between the start and the television.
constexpr Pos figure_cell{7, 10};
// Moves test no cell: only the columns are bounded, the rows by the spikes.
constexpr int leftmost = 1;
constexpr int rightmost = 13;

// Codes 4 to 8 do not occur.
const std::vector<level::Glyph>& glyphs() {
    static const std::vector<level::Glyph> table{
        level::empty_glyph(),       // 0 empty
        {"墙"_gbk, bright_magenta}, // 1 wall, in this level's own colour
        {"门"_gbk, bright_blue},    // 2 door
        {"电"_gbk, bright_green},   // 3 television
        level::empty_glyph(),       // 4
        level::empty_glyph(),       // 5
        level::empty_glyph(),       // 6
        level::empty_glyph(),       // 7
        level::empty_glyph(),       // 8
        {"机"_gbk, green},          // 9 figure
    };
    return table;
}

// Spikes cover everything on their rows, the player included.
const level::Glyph& spike_glyph() {
    static const level::Glyph g{"刺"_gbk, grey};
    return g;
}

// The spike rows: every row at most `top` or at least `bottom`.
struct Spikes {
    int top, bottom;
};
constexpr Spikes spikes_at_start(int difficulty) {
    return difficulty == simple_mode ? Spikes{0, 14} : Spikes{1, 13};
}
bool on_spikes(Spikes s, int row) {
    return row <= s.top || row >= s.bottom;
}

// The hidden sequence of simple mode: two turns with digit 1, then one with
// digit 3. The spikes then stand still.
constexpr int ones_to_count = 2;
constexpr int halted = ones_to_count + 1;

// The figure of normal mode, called up once the television has been used.
enum class Figure {
    none,   // not called up
    called, // key 2: the player takes out the phone, the figure stands beside the television
    met,    // the player stands on the figure, or has stood on it since key 2 last called it
};

struct Flags {
    Spikes spikes = spikes_at_start(settings().difficulty);
    int sequence = 0; // the steps of the hidden sequence counted so far
    bool tv_seen = false;
    bool tv_used = false;
    Figure figure = Figure::none;
};

// In simple mode the player has six steps' time, in normal mode five.
const std::string& simple_intro_text = "你发现自己居然回到了自己的房间里 "
                                       "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来 "
                                       "作为数学天才的你一下子就计算出你还有走6步的时间逃离这里 "
                                       "请动动你聪明的脑袋,尽快离开这里吧!"_gbk;
const std::string& normal_intro_text = "你发现自己居然回到了自己的房间里 "
                                       "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来 "
                                       "作为数学天才的你一下子就计算出你还有走5步的时间逃离这里 "
                                       "请动动你聪明的脑袋,尽快离开这里吧!"_gbk;

const std::string& figure_called_text =
    "听了榆叔的离谱发言,你十分生气,1+1=2才对!你掏出手机打算投诉"_gbk;
const std::string& figure_met_text = "你掏出手机,却发现电视里的榆叔凭空出现了!"_gbk;
const std::string& halted_text = "慢慢靠近的墙壁似乎停下了......"_gbk;
const std::string& clue_text = "电视里正在播放一段知名哲学家榆叔的名言:一加一等于三"_gbk;
const std::string& achievement_text = "恭喜解锁成就:[数学天才!]"_gbk;
const std::string& television_text = "你发现了一台电视,按E键和电视交互"_gbk;

// The clue unlocks the achievement, announced the first time only.
void show_clue() {
    line(clue_text);
    if (ac[0] != achievement_locked) return;
    line(achievement_text);
    ac[0] = achievement_unlocked;
    // Kept at once, as a first win is: a player who then loses to the
    // spikes and closes the window still has it next time.
    save_progress();
}

// The first case that holds, one line in bright green (or an empty line).
void show_status(Handle h, Pos p, const Flags& f) {
    color(h, bright_green);
    if (f.figure == Figure::called)
        line(figure_called_text);
    else if (f.figure == Figure::met)
        line(figure_met_text);
    else if (f.sequence >= halted && p.row != f.spikes.top && p.row != f.spikes.bottom)
        line(halted_text);
    else if (!f.tv_seen)
        line();
    else if (f.tv_used)
        show_clue();
    else
        line(television_text);
}

// Not level::draw_turn: the status line of its own colours sits right
// above the room, spikes cover their rows, the player included, and the
// colour is not reset before the key wait.
void draw_turn(Handle h, const level::Grid& map, Pos p, const Flags& f) {
    cls();
    show_status(h, p, f);
    const std::vector<level::Glyph>& table = glyphs();
    level::draw(h, map, [&](int r, int col) -> const level::Glyph& {
        if (on_spikes(f.spikes, r)) return spike_glyph();
        if (Pos{r, col} == p) return level::player_glyph();
        return level::glyph_of(table, map.at(r, col));
    });
}

// Not level::walk: this room tests no cell, only the columns are bounded
// and the rows are left to the spikes. Every held key takes effect, in
// this order.
void handle_keys(level::Grid& map, Pos& p, Flags& f) {
    if (key('A') && p.col > leftmost) --p.col;
    if (key('D') && p.col < rightmost) ++p.col;
    if (key('W')) --p.row;
    if (key('S')) ++p.row;
    if (key('1') && f.sequence < ones_to_count && settings().simple()) ++f.sequence;
    if (key('3') && f.sequence == ones_to_count && settings().simple()) ++f.sequence;
    if (key('2') && f.tv_used && settings().normal()) {
        f.figure = Figure::called;
        map.at(figure_cell) = figure_code;
    }
}

// How a turn ended the walk, if it did (the spikes end it before a turn).
enum class Ending { none, figure_killed, door };

// The triggers, on the cell the turn's moves reached, in their order. The
// row moved by at most one from a row clear of the spikes, so it still
// names a row of the map.
Ending triggers(const level::Grid& map, Pos p, Flags& f) {
    int here = map.at(p);
    if (here == figure_code) f.figure = Figure::met;
    if (key('K') && here == figure_code) return Ending::figure_killed;
    if (here == television) f.tv_seen = true;
    if (key('E') && f.tv_seen) f.tv_used = true;
    if (here == level::door) return Ending::door;
    if (f.sequence < halted) {
        ++f.spikes.top;
        --f.spikes.bottom;
    }
    return Ending::none;
}

// Shown at once, not typed.
const std::string& spiked_text = "你被尖刺扎成了刺猬,通关失败\n按任意键返回首页"_gbk;

level::Outcome spiked(Handle h) {
    cls();
    text_flows();
    color(h, bright_yellow);
    line(spiked_text);
    colorclear(h);
    pause();
    return level::Outcome::lost;
}

const std::string& figure_win_text =
    "你开始和发表离谱言论的榆叔争论,但他坚持不听 你气愤地输入了/kill指令 "
    "趁着榆叔倒下,尖刺都在为他悲伤,你趁机溜了出去, 进入了一片黑暗中......"_gbk;

const std::string& door_win_text = "你赶紧抓住机会向大门跑去,你进入了一片黑暗中......"_gbk;

// Unlike levels 1 and 2, a win waits for a key, and with no prompt.
level::Outcome win_then_wait(Handle h, const std::string& text) {
    level::win(h, level_number, text);
    pause();
    return level::Outcome::won;
}

} // namespace

level::Outcome case4(Handle h) {
    cls();
    if (level::intro_due(level_number))
        level::story(h, settings().simple() ? simple_intro_text : normal_intro_text);
    level::Grid map(initial_map);
    Pos p = start;
    Flags f;
    for (;;) {
        draw_turn(h, map, p, f);
        // No key wait once the spikes have reached the player: the outcome
        // follows at once.
        if (on_spikes(f.spikes, p.row)) return spiked(h);
        pause();
        handle_keys(map, p, f);
        switch (triggers(map, p, f)) {
        case Ending::none:
            continue;
        case Ending::figure_killed:
            return win_then_wait(h, figure_win_text);
        case Ending::door:
            return win_then_wait(h, door_win_text);
        }
    }
}

} // namespace yq
