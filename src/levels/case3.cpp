// Level 3 is still to come: it returns at once, as after its end.
#include "levels/levels.hpp"

namespace yq {

void case3(Handle) {}

} // namespace yq
