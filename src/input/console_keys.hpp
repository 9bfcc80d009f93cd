// Held keys from the Windows console's input records. The console reports
// each key's press (and its autorepeat) and its release, named by the
// virtual-key code, while its window has the focus; this turns one read of
// those records into reports to the held-key model. Pure: the records come
// in as a small struct of our own, so that the rules are tested on every
// platform with a fake source of records.
//
// A press and its release in the same read come from a console that is fed
// keys rather than a keyboard (a pipe or a pty, as under Wine; a ConPTY
// terminal without win32-input-mode): they count as a key byte does in a
// legacy terminal. Every other press holds its key until its release.
//
// Gaps in the records: the classic console host never sends the release of
// a letter let go while Ctrl or Shift is held, and an input method may take
// a key's release for its own. So before the held keys are polled, each key
// the records hold down is confirmed with the keyboard's physical state
// (`Probe`, GetAsyncKeyState on Windows); a key found up is released. Only
// keys the records hold are asked about: a key typed into another window
// never counts. Keys the input method swallowed (VK_PROCESSKEY) are never
// counted as down at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>

#include "input/keyboard.hpp"

namespace yq {

// One input record, as the Windows backend copies it from INPUT_RECORD.
struct ConsoleRecord {
    // wheel: a MOUSE_EVENT with MOUSE_WHEELED; window: a
    // WINDOW_BUFFER_SIZE_EVENT.
    enum class Kind { key, focus, wheel, window, other };
    Kind kind = Kind::other;
    // key: bKeyDown (a press or a repeat); focus: bSetFocus; wheel: turned
    // toward the player (the text scrolls on, down).
    bool down = false;
    // wVirtualKeyCode; the Windows backend names the two Ctrl keys
    // VK_LCONTROL and VK_RCONTROL (the console says VK_CONTROL for both).
    int vk = 0;
    // LEFT_CTRL_PRESSED or RIGHT_CTRL_PRESSED in dwControlKeyState.
    bool ctrl = false;
};

// Windows virtual-key codes the records carry.
namespace win_vk {
inline constexpr int control = 0x11;
inline constexpr int left_control = 0xA2;
inline constexpr int right_control = 0xA3;
inline constexpr int process_key = 0xE5; // the input method took the key
inline constexpr int packet = 0xE7;      // a character without a key
} // namespace win_vk

class ConsoleKeys {
  public:
    // Is the key with this Windows virtual-key code physically down now?
    using Probe = std::function<bool(int windows_vk)>;
    explicit ConsoleKeys(Keyboard& keyboard, Probe probe = {})
        : keyboard_(keyboard), probe_(std::move(probe)) {}

    // The records of one read, in order.
    void take(std::span<const ConsoleRecord> records, std::int64_t now_us);
    // Releases the keys the records hold but the keyboard no longer does.
    void confirm(std::int64_t now_us);
    // Forgets the keys held (line input came in between).
    void forget() { down_.clear(); }

    // The key the game polls for a Windows virtual-key code: its own code
    // for letters, main-row digits and a few named keys, vk::control for
    // either Ctrl, vk::other for the rest; 0 for keys that are never a key
    // press of the game's (Shift, Alt, the Windows and lock keys, the input
    // method's keys); no_key for a character that came without a key.
    static int game_vk(int windows_vk);
    static constexpr int no_key = -1;

  private:
    void release(int windows_vk, int game, bool ctrl, std::int64_t now_us);
    Keyboard& keyboard_;
    Probe probe_;
    std::map<int, int> down_; // Windows virtual-key code -> the game's
};

} // namespace yq
