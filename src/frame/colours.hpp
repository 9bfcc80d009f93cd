// The colour sequences of the sixteen attributes, as a screen and a
// transcript with colours are sent them, and the one rule of when a colour
// goes out: only when it changes, and only before text that shows.
#pragma once

#include <string>
#include <string_view>

#include "console/gbk.hpp"

namespace yq {

inline constexpr std::string_view colour_reset = "\x1b[0m";

// The attribute's foreground (its low four bits) as its SGR sequence.
std::string_view colour_sequence(int attribute);

// Before `part` (text written in one call, up to a line break) goes through
// `decoder` into `out`: its colour, when the part shows and `shown` (the
// colour last sent) is another one. Blanks look alike in every colour; a
// glyph's first byte alone shows nothing yet, and its colour goes out with
// its second byte.
void colour_before(std::string_view part, int attribute, const GbkDecoder& decoder, int& shown,
                   std::string& out);

} // namespace yq
