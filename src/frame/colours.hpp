// The colour sequences of the sixteen attributes, as a screen and a
// transcript with colours are sent them, and the one rule of when a colour
// goes out: only when it changes, and only before text that shows. All
// inline: it stands in the frame writer's drawing loop.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/gbk.hpp"
#include "console/palette.hpp"

namespace yq {

inline constexpr std::string_view colour_reset = "\x1b[0m";

// The sixteen colour sequences, as the attribute's SGR foreground.
inline constexpr std::array<std::string_view, 16> colour_sequences = {
    "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m",
    "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m", "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m",
};
// ... and the palette's numbers, every one.
constexpr bool sequences_match_the_palette() {
    for (std::size_t a = 0; a < colour_sequences.size(); ++a) {
        std::string_view s = colour_sequences[a];
        int n = (s[2] - '0') * 10 + (s[3] - '0');
        if (s.size() != 5 || n != sgr_foreground[a]) return false;
    }
    return true;
}
static_assert(sequences_match_the_palette());

// The attribute's foreground (its low four bits) as its SGR sequence.
inline std::string_view colour_sequence(int attribute) {
    return colour_sequences[static_cast<std::size_t>(attribute & 15)];
}

// Before `part` (text written in one call, up to a line break) goes through
// `decoder` into `out`: its colour, when the part shows and `shown` (the
// colour last sent) is another one. Blanks look alike in every colour; a
// glyph's first byte alone shows nothing yet, and its colour goes out with
// its second byte.
inline void colour_before(std::string_view part, int attribute, const GbkDecoder& decoder,
                          int& shown, std::string& out) {
    if (attribute == shown) return;
    bool lone_lead =
        part.size() == 1 && gbk_lead(static_cast<unsigned char>(part[0])) && !decoder.holding();
    if (lone_lead || part.find_first_not_of(' ') == std::string_view::npos) return;
    out += colour_sequence(attribute);
    shown = attribute;
}

} // namespace yq
