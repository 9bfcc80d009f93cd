/*
 * Defines the run's globals and converts the settings between named values and the ints in c.
 */
#include "state/state.hpp"

namespace yq {

int coin = 0;
int ac[2] = {achievement_locked, unused};
int cs[3] = {reserved_clear, no_level_passed, unused};
int c[4] = {unused, normal_mode, stories_shown, names_hidden};

Settings settings() {
    // Other values still map: 2 in c[2] reads as stories off, 2 in c[3] as names on.
    return {c[1], c[2] == stories_shown, c[3] != names_hidden};
}

void set_settings(const Settings& s) {
    c[1] = s.difficulty;
    c[2] = s.stories ? stories_shown : stories_hidden;
    c[3] = s.all_names ? names_shown : names_hidden;
}

void reset_state() {
    coin = 0;
    ac[0] = achievement_locked;
    ac[1] = unused;
    cs[0] = reserved_clear;
    cs[1] = no_level_passed;
    cs[2] = unused;
    c[0] = unused;
    // Settings' defaults make c[1] to c[3] 2, 0, 0, the same as the initialiser of c.
    set_settings({});
}

} // namespace yq
