// Screens still to come: until they exist their keys do nothing.
#include <string>

#include "screens/screens.hpp"

namespace yq {

void ch_case1(Handle) {}
void ctrl(Handle) {}
void atimet(Handle) {}
void notice(Handle) {}
std::string notice_in() {
    return {};
}

} // namespace yq
