#include "state/state.hpp"

namespace yq {

int coin = 0;
int ac[2] = {0, 0};
int cs[3] = {0, 0, 0};
int c[4] = {0, 2, 0, 0};

void reset_state() {
    coin = 0;
    ac[0] = ac[1] = 0;
    cs[0] = cs[1] = cs[2] = 0;
    c[0] = 0;
    c[1] = 2;
    c[2] = 0;
    c[3] = 0;
}

} // namespace yq
