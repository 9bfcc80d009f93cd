// What the level tests share: key scripts in the routes' words, the
// typewriter's look, reading a turn's screen, and playing a level on a
// console of a case's own.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "levels/level.hpp"
#include "levels/levels.hpp"
#include "support/route.hpp"
#include "support/support.hpp"

namespace yq::level {
inline void PrintTo(const Pos& p, std::ostream* os) {
    *os << "(" << p.row << "," << p.col << ")";
}
} // namespace yq::level

namespace yq::test {

// Puts a route's words (route.hpp) into the scripted console: each word
// one key wait with its keys held, a tap holding nothing, and a typed line
// for the next prompt.
inline void script(ScriptBackend& con, std::string_view words) {
    for (const RouteStep& s : route_steps(words)) {
        if (s.line)
            con.type(*s.line);
        else if (s.tap())
            con.tap();
        else
            con.hold(s.keys);
    }
}

// How many key waits and typed lines a route's words hold.
inline std::size_t steps_in(std::string_view words) {
    return route_steps(words).size();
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
// Every cell of a turn's map (levels 1 to 3) that shows this glyph.
inline std::vector<level::Pos> cells_showing(const Frame& f, std::string_view glyph) {
    const auto lines = f.lines();
    std::vector<level::Pos> found;
    for (int line = turn_of(f).map_line; line < static_cast<int>(lines.size()); ++line) {
        const int row = line - turn_of(f).map_line;
        const int cols = static_cast<int>(gbk(lines[static_cast<std::size_t>(line)]).size()) / 2;
        for (int c = 0; c < cols; ++c)
            if (f.cell(line, 2 * c).glyph == glyph) found.push_back({row, c});
    }
    return found;
}

// An ending's screen: the typed text, an empty line, the prompt.
inline std::string typed_then(std::string_view text, std::string_view prompt) {
    return typed(text) + "\n" + std::string(prompt) + "\n";
}

// The number of a level's play in the chapter (1 to 5).
inline int number_of(LevelPlay play) {
    for (std::size_t i = 0; i < std::size(chapter1_plays); ++i)
        if (chapter1_plays[i] == play) return static_cast<int>(i) + 1;
    return 0;
}

// Plays a level on a console of the case's own until its script ends.
inline void play_on(ScriptBackend& run, LevelPlay level_function) {
    set_console(&run);
    try {
        level_function(&run);
    } catch (const ScriptEnd&) {}
}

// The settings most level tests play in: stories hidden, in each
// difficulty.
inline constexpr Settings simple{.difficulty = simple_mode, .stories = false};
inline constexpr Settings normal{.difficulty = normal_mode, .stories = false};

class LevelTest : public GameTest {
  protected:
    // Plays a level in these settings on a console of its own until the
    // route runs out; the screens of its key waits.
    std::vector<Frame> frames_of(LevelPlay level_play, const Settings& s, std::string_view route) {
        ScriptBackend run;
        set_settings(s);
        script(run, route);
        play_on(run, level_play);
        set_console(&con);
        return run.frames();
    }
};

// A path through a level to one of its endings: the rows each level's test
// gives, played and checked alike by levels_test.cpp.
struct Ending {
    const char* name;
    LevelPlay play;
    Settings settings;
    int progress;       // cs[1] before the play
    std::string route;  // up to the ending's own key wait, when it has one
    std::string screen; // the ending's screen (UTF-8)
    level::Outcome outcome;
    int first_colour = bright_magenta; // of the screen's first line: typed
    bool saves_achievement = false;    // level 4's television on the way
};
inline void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}
class LevelEnding : public LevelTest, public ::testing::WithParamInterface<Ending> {};

// A path after which the level is still running (levels 1 and 2): where
// things stand on the last turn's screen.
struct Standing {
    const char* name;
    LevelPlay play;
    Settings settings;
    int progress;
    std::string route;
    const char* status;
    level::Pos player;
    const char* item = nullptr; // a glyph whose cells are said
    std::vector<level::Pos> item_cells = {};
};
inline void PrintTo(const Standing& s, std::ostream* os) {
    *os << s.name;
}
class LevelStanding : public LevelTest, public ::testing::WithParamInterface<Standing> {};

// Names each test of a table after its row.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

} // namespace yq::test
