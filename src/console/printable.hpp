// Text that the game did not write itself (a file name, a command-line
// argument, an error text of the system) made safe to show on a terminal
// outside the game's screens, as ls and less show such names: every
// character that a terminal could take as a command, or that hides or
// reorders what is shown, becomes a visible escape in plain ASCII, so it
// reads the same in a UTF-8 and in a GBK terminal.
//
// The rule, exactly (the web page mirrors it in JavaScript):
//
// The text is read as UTF-8, left to right.
//  - A byte that begins no well-formed UTF-8 character (a stray
//    continuation byte, a cut sequence, an overlong form, a surrogate,
//    a code past U+10FFFF) becomes \xHH, two upper-case hexadecimal digits
//    of that byte, and reading goes on at the next byte.
//  - A character is hidden when it is
//      U+0000 to U+001F (C0 controls; but U+0009 tab and U+000A line feed
//        stay as they are when line ends are kept),
//      U+007F to U+009F (DEL and the C1 controls),
//      U+061C, U+180E, U+200B to U+200F, U+2028 to U+202E, U+2060 to
//        U+2064, U+2066 to U+206F, U+FEFF, U+FFF9 to U+FFFB (bidi controls,
//        zero-width characters and separators, invisible formatting),
//      U+E0000 to U+E007F (tag characters).
//    A hidden character up to U+007F becomes \xHH (U+001B is \x1B); one
//    above becomes \u{HHHH}: at least four upper-case hexadecimal digits
//    of its code point (U+009D is \u{009D}, U+E0041 is \u{E0041}).
//  - Every other character stays as it is. A backslash is no escape of its
//    own (a Windows path reads as it is), so the escapes show what was
//    there without being a way back.
// In JavaScript, whose strings are UTF-16, a lone surrogate (no pair)
// stands where an ill-formed byte would, and becomes \u{HHHH} as well.
#pragma once

#include <string>
#include <string_view>

namespace yq {

enum class LineEnds {
    kept,    // a message of several lines: tab and line feed stay
    escaped, // a name inside a message: they become \x09 and \x0A too
};

std::string printable(std::string_view utf8, LineEnds line_ends);

} // namespace yq
