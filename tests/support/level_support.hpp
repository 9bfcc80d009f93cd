// What the level tests share: key scripts, the typewriter's look, reading a
// turn's screen, and playing a level on a console of a case's own.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "levels/level.hpp"
#include "support/support.hpp"

namespace yq::level {
inline void PrintTo(const Pos& p, std::ostream* os) {
    *os << "(" << p.row << "," << p.col << ")";
}
} // namespace yq::level

namespace yq::test {

// A key script of words: one held set of keys per key wait, separated by
// blanks. "D*5" holds D for five turns in a row; "-" is a key let go before
// the polls (nothing held).
inline void script(ScriptBackend& con, std::string_view keys) {
    std::size_t at = 0;
    while (at < keys.size()) {
        std::size_t end = std::min(keys.find(' ', at), keys.size());
        std::string_view token = keys.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        int times = 1;
        if (auto star = token.find('*'); star != std::string_view::npos) {
            times = std::stoi(std::string(token.substr(star + 1)));
            token = token.substr(0, star);
        }
        for (int i = 0; i < times; ++i)
            con.hold(token == "-" ? std::string() : std::string(token));
    }
}

// A key script of letters: each character is one key wait with that key
// held, '.' one with none held; keys held together are written in
// brackets, "[DA]".
inline void keys(ScriptBackend& con, std::string_view script) {
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '.') {
            con.tap();
        } else if (script[i] == '[') {
            auto end = script.find(']', i);
            con.hold(std::string(script.substr(i + 1, end - i - 1)));
            i = end;
        } else {
            con.hold(std::string(1, script[i]));
        }
    }
}

// What the typewriter leaves on a cleared screen: spaces as line breaks,
// then one more.
inline std::string typed(std::string_view text) {
    std::string shown(text);
    for (char& ch : shown)
        if (ch == ' ') ch = '\n';
    return shown + "\n";
}

// A turn's screen in levels 1 to 3: the status line (one or two lines), an
// empty line, then the map, a cell two columns wide.
struct Turn {
    std::string status;
    int map_line = 0;
};
inline Turn turn_of(const Frame& f) {
    auto lines = f.lines();
    Turn t;
    std::size_t i = 0;
    for (; i < lines.size() && !lines[i].empty(); ++i)
        t.status += (i ? "\n" : "") + lines[i];
    t.map_line = static_cast<int>(i) + 1;
    return t;
}
// Every cell of a rows x cols map that shows this glyph.
inline std::vector<level::Pos> cells_showing(const Frame& f, std::string_view glyph, int rows,
                                             int cols) {
    int top = turn_of(f).map_line;
    std::vector<level::Pos> found;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (f.cell(top + r, 2 * c).glyph == glyph) found.push_back({r, c});
    return found;
}

// Plays a level on a console of the case's own until its script ends.
inline void play_on(ScriptBackend& run, level::Outcome (*level_function)(Handle)) {
    set_console(&run);
    try {
        level_function(&run);
    } catch (const ScriptEnd&) {}
}

} // namespace yq::test
