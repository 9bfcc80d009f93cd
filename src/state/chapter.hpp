// Chapter 1, "矩阵探秘", as the game around the levels knows it: one row a
// level, in the chapter's order. The level list draws its entries and
// launch screens from it, the save code writes and reads the progress by
// its symbols, and passing every row passes the chapter. A level's play
// stands in levels/levels.hpp, one for each row.
#pragma once

#include <array>
#include <string_view>

namespace yq {

struct ChapterLevel {
    std::string_view number; // "第二关"
    std::string_view name;   // "千万别手欠!"
    // The two ratings of the launch screen, for 简单模式 and 普通模式.
    std::string_view index_easy;
    std::string_view index_normal;
    // The save code's progress symbol once this level is passed: the first
    // is written, each of them is read.
    std::string_view progress_symbols;
};

// In UTF-8, as the game's texts are written; the screens convert them.
inline constexpr std::array<ChapterLevel, 5> chapter1 = {{
    {"第一关", "初探矩阵", "综合难度:1.0 坑人指数:0.5", "综合难度:1.0 坑人指数:0.6", "a"},
    {"第二关", "千万别手欠!", "综合难度:1.0 坑人指数:0.7", "综合难度:1.0 坑人指数:0.7", "b"},
    {"第三关", "我的密码!", "综合难度:1.0 坑人指数:0.8", "综合难度:1.0 坑人指数:1.0", "c"},
    // "d", the fourth letter, is read as well.
    {"第四关", "两面夹击", "综合难度:1.0 坑人指数:0.9", "综合难度:1.1 坑人指数:1.0", "pd"},
    {"第五关", "天黑请闭眼", "综合难度:1.1 坑人指数:0.8", "综合难度:1.1 坑人指数:0.8", "f"},
}};

// cs[1] when no level is passed is written "0"; the grave accent is read
// as well.
inline constexpr std::string_view no_progress_symbols = "0`";

// cs[1] once every level is passed: the chapter is passed.
inline constexpr int chapter1_passed = static_cast<int>(chapter1.size());

} // namespace yq
