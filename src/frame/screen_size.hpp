// How much window a screen needs, and what stands in its place when the
// window is smaller: the same rule on every platform. A backend that knows
// its window's size hands it to the frame writer, which measures each frame
// as it is written and asks these functions whether it fits.
//
// What a frame needs is measured from the frame itself, from its clear to
// now, so that every screen (the menus, the level maps, the notice board, a
// story text that grows as it is typed) is measured alike and none has to
// declare its size:
//   - columns: its widest line, a GBK glyph two columns, any other byte one;
//   - rows: its line breaks plus one, for the line the cursor stands on
//     (a frame of n full lines ends below them: a window of n rows would
//     scroll its first line away).
#pragma once

#include <string>
#include <string_view>

namespace yq {

struct ScreenSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The size of a frame as its GBK text is written, piece by piece.
class FrameMeasure {
  public:
    void feed(std::string_view gbk);
    ScreenSize needs() const;

  private:
    int column_ = 0;
    int widest_ = 0;
    int breaks_ = 0;
    bool lead_pending_ = false; // a glyph's first byte, its second to come
};

// A window of unknown size (either side 0 or less: a transcript, a terminal
// that does not say) is never too small.
bool too_small(ScreenSize needs, ScreenSize window);

// The notice shown in place of a frame that does not fit: GBK text with '\n'
// between its lines and none after the last, on one line when the window is
// wide enough, else on four short ones.
std::string too_small_notice(ScreenSize needs, ScreenSize window);

// The notice's colour: bright yellow, as the game's hints.
inline constexpr int too_small_attribute = 14;

} // namespace yq
