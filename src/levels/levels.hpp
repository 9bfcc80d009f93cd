// The five levels of chapter 1, "矩阵探秘".
#pragma once

#include "console/backend.hpp"
#include "levels/level.hpp"

namespace yq {

// Each plays its level once, from its intro to its outcome.
level::Outcome case1(Handle h); // 初探矩阵
level::Outcome case2(Handle h); // 千万别手欠!
level::Outcome case3(Handle h); // 我的密码!
level::Outcome case4(Handle h); // 两面夹击
level::Outcome case5(Handle h); // 天黑请闭眼

} // namespace yq
