// The one narrow door between the game and whatever shows it: the platform
// console (a terminal, the Windows console, a web page), the consoles that
// record, replay and cast a play, a scripted console for tests. Only the
// console primitives (console.hpp) call a backend; screens and levels call
// those primitives, and hold the console as an opaque Handle that they only
// pass on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yq {

class Keyboard;

class Backend {
  public:
    virtual ~Backend() = default;

    // Text is GBK bytes; a '\n' inside it is a line break. Nothing written
    // is held back past clear(), pause(), sleep_until() or read_line().
    virtual void write(std::string_view gbk) = 0;
    virtual void set_attribute(int attribute) = 0;
    virtual void clear() = 0;
    // Makes everything written so far visible now (the typewriter's byte).
    virtual void flush() = 0;

    // Blocks until the player presses a key (not a modifier alone).
    virtual void pause() = 0;
    // Is the key, named by its virtual-key code, held down at this instant?
    virtual bool key_down(int vk) = 0;

    // Monotonic clock in microseconds and a sleep to an absolute point on
    // it, so that paced output does not drift.
    virtual std::int64_t now_us() = 0;
    virtual void sleep_until(std::int64_t deadline_us) = 0;

    // One line typed with echo, its '\n' included; at the end of input the
    // rest without one, or nothing when no byte is left.
    virtual std::optional<std::string> read_line() = 0;
    // Drops keyboard input that is queued but not yet read, so that keys
    // pressed during a story text do not become part of a typed answer.
    virtual void discard_typeahead() = 0;

    // The frame being drawn is text that flows (a story, an outcome, the
    // notice board, the login): it wraps at the window's edge and scrolls
    // like a console's text, where a picture asks for a larger window.
    // `scrollable`: the player may scroll it back while a key is awaited.
    virtual void text_frame(bool scrollable) { (void)scrollable; }

    // A line that must stay in sight after the run (a refused save code):
    // a backend whose game screen goes away at the end writes it again, in
    // the current colour, on the screen that comes back.
    virtual void keep_after_exit(std::string_view gbk_line) { (void)gbk_line; }

    // The held-key model behind key_down, for those who listen to it (a
    // recorded play); nothing when keys do not come from one.
    virtual Keyboard* keyboard() { return nullptr; }
};

// Thrown to end the run from deep inside a screen (a refused save code, the
// end of the keyboard input, an interrupt); the run catches it, gives the
// terminal back and exits with the status.
struct GameExit {
    int status = 0;
    int signal = 0; // re-raised after the terminal is restored, when not 0
};

// The statuses the game ends with besides a refused code's 1 and 2: a
// shell's for Ctrl+C, and the usual ones for what stops a run before play.
inline constexpr int interrupted_status = 130; // Ctrl+C, as a shell reports SIGINT
inline constexpr int usage_status = 64;        // EX_USAGE: a bad option or --dir
inline constexpr int data_error_status = 65;   // EX_DATAERR: a play that cannot be read
inline constexpr int no_input_status = 66;     // EX_NOINPUT: a play file that cannot be opened
inline constexpr int cant_create_status = 73;  // EX_CANTCREAT: a file or folder not made
inline constexpr int io_error_status = 74;     // EX_IOERR: a play or cast that could not be written

} // namespace yq
