// The achievements list: "数学天才!", earned at level 4's television, and
// "极限拉扯I", not made yet. One key press leads back home.
#include "console/console.hpp"
#include "screens/screens.hpp"
#include "state/state.hpp"

namespace yq {

void atimet(Handle h) {
    // What earns achievement 1 stays hidden until it is earned.
    bool unlocked = ac[0] == achievement_unlocked;
    color(h, bright_blue);
    line("成就列表(2)"_gbk);
    if (unlocked) {
        color(h, bright_green);
        line("成就1:[数学天才!](已解锁)"_gbk);
        colorclear(h);
        line(
            "获得难度:简单\n获得条件:在第四关内使用电视收听榆叔的发言\n描述:谁教你这么计算的???"_gbk);
    } else {
        color(h, grey);
        line("成就1:[数学天才!](未解锁)"_gbk);
        colorclear(h);
        line("获得难度:简单\n获得条件:-\n描述:-"_gbk);
    }
    color(h, grey);
    line("成就2:[极限拉扯I](未制作)"_gbk);
    colorclear(h);
    line("获得难度:中等\n获得条件:-\n描述:-"_gbk);
    line();
    line("按任意键返回首页"_gbk);
    pause();
}

} // namespace yq
