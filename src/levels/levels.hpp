// The five levels of chapter 1, "矩阵探秘".
#pragma once

#include "console/backend.hpp"

namespace yq {

void case1(Handle h); // 初探矩阵
void case2(Handle h); // 千万别手欠!
void case3(Handle h); // 我的密码!
void case4(Handle h); // 两面夹击
void case5(Handle h); // 天黑请闭眼

} // namespace yq
