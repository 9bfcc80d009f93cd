// The console primitives every screen and level is built from: colour,
// clear, key wait, timed wait, key poll, typewriter text and the title, and
// the few things a screen asks of the console besides (a typed token or
// number, output shown now, typed-ahead keys dropped, a line that outlasts
// the run).
//
// Screens and levels reach the console through these functions alone, never
// through a Backend's own methods. The console handle that every screen is
// given goes to exactly the operations that set a colour (color, colorclear,
// logo and print), and is the target of their colour changes; every other
// operation acts on the console that set_console() installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "console/gbk.hpp"
#include "console/keys.hpp"
#include "console/line_input.hpp"
#include "console/palette.hpp"

namespace yq {

// The console handle, handed to every screen and level: the console that
// their colour changes go to. It is opaque: a screen only passes it on, and
// only the colour primitives reach the console through it.
class Handle {
  public:
    // The run makes it from the console it plays on (a test, from its own).
    Handle(Backend* console) : console_(console) {}

  private:
    friend void color(Handle h, int attribute);
    Backend* console_;
};

// Installs the console that the primitives drive (the run and the tests do).
void set_console(Backend* backend);

// Set attribute: all text written afterwards has this colour.
void color(Handle h, int attribute);
// Key poll: is the key with this virtual-key code held at this instant?
bool key(int vk);

// Sets white (attribute 7), the resting colour.
void colorclear(Handle h);
// Waits for one key press; shows nothing.
void pause();
// Blocks for the truncation toward zero of 1000 x seconds milliseconds.
void wait(double seconds);
// Clears the window; the next text starts at the top left.
void cls();
// The coloured title 新·砚青棠梨坊 and a line break; leaves attribute 7.
void logo(Handle h);
// Ctrl and E held together (the home screen's way to the control panel).
bool Ctrl_E();
// Ctrl and Z held together (the home screen's way to the notice board). The
// name is the game's own: it ends nothing.
bool exit();
// Typewriter: each byte in bright magenta 30 ms after the one before, a
// space as a line break, then attribute 7 and a line break.
void print(std::string text, Handle h);

// The frame being drawn is text that flows: it wraps at the window's edge
// and scrolls like a console's text (the typewriter's frames are so of
// themselves). `scrollable`: the player may scroll it back (the notice
// board).
void text_flows(bool scrollable = false);

// Writing text (GBK bytes) and lines; a line ends with a line break.
void write(std::string_view text);
void line(std::string_view text = {});
// Makes everything written so far visible now, before the run goes on (or
// ends).
void show_now();

// The game's standard input (line_input.hpp), filled from the console's
// typed lines: one token (the save code), one integer (the password), and
// the rest of a line that a failed read left.
std::optional<std::string> read_token();
LineInput::Number read_int();
void discard_line();
// Drops keys typed ahead and not yet read, so that keys pressed during a
// story text do not become part of a typed answer.
void discard_typeahead();

// A line that must stay in sight after the run (a refused save code),
// though the game's screen goes away at the end.
void keep_after_exit(std::string_view gbk_line);

} // namespace yq
