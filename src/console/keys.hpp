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

} // namespace yq::vk
