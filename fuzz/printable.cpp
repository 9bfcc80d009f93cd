// Every message the game writes outside its screens passes printable() on
// its way out, with names and arguments that anyone may have chosen. Whatever
// it gets, what it gives must be well-formed text with no control, bidi
// control or invisible character in it (but the tab and line feed of a
// message), in UTF-8 and once converted to GBK; it must show what was there,
// so that undoing its escapes gives the input back; and what it gives it
// must give again unchanged.
//
// Input: byte 0 picks the line ends (even: a name, odd: a message); the
// rest is the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/gbk.hpp"
#include "console/printable.hpp"
#include "fuzz_check.hpp"

namespace {

// The characters the rule hides, written out again on their own.
bool invisible(std::uint32_t c) {
    return c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           (c >= 0xE0000 && c <= 0xE007F);
}

bool nothing_invisible(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto [c, size] = yq::front_character(s.substr(i));
        FUZZ_CHECK(size != 0); // strict_text has said it is well-formed
        if (invisible(c)) return false;
        i += size;
    }
    return true;
}

int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The escapes turned back into what they stand for (for a text that held
// no backslash of its own).
std::string undone(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            out += s[i++];
            continue;
        }
        FUZZ_CHECK(i + 3 < s.size() || (i + 3 == s.size() && s[i + 1] == 'x'));
        if (s[i + 1] == 'x') {
            int high = hex_value(s[i + 2]), low = hex_value(s[i + 3]);
            FUZZ_CHECK(high >= 0 && low >= 0);
            out += static_cast<char>(high << 4 | low);
            i += 4;
            continue;
        }
        FUZZ_CHECK(s[i + 1] == 'u' && s[i + 2] == '{');
        std::size_t end = s.find('}', i + 3);
        FUZZ_CHECK(end != std::string_view::npos && end - (i + 3) >= 4 && end - (i + 3) <= 6);
        std::uint32_t c = 0;
        for (std::size_t k = i + 3; k < end; ++k) {
            int v = hex_value(s[k]);
            FUZZ_CHECK(v >= 0);
            c = c << 4 | static_cast<std::uint32_t>(v);
        }
        FUZZ_CHECK(c > 0x7F && c <= 0x10FFFF);
        append_utf8(out, c);
        i = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto line_ends = (data[0] & 1) != 0 ? yq::LineEnds::kept : yq::LineEnds::escaped;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool kept = line_ends == yq::LineEnds::kept;
    auto allowed = [kept](std::string_view s, std::size_t i) {
        return kept && (s[i] == '\n' || s[i] == '\t');
    };

    std::string shown = yq::printable(text, line_ends);
    FUZZ_CHECK(yq::fuzz::strict_text(shown, allowed));
    FUZZ_CHECK(nothing_invisible(shown));
    // No character grows past its longest escape.
    FUZZ_CHECK(shown.size() <= 10 * text.size());
    FUZZ_CHECK(yq::printable(shown, line_ends) == shown);
    if (text.find('\\') == std::string_view::npos) FUZZ_CHECK(undone(shown) == text);
    // A text with nothing to hide is shown as it is.
    if (yq::fuzz::strict_text(text, allowed) && nothing_invisible(text)) FUZZ_CHECK(shown == text);

    // A GBK terminal gets ASCII, the euro's one byte (0x80), whole pairs
    // and '?', and no control.
    std::string gbk = yq::gbk(shown);
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        auto b = static_cast<unsigned char>(gbk[i]);
        if (b == 0x80) continue;
        if (b < 0x80) {
            FUZZ_CHECK(b >= 0x20 ? b != 0x7F : allowed(gbk, i));
            continue;
        }
        FUZZ_CHECK(yq::gbk_lead(b) && i + 1 < gbk.size() &&
                   yq::gbk_trail(static_cast<unsigned char>(gbk[i + 1])));
        ++i;
    }
    return 0;
}
