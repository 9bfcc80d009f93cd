// The home screen as every end-to-end test sees it: its last line, which
// tells that the screen is drawn whole, and each line with its colour.
#pragma once

namespace yq::pty {

inline constexpr const char* home_last_line = "冷知识:按下Ctrl+E即可进入控制台!";

struct HomeLine {
    const char* text;
    int attribute;
};
inline constexpr HomeLine home_lines[] = {
    {"新", 14},
    {"砚", 4},
    {"青", 6},
    {"棠", 2},
    {"梨", 1},
    {"坊", 5},
    {"请选择想要游玩的章节:", 8},
    {"第一章节:矩阵探秘(冒险中)", 12},
    {"第二章节:敬请期待", 8},
    {"成就列表:按下数字9查看", 7},
    {"想要查看游戏动态?按Ctrl+Z查看公告!", 9},
    {"按数字0对游戏进度进行存档", 13},
    {home_last_line, 14},
};

} // namespace yq::pty
