// The notice board is still to come: until it exists its key does nothing.
#include "screens/screens.hpp"

namespace yq {

void notice(Handle) {}
std::string notice_in() { return {}; }

} // namespace yq
