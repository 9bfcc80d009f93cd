// The cells of a libvterm screen: their code points as UTF-8, and the
// .cells form that scripts/screenshots.py draws, a "cell ROW COL WIDTH FG
// CODEPOINTS" line for every cell that is not blank, FG the palette index
// (terminal order) or -1 for the default colour, CODEPOINTS the cell's
// characters in hex joined by '+'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vterm.h>

namespace yq::pty {

// A code point (of a cell, or of a JSON escape) as UTF-8.
inline void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Every cell of the screen that is not blank, in the .cells form.
inline void write_screen_cells(std::ostream& out, VTermScreen* screen, int rows, int cols) {
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            std::uint32_t first = cell.chars[0];
            if (first == 0 || first == ' ' || first == 0xFFFFFFFF) continue;
            int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1
                     : VTERM_COLOR_IS_INDEXED(&cell.fg)  ? cell.fg.indexed.idx
                                                         : -1;
            out << "cell " << row << ' ' << col << ' ' << int{cell.width} << ' ' << fg << ' ';
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%s%X", i > 0 ? "+" : "", cell.chars[i]);
                out << hex;
            }
            out << '\n';
        }
    }
}

} // namespace yq::pty
