// Level 1 is still to come: it returns at once, as after its end.
#include "levels/levels.hpp"

namespace yq {

void case1(Handle) {}

} // namespace yq
