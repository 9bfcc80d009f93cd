// The control panel is still to come: until it exists its key does nothing.
#include "screens/screens.hpp"

namespace yq {

void ctrl(Handle) {}

} // namespace yq
