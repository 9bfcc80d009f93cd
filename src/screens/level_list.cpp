// The level list is still to come: until it exists its key does nothing.
#include "screens/screens.hpp"

namespace yq {

void ch_case1(Handle) {}

} // namespace yq
