// The control panel "控制台": difficulty on page 1; intro stories and the
// names of locked levels on page 2. Every choice takes effect at once and
// lasts until the game ends; the save code does not carry it.
#include "console/console.hpp"
#include "screens/screens.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

enum class Page { difficulty = 1, display = 2 };

void draw_difficulty(Handle h, const Settings& now) {
    color(h, grey);
    line("控制台(第1页)"_gbk);
    color(h, bright_green);
    line(now.difficulty == simple_mode ? "1.简单模式(已选择)"_gbk : "1.简单模式"_gbk);
    color(h, bright_yellow);
    line(now.difficulty == normal_mode ? "2.普通模式(已选择)"_gbk : "2.普通模式"_gbk);
    // Shown, but no key chooses it.
    color(h, bright_red);
    line("3.困难模式(未开发)"_gbk);
    color(h, grey);
    line("按下对应数字调整难度\n"_gbk);
    color(h, bright_blue);
    line("D->下一页\n单击B返回首页"_gbk);
}

void draw_display(Handle h, const Settings& now) {
    color(h, grey);
    line("控制台(第2页)"_gbk);
    color(h, bright_green);
    line("游戏剧情设置:剧情显示调节(0/1)"_gbk);
    color(h, bright_red);
    line(now.stories ? "目前状态:显示剧情"_gbk : "目前状态:不显示剧情"_gbk);
    color(h, bright_green);
    line("游戏设置:关卡名显示调节(y/n)"_gbk);
    color(h, bright_red);
    line(now.all_names ? "目前状态:显示所有关卡"_gbk : "目前状态:只显示已通过的关卡"_gbk);
    line();
    color(h, bright_blue);
    line("A<-上一页\n单击B返回首页"_gbk);
}

// The first held key of the page takes effect; false when it was B.
bool difficulty_keys(Page& page, Settings& s) {
    if (key('1'))
        s.difficulty = simple_mode;
    else if (key('2'))
        s.difficulty = normal_mode;
    else if (key('D'))
        page = Page::display;
    else if (key('B'))
        return false;
    return true;
}

bool display_keys(Page& page, Settings& s) {
    if (key('0'))
        s.stories = true;
    else if (key('1'))
        s.stories = false;
    else if (key('Y'))
        s.all_names = true;
    else if (key('N'))
        s.all_names = false;
    else if (key('A'))
        page = Page::difficulty;
    else if (key('B'))
        return false;
    return true;
}

} // namespace

void ctrl(Handle h) {
    Page page = Page::difficulty; // every opening starts on page 1
    for (;;) {
        Settings s = settings();
        cls();
        if (page == Page::difficulty)
            draw_difficulty(h, s);
        else
            draw_display(h, s);
        colorclear(h);
        pause();
        bool stay = page == Page::difficulty ? difficulty_keys(page, s) : display_keys(page, s);
        set_settings(s); // a choice holds at once, for the rest of the run
        if (!stay) return;
    }
}

} // namespace yq
