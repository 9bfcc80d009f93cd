// The sixteen console attributes: bit 0 blue, bit 1 green, bit 2 red,
// bit 3 intensity, always on black.
#pragma once

#include <array>

namespace yq {

enum Attribute : int {
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    magenta = 5,
    yellow = 6,
    white = 7,
    grey = 8,
    bright_blue = 9,
    bright_green = 10,
    bright_cyan = 11,
    bright_red = 12,
    bright_magenta = 13,
    bright_yellow = 14,
    bright_white = 15,
};

// SGR foreground parameter for each attribute. Terminals order their
// colours red, green, blue, so the console's red and blue bits swap.
inline constexpr std::array<int, 16> sgr_foreground = {
    30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97,
};

} // namespace yq
