// The achievements list is still to come: until it exists its key does nothing.
#include "screens/screens.hpp"

namespace yq {

void atimet(Handle) {}

} // namespace yq
