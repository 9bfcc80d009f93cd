// The console primitives every screen and level is built from: colour,
// clear, key wait, timed wait, key poll, typewriter text and the title.
#pragma once

#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "console/gbk.hpp"
#include "console/keys.hpp"
#include "console/palette.hpp"

namespace yq {

// Installs the console that the primitives drive (main and the tests do).
void set_console(Backend* backend);
// The console handle of standard output, as main takes it at start.
Handle std_handle();

// Set attribute: all text written afterwards has this colour.
void color(Handle h, int attribute);
// Key poll: is the key with this virtual-key code held at this instant?
bool key(int vk);

void colorclear(Handle h);
// Waits for one key press; shows nothing.
void pause();
// Blocks for the truncation toward zero of 1000 x seconds milliseconds.
void wait(double seconds);
// Clears the window; the next text starts at the top left.
void cls();
// The coloured title 新·砚青棠梨坊 and a line break; leaves attribute 7.
void logo(Handle h);
// Ctrl and E held together; Ctrl and Z held together (it ends nothing).
bool Ctrl_E();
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

} // namespace yq
