// Level 4, "两面夹击": rows of spikes close in from the top and the bottom,
// one row a turn, and the door is too far to reach in time. The television
// shows the clue "一加一等于三": in simple mode the keys 1, 1, 3 stop the
// spikes; in normal mode key 2 calls up the figure, and K on it wins.
#include <array>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "state/save.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

using namespace level;

constexpr int number = 4;

constexpr int television = 3;
constexpr int figure = 9;

constexpr std::array<std::array<int, 15>, 15> initial_map = {{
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

// The spike rows at start: every row at most `top` or at least `bottom`.
struct Spikes {
    int top, bottom;
};
constexpr Spikes spikes_at_start(int difficulty) {
    return difficulty == 1 ? Spikes{0, 14} : Spikes{1, 13};
}

// The hidden sequence of simple mode: two turns with 1, then one with 3.
constexpr int halted = 3;

// Moves test no cell; only the columns are bounded, rows by the spikes.
constexpr int leftmost = 1;
constexpr int rightmost = 13;

const Glyph& spike_glyph() {
    static const Glyph g{"刺"_gbk, grey};
    return g;
}

// By cell code; codes 4 to 8 do not occur.
const Glyph& glyph_of_code(int code) {
    static const std::array<Glyph, 10> table = {{
        empty_glyph(),
        {"墙"_gbk, bright_magenta},
        {"门"_gbk, bright_blue},
        {"电"_gbk, bright_green},
        empty_glyph(),
        empty_glyph(),
        empty_glyph(),
        empty_glyph(),
        empty_glyph(),
        {"机"_gbk, green},
    }};
    if (code < 0 || code >= static_cast<int>(table.size())) return empty_glyph();
    return table[static_cast<std::size_t>(code)];
}

const std::string& intro_text(int difficulty) {
    if (difficulty == 1)
        return "你发现自己居然回到了自己的房间里 "
               "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来 "
               "作为数学天才的你一下子就计算出你还有走6步的时间逃离这里 "
               "请动动你聪明的脑袋,尽快离开这里吧!"_gbk;
    return "你发现自己居然回到了自己的房间里 "
           "你还没高兴0.145秒钟,你两边的墙壁就突然向你压了过来 "
           "作为数学天才的你一下子就计算出你还有走5步的时间逃离这里 "
           "请动动你聪明的脑袋,尽快离开这里吧!"_gbk;
}

const std::string& phone_out_text() {
    return "听了榆叔的离谱发言,你十分生气,1+1=2才对!你掏出手机打算投诉"_gbk;
}
const std::string& figure_text() {
    return "你掏出手机,却发现电视里的榆叔凭空出现了!"_gbk;
}
const std::string& halted_text() {
    return "慢慢靠近的墙壁似乎停下了......"_gbk;
}
const std::string& clue_text() {
    return "电视里正在播放一段知名哲学家榆叔的名言:一加一等于三"_gbk;
}
const std::string& achievement_text() {
    return "恭喜解锁成就:[数学天才!]"_gbk;
}
const std::string& television_text() {
    return "你发现了一台电视,按E键和电视交互"_gbk;
}
const std::string& spiked_text() {
    return "你被尖刺扎成了刺猬,通关失败\n按任意键返回首页"_gbk;
}
const std::string& figure_win_text() {
    return "你开始和发表离谱言论的榆叔争论,但他坚持不听 你气愤地输入了/kill指令 "
           "趁着榆叔倒下,尖刺都在为他悲伤,你趁机溜了出去, 进入了一片黑暗中......"_gbk;
}
const std::string& door_win_text() {
    return "你赶紧抓住机会向大门跑去,你进入了一片黑暗中......"_gbk;
}

struct Walk {
    Grid map{initial_map};
    Pos player = start;
    Spikes spikes = spikes_at_start(c[1]);
    int sequence = 0;
    bool tv_seen = false;
    bool tv_used = false;
    int phone = 0; // 1 figure placed, 2 standing on it (or having stood)
};

bool on_spikes(const Walk& w, int row) {
    return row <= w.spikes.top || row >= w.spikes.bottom;
}

// The first case that holds, one line in bright green (or an empty line).
// Showing the clue unlocks the achievement, announced the first time only.
void status(Handle h, const Walk& w) {
    color(h, bright_green);
    if (w.phone == 1) {
        line(phone_out_text());
    } else if (w.phone == 2) {
        line(figure_text());
    } else if (w.sequence >= halted && w.player.row != w.spikes.top &&
               w.player.row != w.spikes.bottom) {
        line(halted_text());
    } else if (!w.tv_seen) {
        line();
    } else if (w.tv_used) {
        line(clue_text());
        if (ac[0] == 0) {
            line(achievement_text());
            ac[0] = 1;
            // Kept at once, as a first win is: a player who then loses to
            // the spikes and closes the window still has it next time.
            output(out(coin, cs[1], ac[0], cs[0]));
        }
    } else {
        line(television_text());
    }
}

// Spikes cover everything on their rows, the player included.
void draw_room(Handle h, const Walk& w) {
    draw(h, w.map, [&](int r, int col) -> const Glyph& {
        if (on_spikes(w, r)) return spike_glyph();
        if (Pos{r, col} == w.player) return player_glyph();
        return glyph_of_code(w.map.at(r, col));
    });
}

void keys(Walk& w) {
    if (key('A') && w.player.col > leftmost) --w.player.col;
    if (key('D') && w.player.col < rightmost) ++w.player.col;
    if (key('W')) --w.player.row;
    if (key('S')) ++w.player.row;
    if (key('1') && w.sequence <= 1 && c[1] == 1) ++w.sequence;
    if (key('3') && w.sequence == 2 && c[1] == 1) ++w.sequence;
    if (key('2') && w.tv_used && c[1] == 2) {
        w.phone = 1;
        w.map.at(figure_cell) = figure;
    }
}

enum class End { spiked, figure_killed, door };

End closing_walls(Handle h, Walk& w) {
    for (;;) {
        cls();
        status(h, w);
        draw_room(h, w);
        // No key wait once the spikes have reached the player: the outcome
        // follows at once.
        if (on_spikes(w, w.player.row)) return End::spiked;
        pause();
        keys(w);

        // The row moved by at most one from a row clear of the spikes, so
        // it still names a row of the map.
        int here = w.map.at(w.player);
        if (here == figure) w.phone = 2;
        if (key('K') && here == figure) return End::figure_killed;
        if (here == television) w.tv_seen = true;
        if (key('E') && w.tv_seen) w.tv_used = true;
        if (here == door) return End::door;
        if (w.sequence < halted) {
            ++w.spikes.top;
            --w.spikes.bottom;
        }
    }
}

} // namespace

void case4(Handle h) {
    cls();
    if (intro_due(number)) {
        print(intro_text(c[1]), h);
        line();
        continue_prompt();
    }
    Walk w;
    End end = closing_walls(h, w);
    cls();
    if (end == End::spiked) {
        color(h, bright_yellow);
        line(spiked_text());
        colorclear(h);
        pause();
        return;
    }
    // Saved before the text, so that leaving at its key wait loses nothing.
    record_win(number);
    print(end == End::figure_killed ? figure_win_text() : door_win_text(), h);
    pause();
}

} // namespace yq
