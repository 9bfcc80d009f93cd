// Virtual-key codes the game polls, named as on the Windows keyboard.
#pragma once

namespace yq::vk {

inline constexpr int back = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int control = 17;
inline constexpr int escape = 27;
inline constexpr int space = 32;
// Any other key that ends a key wait but that no screen polls.
inline constexpr int other = 255;

// A letter key has the code of its upper-case letter, a main-row digit
// the code of its digit.
constexpr int letter(char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
constexpr int digit(int d) {
    return '0' + d;
}

// Every key that some screen or level polls. A keyboard of the game's own
// (the web page's on-screen pad) is made from this list, so a key polled
// anywhere must be here; key() checks it in a debug build.
inline constexpr int polled[] = {
    letter('W'), letter('A'), letter('S'), letter('D'), digit(0),    digit(1),
    digit(2),    digit(3),    digit(4),    digit(5),    digit(6),    digit(7),
    digit(8),    digit(9),    letter('B'), letter('Y'), letter('N'), letter('E'),
    letter('T'), letter('K'), letter('Z'), control,
};

constexpr bool is_polled(int vk) {
    for (int k : polled)
        if (k == vk) return true;
    return false;
}

} // namespace yq::vk
