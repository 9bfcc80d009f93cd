// Chapter 1, "矩阵探秘": the list of its levels (state/chapter.hpp) and the
// launch screen that runs before each of them.
#include <string>

#include "console/console.hpp"
#include "levels/levels.hpp"
#include "screens/screens.hpp"
#include "state/chapter.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

// Level n starts with the digit key n + 3: keys 4 to 8.
constexpr int key_offset = 3;

const ChapterLevel& level_of(int n) {
    return chapter1[static_cast<std::size_t>(n - 1)];
}

std::string title(const ChapterLevel& level) {
    return gbk(std::string(level.number) + ":" + std::string(level.name));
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
    const ChapterLevel& level = level_of(n);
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
    for (int n = 1; n <= chapter1_passed; ++n)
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
    const ChapterLevel& level = level_of(n);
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
    chapter1_plays[n - 1](h); // won or lost, the list is left at once
}

} // namespace

void ch_case1(Handle h) {
    for (;;) {
        draw_list(h);
        pause();
        // The first level key that may start its level wins; a key of a
        // locked level counts as no key.
        for (int n = 1; n <= chapter1_passed; ++n) {
            if (key(vk::digit(n + key_offset)) && can_start(n)) {
                launch(h, n);
                return; // after a level the player lands on the home screen
            }
        }
        if (key('B')) return;
    }
}

} // namespace yq
