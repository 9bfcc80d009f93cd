// The encoding of the player's terminal, from its locale: nearly always
// UTF-8; a GBK or GB18030 terminal takes the game's bytes as they are.
#pragma once

#include <optional>
#include <string_view>

#include "console/gbk.hpp"

namespace yq {

struct Locale {
    // The C library's codeset for the locale, when the locale could be
    // loaded ("UTF-8", "GBK", "ANSI_X3.4-1968"); nothing when it could not.
    std::optional<std::string_view> codeset;
    // LC_ALL, LC_CTYPE and LANG, in that order; nothing when unset or empty.
    std::optional<std::string_view> lc_all, lc_ctype, lang;
};

// A loaded GBK locale says GBK; otherwise the first of LC_ALL, LC_CTYPE
// and LANG that is set decides by its name; UTF-8 is the safe default.
GbkDecoder::Target terminal_encoding(const Locale& locale);

} // namespace yq
