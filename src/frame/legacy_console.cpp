/*
 * Splits terminal output into drawing steps, in the order the bytes came. draw_steps cuts at each
 * Escape, gives the plain text before it to add_text and a finished control sequence to
 * add_sequence, and both append to the same list. Nothing is kept between calls, so a sequence
 * must be whole within one call.
 */
#include "frame/legacy_console.hpp"

#include "console/palette.hpp"

namespace yq {
namespace {

// The console attribute of an SGR foreground parameter; -1 for a reset.
int attribute_of_sgr(int sgr) {
    if (sgr == 0 || sgr == 39) return -1;
    // The position in the table is the attribute itself, so the table's order matters.
    for (std::size_t a = 0; a < sgr_foreground.size(); ++a)
        if (sgr_foreground[a] == sgr) return static_cast<int>(a);
    return -2; // not a colour of ours
}

void add_text(std::vector<DrawStep>& steps, std::string_view text) {
    if (text.empty()) return;
    // Text around a dropped sequence joins up: "ab", an unknown sequence, then "cd" make one step,
    // "abcd".
    if (!steps.empty() && steps.back().kind == DrawStep::Kind::text)
        steps.back().text += text;
    else
        steps.push_back({DrawStep::Kind::text, std::string(text), 0});
}

// One control sequence (after ESC '['): its parameters and final byte.
void add_sequence(std::vector<DrawStep>& steps, std::string_view params, char final_byte) {
    using Kind = DrawStep::Kind;
    bool private_mode = !params.empty() && params[0] == '?';
    if (private_mode) params.remove_prefix(1);
    int number = 0;
    bool have_number = false;
    for (char ch : params) {
        if (ch < '0' || ch > '9') return; // several parameters: none of ours
        number = number * 10 + (ch - '0');
        have_number = true;
    }
    // "?25l" arrives here as 25 with final byte 'l' and gives a cursor step of value 0.
    if (private_mode) {
        if (number == 25 && (final_byte == 'h' || final_byte == 'l'))
            steps.push_back({Kind::cursor, {}, final_byte == 'h' ? 1 : 0});
        return;
    }
    switch (final_byte) {
    case 'm': {
        int a = attribute_of_sgr(have_number ? number : 0);
        if (a != -2) steps.push_back({Kind::attribute, {}, a});
        return;
    }
    case 'H':
        if (!have_number) steps.push_back({Kind::home, {}, 0});
        return;
    case 'K':
        // A missing parameter leaves 0, so "K" and "0K" both erase; "1K" and "2K" are dropped.
        if (number == 0) steps.push_back({Kind::erase_line, {}, 0});
        return;
    case 'J':
        if (number == 0) steps.push_back({Kind::erase_below, {}, 0});
        return;
    default:
        return;
    }
}

} // namespace

std::vector<DrawStep> draw_steps(std::string_view bytes) {
    std::vector<DrawStep> steps;
    while (!bytes.empty()) {
        auto esc = bytes.find('\x1b');
        // Without an Escape, esc is npos and substr takes all that is left.
        add_text(steps, bytes.substr(0, esc));
        if (esc == std::string_view::npos) break;
        bytes.remove_prefix(esc + 1);
        if (bytes.empty() || bytes[0] != '[') continue; // a lone Escape: dropped
        bytes.remove_prefix(1);
        std::size_t end = 0;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x40 ||
                                      static_cast<unsigned char>(bytes[end]) > 0x7E))
            ++end;
        if (end == bytes.size()) break; // cut short: nothing to draw
        add_sequence(steps, bytes.substr(0, end), bytes[end]);
        bytes.remove_prefix(end + 1);
    }
    return steps;
}

} // namespace yq
