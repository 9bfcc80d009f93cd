// Drawing on a Windows console that takes no escape sequences (before
// Windows 10 1511): the frame writer's bytes are split into the steps that
// the console's own calls draw (text, colour, cursor home, erasing to the
// end of the line or the window, the cursor shown or hidden). Pure, so that
// the split is tested everywhere; the Windows port makes the calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yq {

struct DrawStep {
    enum class Kind {
        text,        // UTF-8 text, line breaks ("\r\n") included
        attribute,   // a console attribute; -1: the one the console had
        home,        // the cursor to the top left of the window
        erase_line,  // blanks from the cursor to the end of its line
        erase_below, // blanks from the cursor to the end of the window
        cursor,      // the cursor shown (value 1) or hidden (0)
    };
    Kind kind = Kind::text;
    std::string text;
    int value = 0;
    bool operator==(const DrawStep&) const = default;
};

// The steps for one flush of bytes. Sequences the console has no use for
// (synchronized output, the alternate screen, focus reports) are dropped.
std::vector<DrawStep> draw_steps(std::string_view bytes);

} // namespace yq
