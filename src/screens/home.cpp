#include "console/console.hpp"
#include "screens/login.hpp"
#include "screens/screens.hpp"
#include "state/chapter.hpp"
#include "state/save.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

// Key 0: the save code is written and shown below the home screen.
void save(Handle h) {
    Saved saved = save_progress();
    if (saved.written) {
        color(h, red);
        line("./file/userdata.txt修改已生效:"_gbk + saved.code);
    } else {
        // The save is lost unless the player notes the code down.
        color(h, bright_red);
        line("./file/userdata.txt写入失败,请记下读档码:"_gbk + saved.code);
    }
    colorclear(h);
    wait(1);
}

} // namespace

void home(Handle h) {
    cls();
    logo(h);
    color(h, grey);
    line("请选择想要游玩的章节:"_gbk);
    if (cs[1] >= chapter1_passed) {
        color(h, bright_green);
        line("第一章节:矩阵探秘(已通关)"_gbk);
    } else {
        color(h, bright_red);
        line("第一章节:矩阵探秘(冒险中)"_gbk);
    }
    color(h, grey);
    line("第二章节:敬请期待"_gbk);
    colorclear(h);
    line("成就列表:按下数字9查看"_gbk);
    line();
    color(h, bright_blue);
    line("想要查看游戏动态?按Ctrl+Z查看公告!"_gbk);
    color(h, bright_magenta);
    line("按数字0对游戏进度进行存档"_gbk);
    color(h, bright_yellow);
    line("冷知识:按下Ctrl+E即可进入控制台!"_gbk);
    colorclear(h);
    pause();

    // Every test runs, each after the one before has run to its end.
    if (key('0')) save(h);
    if (key('9')) {
        cls();
        atimet(h);
    }
    if (Ctrl_E()) {
        cls();
        ctrl(h);
    }
    if (exit()) { // Ctrl+Z: the notice board
        cls();
        notice(h);
    }
    if (key('1')) {
        cls();
        ch_case1(h);
    }
}

void run(Handle h) {
    cs[0] = reserved_clear;
    cs[1] = no_level_passed;
    cs[2] = unused;
    remove_stale_temporaries();
    read(h);
    for (;;)
        home(h);
}

} // namespace yq
