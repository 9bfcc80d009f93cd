// What one platform must do for the game's console, and nothing more: send
// bytes and read the clock; wait for input, a deadline or a change of the
// window; hand over the input that arrived; switch between key mode and
// line mode and read the bytes of a typed line; tell the window's size,
// throw away unread input and give the terminal back. A port holds only
// calls to its operating system. Every rule of the game's console (key
// waits, timed waits, the typewriter, typed lines, resizing, the end of a
// run) is written once, above the port, in platform_console.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "console/gbk.hpp"
#include "frame/prebuilt_restore.hpp"
#include "frame/screen_size.hpp"
#include "input/console_keys.hpp"
#include "input/input_parser.hpp"

namespace yq {

// One event of a web page's: a key, the focus lost, a wheel step or a new
// size of its terminal.
struct PageEvent {
    enum class Kind { key, focus_lost, wheel, resize };
    Kind kind = Kind::key;
    std::string code; // key: KeyboardEvent.code
    InputEvent::Type type = InputEvent::Type::press;
    bool ctrl = false;
    int wheel = 0; // less than 0 up, more down
    std::int64_t at_us = 0;
};

// Where a port hands over the input that arrived, in the form its platform
// gives it.
class InputSink {
  public:
    virtual ~InputSink() = default;
    // A terminal's bytes.
    virtual void bytes(std::string_view bytes, std::int64_t at_us) = 0;
    // A Windows console's input records, one read of them.
    virtual void records(std::span<const ConsoleRecord> records, std::int64_t at_us) = 0;
    // A web page's events.
    virtual void page(const PageEvent& event) = 0;
};

class Port {
  public:
    virtual ~Port() = default;

    // What the platform is, found once when the port opens.
    struct Traits {
        // The output is a screen; else a transcript (a file, a pipe).
        bool screen = false;
        // A transcript keeps the game's colours (--colours).
        bool transcript_colours = false;
        // The game plays on a screen of its own, left at the end.
        bool alternate_screen = false;
        // ... which may be drawn on the player's own after all (GNU screen
        // with its altscreen off): what the game drew is cleared at the
        // end.
        bool own_screen_uncertain = false;
        // The screen erases in the colour behind in force (a terminal's
        // bce); else the game writes blanks where it erases (GNU screen).
        bool background_erase = true;
        // Every text on the screen stands on black already (a Windows
        // console's attributes, a page's own terminal); else the game
        // paints black behind it, whatever the terminal's own colours.
        bool black_behind = false;
        // The screen is a terminal whose keyboard may speak the kitty
        // protocol: it takes the protocol's queries and focus reports.
        bool terminal_keys = false;
        // The input is a keyboard; else a pipe or a file, whose bytes are
        // the player's script: one key per key wait, and typed lines.
        bool keyboard = false;
        // The keyboard names its keys with presses and releases (a
        // console's records, a page's events); else terminal bytes.
        bool reported_keys = false;
        // The encoding of what is sent, and of typed lines.
        GbkDecoder::Target output = GbkDecoder::Target::utf8;
        GbkDecoder::Target typed = GbkDecoder::Target::utf8;
    };
    virtual Traits traits() const = 0;

    virtual void send(std::string_view bytes) = 0;
    virtual std::int64_t now_us() = 0;

    // What ended a wait.
    enum class Woke {
        input,       // input arrived: take_input has it
        deadline,    // the deadline passed
        window,      // the window changed size
        input_ended, // the input is gone for good (a closed terminal)
        stop,        // stopped from outside: give everything back, then stop()
        resumed,     // continued after a stop by someone else: the port has
                     // taken its terminal again; the screen is to be redrawn
        exit,        // the run must end: exit() says how
    };
    // Blocks until input arrives (only when `for_input`), the deadline
    // passes (-1: none), the window changes size or the run is to end or
    // stop. Never busy: a wait on the input, a timer and the signals.
    virtual Woke wait(std::int64_t deadline_us, bool for_input) = 0;
    // How the run ends after Woke::exit, or when it has been asked to end
    // without a wait seeing it (exit == 0: it has not).
    virtual GameExit exit() = 0;

    // Hands over the input that has arrived, never blocking. False once the
    // input is gone for good.
    virtual bool take_input(InputSink& sink) = 0;

    // Key mode: each key as it comes. Line mode: the platform edits and
    // echoes what the player types. The port starts in line mode.
    virtual void key_mode() = 0;
    virtual void line_mode() = 0;

    // The bytes typed (in line mode) or piped since the last call, in the
    // typed encoding; blocks until some come or something else wakes it.
    struct Typed {
        Woke woke = Woke::input;
        std::string bytes; // with Woke::input
    };
    virtual Typed read_typed() = 0;

    // The window's size; {0, 0} when unknown.
    virtual ScreenSize window() = 0;
    // Throws away input that has come and not been read.
    virtual void discard_input() = 0;
    // Puts the terminal's own settings back as they were found (the bytes
    // that undo the screen's modes are the console's, sent before). Safe
    // to call more than once.
    virtual void give_back() = 0;
    // Stops the process after give_back until it is continued, then takes
    // the terminal again in the mode it was in.
    virtual void stop() {}

    // Where a dying process finds the bytes that give the screen back: the
    // console keeps it up to date. Null: nowhere.
    virtual PrebuiltRestore* emergency() { return nullptr; }
    // Is the key with this Windows virtual-key code physically down now?
    virtual bool physically_down(int windows_vk) {
        (void)windows_vk;
        return true;
    }
    // The mouse wheel is wanted in key mode (the notice board) or not.
    virtual void want_wheel(bool on) { (void)on; }
    // The frame being drawn is text that flows (a story, the notice board,
    // the login: it wraps at the window's edge) or, from each clear on, a
    // picture (a menu, a level's map), which a page may show in a larger
    // font than the window's when it fits.
    virtual void frame_flows(bool flows) { (void)flows; }
};

} // namespace yq
