// Chapter 1, "矩阵探秘": the list of its five levels and the launch screen
// that runs before each of them.
#include <array>
#include <string>

#include "console/console.hpp"
#include "levels/levels.hpp"
#include "screens/screens.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

struct Level {
    const char* number; // "第二关"
    const char* name;   // "千万别手欠!"
    // The two ratings of the launch screen, for 简单模式 and 普通模式.
    const char* index_easy;
    const char* index_normal;
    level::Outcome (*play)(Handle);
};

const std::array<Level, 5> levels = {{
    {"第一关", "初探矩阵", "综合难度:1.0 坑人指数:0.5", "综合难度:1.0 坑人指数:0.6", case1},
    {"第二关", "千万别手欠!", "综合难度:1.0 坑人指数:0.7", "综合难度:1.0 坑人指数:0.7", case2},
    {"第三关", "我的密码!", "综合难度:1.0 坑人指数:0.8", "综合难度:1.0 坑人指数:1.0", case3},
    {"第四关", "两面夹击", "综合难度:1.0 坑人指数:0.9", "综合难度:1.1 坑人指数:1.0", case4},
    {"第五关", "天黑请闭眼", "综合难度:1.1 坑人指数:0.8", "综合难度:1.1 坑人指数:0.8", case5},
}};

// Passing all of them passes the chapter (the home screen says so).
static_assert(levels.size() == chapter1_passed);

// Level n starts with the digit key n + 3: keys 4 to 8.
constexpr int key_offset = 3;

std::string title(const Level& level) {
    return gbk(std::string(level.number) + ":" + level.name);
}

// Level n (from 1) is passed once n levels are done, current while it is
// the next one, locked after that.
bool passed(int n) {
    return cs[1] > n - 1;
}
bool current(int n) {
    return cs[1] > n - 2;
}
// Only passed and current levels can be played.
bool can_start(int n) {
    return cs[1] >= n - 1;
}

void draw_entry(Handle h, int n) {
    const Level& level = levels[static_cast<std::size_t>(n - 1)];
    if (passed(n)) {
        color(h, bright_green);
        line(title(level) + "(已通关)"_gbk);
    } else if (current(n)) {
        color(h, bright_red);
        line(title(level) + "(冒险中)"_gbk);
    } else {
        color(h, grey);
        if (settings().all_names)
            line(title(level) + "(未解锁)"_gbk);
        else
            line(gbk(level.number) + ":暂未解锁"_gbk);
    }
}

void draw_list(Handle h) {
    cls();
    color(h, grey);
    line("开始冒险吧!"_gbk);
    colorclear(h);
    for (int n = 1; n <= static_cast<int>(levels.size()); ++n)
        draw_entry(h, n);
    // The sixth level is only announced.
    color(h, grey);
    line(settings().all_names ? "第六关:大逃亡(敬请期待)"_gbk : "第六关:暂未制作,敬请期待!"_gbk);
    line();
    color(h, bright_blue);
    line("如果想游玩关卡,请按下关卡编号+3对应的数字按键\n小贴士:单击按键B即可返回首页!"_gbk);
    line();
    colorclear(h);
}

// The title, the difficulty and the ratings, three seconds, then the level.
// The level starts with cyan still in force.
void launch(Handle h, int n) {
    const Level& level = levels[static_cast<std::size_t>(n - 1)];
    bool easy = settings().simple();
    cls();
    logo(h);
    line(title(level));
    color(h, grey);
    write("当前难度:"_gbk);
    if (easy) {
        color(h, bright_green);
        line("简单模式"_gbk);
    } else {
        color(h, bright_yellow);
        line("普通模式"_gbk);
    }
    color(h, bright_magenta);
    line(gbk(easy ? level.index_easy : level.index_normal));
    color(h, cyan);
    line("游戏将在3秒后开始"_gbk);
    wait(3);
    level.play(h); // won or lost, the list is left at once
}

} // namespace

void ch_case1(Handle h) {
    for (;;) {
        draw_list(h);
        pause();
        // The first level key that may start its level wins; a key of a
        // locked level counts as no key.
        for (int n = 1; n <= static_cast<int>(levels.size()); ++n) {
            if (key(vk::digit(n + key_offset)) && can_start(n)) {
                launch(h, n);
                return; // after a level the player lands on the home screen
            }
        }
        if (key('B')) return;
    }
}

} // namespace yq
