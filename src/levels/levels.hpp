// The five levels of chapter 1, "矩阵探秘".
#pragma once

#include <iterator>

#include "console/console.hpp"
#include "levels/level.hpp"
#include "state/chapter.hpp"

namespace yq {

// Each plays its level once, from its intro to its outcome.
level::Outcome case1(Handle h); // 初探矩阵
level::Outcome case2(Handle h); // 千万别手欠!
level::Outcome case3(Handle h); // 我的密码!
level::Outcome case4(Handle h); // 两面夹击
level::Outcome case5(Handle h); // 天黑请闭眼

// The plays of the chapter's levels, in the order of its table
// (state/chapter.hpp).
using LevelPlay = level::Outcome (*)(Handle);
inline constexpr LevelPlay chapter1_plays[] = {case1, case2, case3, case4, case5};
static_assert(std::size(chapter1_plays) == chapter1.size(),
              "one play for each level of the chapter");

} // namespace yq
