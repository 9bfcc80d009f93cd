// Level 5 is still to come: it returns at once, as after its end.
#include "levels/levels.hpp"

namespace yq {

void case5(Handle) {}

} // namespace yq
