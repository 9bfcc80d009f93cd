// Levels still to come: each returns at once, as after its end.
#include "levels/levels.hpp"

namespace yq {

void case1(Handle) {}
void case2(Handle) {}
void case3(Handle) {}
void case4(Handle) {}
void case5(Handle) {}

} // namespace yq
