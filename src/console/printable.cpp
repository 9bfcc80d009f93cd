/*
 * Walks UTF-8 text once from front to back, copying visible characters and spelling out the others
 * as ASCII escapes. Each round takes at least one byte off the view, so the loop ends. No state
 * outlives a call.
 */
#include "console/printable.hpp"

#include "console/gbk.hpp"

namespace yq {
namespace {

bool hidden(char32_t c, LineEnds line_ends) {
    // Decided before the ranges below, since both also lie under 0x20.
    if (c == '\t' || c == '\n') return line_ends == LineEnds::escaped;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex(std::string& out, char32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex_digits[(value >> shift) & 0xF];
}

void append_byte(std::string& out, unsigned char byte) {
    out += "\\x";
    append_hex(out, byte, 2);
}

void append_character(std::string& out, char32_t c) {
    if (c <= 0x7F) {
        append_byte(out, static_cast<unsigned char>(c));
        return;
    }
    int digits = 4;
    // U+E0041: c >> 16 is 0xE, so five digits; c >> 20 is 0, which stops it. The bound of 8 keeps
    // the shift below 32 bits.
    while (digits < 8 && (c >> (4 * digits)) != 0)
        ++digits;
    out += "\\u{";
    append_hex(out, c, digits);
    out += '}';
}

} // namespace

std::string printable(std::string_view utf8, LineEnds line_ends) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        auto [c, size] = front_character(utf8);
        if (size == 0) {
            append_byte(out, static_cast<unsigned char>(utf8[0]));
            // One byte only, so a valid character right after a bad byte is still read.
            utf8.remove_prefix(1);
            continue;
        }
        if (hidden(c, line_ends))
            append_character(out, c);
        else
            out.append(utf8.substr(0, size));
        utf8.remove_prefix(size);
    }
    return out;
}

} // namespace yq
