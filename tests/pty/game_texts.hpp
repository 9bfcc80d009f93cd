// Texts of the game that the end-to-end tests wait for, as a terminal shows
// them (UTF-8): each tells that a screen, or the part of it named, is there.
#pragma once

namespace yq::pty {

inline constexpr const char* login_prompt = "请输入读档码(./file/userdata.txt)";
// Key 0 on the home screen with a new game's code.
inline constexpr const char* saved_message = "./file/userdata.txt修改已生效:x0an";
inline constexpr const char* level_list_title = "开始冒险吧!";
// The launch screen of a level, before its intro or its first turn.
inline constexpr const char* countdown = "游戏将在3秒后开始";
inline constexpr const char* level1_intro_start = "你重重摔落";
inline constexpr const char* level1_start_status = "尝试着使用W,A,S,D控制角色进入大门吧!";
// The notice in place of a screen that the window cannot hold.
inline constexpr const char* too_small = "窗口太小";
inline constexpr const char* board_end = "按任意键返回首页";

} // namespace yq::pty
