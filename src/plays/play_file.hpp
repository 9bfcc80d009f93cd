// A play kept as text: the settings it started from, then every key event
// the held-key model took in and every line the player typed, each with its
// time in milliseconds from the start. The game has no randomness, so these
// are enough to play it again exactly. docs/plays.md describes the format.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.hpp"
#include "input/keyboard.hpp"
#include "state/settings.hpp"

namespace yq {

inline constexpr int play_format = 1;

struct PlayEvent {
    enum class Kind {
        key,     // a press, repeat or release (report)
        forget,  // the held keys were forgotten (focus lost, a typed line)
        go,      // a key wait ended here
        line,    // a line typed (text; nothing when the input had ended)
        discard, // keys typed ahead of a prompt were dropped
        end,     // the play ended with this exit status
    };
    std::int64_t ms = 0;
    Kind kind = Kind::key;
    Keyboard::Report key;
    std::optional<std::string> text;
    int status = 0;
    int line_number = 0; // where it stood in the file (0: not from a file)
    bool operator==(const PlayEvent& o) const {
        return ms == o.ms && kind == o.kind && key == o.key && text == o.text && status == o.status;
    }
};

struct Play {
    enum class Keys { exact, approximate, piped };
    int format = play_format;
    std::string game;
    Keys keys = Keys::exact;
    // The settings of the control panel when the play began.
    Settings settings;
    // The first line typed, at the login, and when it came.
    std::optional<std::string> login;
    // Or the code the login took from the save file (--continue).
    std::optional<std::string> continued;
    std::int64_t login_ms = 0;
    std::vector<PlayEvent> events;
};

// A play file that cannot be read, or a play that does not fit the game.
struct PlayError : std::runtime_error {
    PlayError(int at_line, const std::string& message)
        : std::runtime_error(message), line(at_line) {}
    int line; // 0: the file as a whole
};

// Reads a play file; throws PlayError naming the first line that is wrong.
Play parse_play(std::string_view text);

// The header's lines (up to the events) and one event's line, each with its
// line end.
std::string format_header(const Play& play);
std::string format_event(const PlayEvent& event, Play::Keys keys);

// Key names as the file writes them: A to Z, 0 to 9, Ctrl, Enter, ...,
// vkN for the rest; -1 for a name that is none of them.
std::string key_name(int vk);
int key_of_name(std::string_view name);

// Typed text in one word: printable ASCII as it is, \n, \\ and \xHH for the
// rest (the space included, so the word never ends in a blank).
std::string escape_text(std::string_view bytes);
std::optional<std::string> unescape_text(std::string_view word);

// The held-key model a play is answered from, when recorded and when
// played back alike: one key per wait for a piped play; otherwise each
// report says itself whether it is exact.
Keyboard played_keyboard(Play::Keys keys);
// A key event or a forgetting, taken in by that model.
void take_in(Keyboard& keyboard, const PlayEvent& event);

// "0.4.0" and "0.4.7" share a major version; plays travel between them.
bool same_major(std::string_view a, std::string_view b);

} // namespace yq
