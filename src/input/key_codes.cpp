#include "input/key_codes.hpp"

#include <array>
#include <span>

#include "console/keys.hpp"
#include "input/input_parser.hpp"

namespace yq {
namespace {

// A key the game knows by name, as each platform names it. Letters and the
// main row's digits follow a rule of their own (below); every key in no
// row is vk::other, a key that ends a key wait and that no screen polls
// (the keypad's digits among them: they are other keys than the main
// row's).
struct NamedKey {
    int vk;
    std::span<const int> terminal;
    std::span<const int> windows;
    std::span<const std::string_view> browser;
};

constexpr int control_terminal[] = {left_control_code, right_control_code};
constexpr int control_windows[] = {0x11, 0xA2, 0xA3};
constexpr std::string_view control_browser[] = {"ControlLeft", "ControlRight"};
constexpr int enter_terminal[] = {13, 57414}; // Enter, and the keypad's
constexpr int enter_windows[] = {0x0D};
constexpr std::string_view enter_browser[] = {"Enter", "NumpadEnter"};
constexpr int back_terminal[] = {127, 8};
constexpr int back_windows[] = {0x08};
constexpr std::string_view back_browser[] = {"Backspace"};
constexpr int tab_code[] = {9};
constexpr std::string_view tab_browser[] = {"Tab"};
constexpr int escape_code[] = {27};
constexpr std::string_view escape_browser[] = {"Escape"};
constexpr int space_code[] = {32};
constexpr std::string_view space_browser[] = {"Space"};
// Shift, Alt, Caps Lock, the Windows keys, Num Lock, Scroll Lock, left and
// right Shift and Alt, the input method's keys. (The kitty protocol's
// modifier and lock keys come from the parser's own list.)
constexpr int never_windows[] = {0x10, 0x12, 0x14, 0x5B, 0x5C, 0x90, 0x91, 0xA0, 0xA1, 0xA4, 0xA5,
                                 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F, 0xE5};
constexpr std::string_view never_browser[] = {
    "ShiftLeft", "ShiftRight", "AltLeft", "AltRight", "MetaLeft",    "MetaRight", "CapsLock",
    "NumLock",   "ScrollLock", "Fn",      "FnLock",   "ContextMenu", "",          "Unidentified"};

constexpr NamedKey named_keys[] = {
    {vk::control, control_terminal, control_windows, control_browser},
    {vk::enter, enter_terminal, enter_windows, enter_browser},
    {vk::back, back_terminal, back_windows, back_browser},
    {vk::tab, tab_code, tab_code, tab_browser},
    {vk::escape, escape_code, escape_code, escape_browser},
    {vk::space, space_code, space_code, space_browser},
    {not_a_key, {}, never_windows, never_browser},
};

template <class T, class Of>
int lookup(T code, Of&& names_of) {
    for (const NamedKey& k : named_keys)
        for (const auto& n : names_of(k))
            if (n == code) return k.vk;
    return vk::other;
}

constexpr auto own_keys = [] {
    std::array<int, std::size(vk::polled) + 1> keys{};
    std::size_t n = 0;
    for (int k : vk::polled)
        keys[n++] = k;
    keys[n] = vk::space;
    return keys;
}();
static_assert(!vk::is_polled(vk::space), "Space is polled now: own_keys has it twice");

} // namespace

int vk_of_terminal(int code) {
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z') return code;
    if (code >= '0' && code <= '9') return code;
    if (modifier_code(code) && code != left_control_code && code != right_control_code)
        return not_a_key;
    return lookup(code, [](const NamedKey& k) { return k.terminal; });
}

int vk_of_windows(int windows_vk) {
    if ((windows_vk >= 'A' && windows_vk <= 'Z') || (windows_vk >= '0' && windows_vk <= '9'))
        return windows_vk;
    return lookup(windows_vk, [](const NamedKey& k) { return k.windows; });
}

std::string browser_code(int vk) {
    if (vk >= 'A' && vk <= 'Z') return std::string("Key") + static_cast<char>(vk);
    if (vk >= '0' && vk <= '9') return std::string("Digit") + static_cast<char>(vk);
    for (const NamedKey& k : named_keys)
        if (k.vk == vk && k.vk != not_a_key && !k.browser.empty())
            return std::string(k.browser.front());
    return {};
}

std::span<const int> own_keyboard() {
    return own_keys;
}

int vk_of_browser(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return code[3];
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return code[5];
    return lookup(code, [](const NamedKey& k) { return k.browser; });
}

} // namespace yq
