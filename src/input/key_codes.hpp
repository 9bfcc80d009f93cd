// One table of keys for every platform: the key the game polls (its
// virtual-key code, console/keys.hpp) for a key as a terminal, a Windows
// console and a web page name it. The same physical key is the same key of
// the game everywhere, so a play recorded on one platform replays on the
// others.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace yq {

// What a key that is never a key press of the game's maps to: Shift, Alt,
// the Windows and lock keys, the input method's keys. It ends no key wait.
inline constexpr int not_a_key = 0;

// A terminal's key code: a kitty keyboard protocol report's code (letters
// and digits their lower-case ASCII code) or a plain byte's.
int vk_of_terminal(int code);

// A Windows virtual-key code from a console input record. VK_PACKET and 0
// (a character that came without a key) give vk::other: a tap of no key.
int vk_of_windows(int windows_vk);

// A web page's KeyboardEvent.code ("KeyW", "Digit0", "ControlLeft", ...).
// The empty code of a phone's keyboard is no key of the game's.
int vk_of_browser(std::string_view code);

// The KeyboardEvent.code a web page names a key of the game's by ("KeyW",
// "Digit0", "Space", "ControlLeft": the first of its names); empty for a
// key the game never sees, and for vk::other.
std::string browser_code(int vk);

// The keys of a keyboard of the game's own (a web page's on-screen pad):
// every key a screen or level polls (vk::polled), and Space, for the waits
// that any key ends.
std::span<const int> own_keyboard();

} // namespace yq
