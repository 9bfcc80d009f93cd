// What the five levels of chapter 1 share: the working map copied from a
// constant initial map, drawing a map two columns a cell, the turn drawing
// of levels 1 to 3, the movement rule, the intro rule, the stories, the
// first-win rule and the endings. Each level's own file gives its map,
// glyphs, keys, triggers and texts.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/gbk.hpp"
#include "console/palette.hpp"

namespace yq::level {

// Cell codes every level uses.
inline constexpr int empty = 0;
inline constexpr int wall = 1;
inline constexpr int door = 2;

// How a play of a level ended. The level list goes back to the home screen
// either way; the outcome is said for whoever else starts a level.
enum class Outcome { won, lost };

struct Pos {
    int row = 0;
    int col = 0;
    bool operator==(const Pos&) const = default;
};

// The level's own copy of its initial map, made afresh at every start. The
// cells are held row by row in one sequence: cell (r, c) is element r x
// cols + c.
struct Grid {
    int rows = 0;
    int cols = 0;
    std::vector<int> cells;

    template <std::size_t R, std::size_t C>
    explicit Grid(const std::array<std::array<int, C>, R>& initial)
        : rows(static_cast<int>(R)), cols(static_cast<int>(C)) {
        cells.reserve(R * C);
        for (const auto& row : initial)
            cells.insert(cells.end(), row.begin(), row.end());
    }
    int& at(int r, int c) { return cells[static_cast<std::size_t>(r * cols + c)]; }
    int at(int r, int c) const { return cells[static_cast<std::size_t>(r * cols + c)]; }
    int& at(Pos p) { return at(p.row, p.col); }
    int at(Pos p) const { return at(p.row, p.col); }
};

// How a cell is drawn: two bytes of GBK text and the attribute set before
// them; `keep_colour` draws without setting one (the two spaces of an empty
// cell).
struct Glyph {
    Glyph(std::string_view two_bytes, int a, bool keep = false)
        : text{two_bytes[0], two_bytes[1]}, attribute(a), keep_colour(keep) {}
    std::array<char, 2> text;
    int attribute = 7;
    bool keep_colour = false;
};

// The player's glyph "我" in white, and the empty cell's two spaces.
inline const Glyph& player_glyph() {
    static const Glyph g{"我"_gbk, white};
    return g;
}
inline const Glyph& empty_glyph() {
    static const Glyph g{"  ", 0, true};
    return g;
}

// Draws the map row by row, each row ended by a line break, asking
// `glyph_of(row, column)` for every cell.
template <class GlyphOf>
void draw(Handle h, const Grid& map, GlyphOf&& glyph_of);

// Gathers a map's glyphs into runs of one colour and writes each run once.
class MapWriter {
  public:
    explicit MapWriter(Handle h) : h_(h) {}
    ~MapWriter() { flush(); }
    MapWriter(const MapWriter&) = delete;
    MapWriter& operator=(const MapWriter&) = delete;
    void put(const Glyph& g) {
        if (!g.keep_colour && g.attribute != colour_) set_colour(g.attribute);
        if (used_ + 2 > run_.size()) flush();
        run_[used_++] = g.text[0];
        run_[used_++] = g.text[1];
    }
    // Text in whatever colour is in force (a line break, two spaces).
    void text(std::string_view t) {
        if (used_ + t.size() > run_.size()) flush();
        for (char ch : t) // a cell is two bytes: a loop beats a call to memcpy
            run_[used_++] = ch;
    }
    void flush();

  private:
    void set_colour(int attribute);
    Handle h_;
    std::array<char, 2048> run_; // filled as it is used
    std::size_t used_ = 0;
    int colour_ = -1; // the colour set for the run, -1 before the first
};

// The glyph of a cell code in a level's table (indexed by code); a code the
// table does not hold draws as an empty cell.
inline const Glyph& glyph_of(const std::vector<Glyph>& table, int code) {
    if (code < 0 || code >= static_cast<int>(table.size())) return empty_glyph();
    return table[static_cast<std::size_t>(code)];
}

// The usual drawing: "我" on the player's cell, else the glyph of the
// cell's code from the level's table.
void draw_plain(Handle h, const Grid& map, Pos player, const std::vector<Glyph>& table);

// The turn's drawing of levels 1 to 3: clear, the status text in bright
// magenta and an empty line below it, the map, then white for the key wait.
void draw_turn(Handle h, const std::string& status, const Grid& map, Pos player,
               const std::vector<Glyph>& table);

// The area the player may enter.
struct Bounds {
    int top, left, bottom, right;
};
// The inner area: the outermost ring is never entered.
inline Bounds inner(const Grid& map) {
    return {1, 1, map.rows - 2, map.cols - 2};
}

// The movement rule: one step by (dr, dc) when the target lies within the
// bounds and is not a wall.
void step(const Grid& map, Pos& p, Bounds b, int dr, int dc);
// Polls D, A, S and W in that order and steps for each one held.
// `before_right`, when given, runs when D is held and the bounds allow the
// step, before its wall test (level 3 counts a push against a wall there).
void walk(const Grid& map, Pos& p, Bounds b, const std::function<void()>& before_right = {});

// Is this the first play of level n with the stories shown? (the intro rule)
bool intro_due(int n);
// After the intro text: "按任意键继续游戏" and a key wait.
void continue_prompt();
// A story and its key wait: the typed text, an empty line, "按任意键继续游戏"
// and a key wait.
void story(Handle h, const std::string& text);
// A story in the middle of a turn: clear, then the story. The turn then
// goes on.
void inner_text(Handle h, const std::string& text);

// A win of level n: on the first win the progress becomes n and a fresh
// save code is written, silently.
void record_win(int n);
// The win of level n: recorded first, so that leaving during the text
// loses nothing; then clear and the typed win text. What follows the text
// is the level's own.
Outcome win(Handle h, int n, const std::string& text);

// The way back after an outcome text: an empty line, the prompt and a key
// wait.
void back_prompt(const std::string& prompt);
// The common failure: clear, the typed outcome text, then the way back.
Outcome fail(Handle h, const std::string& text, const std::string& prompt);

template <class GlyphOf>
void draw(Handle h, const Grid& map, GlyphOf&& glyph_of) {
    // Cells that share a colour go out as one piece of text: the screen is
    // the same as with a colour change before every glyph, at a fraction of
    // the work.
    MapWriter out(h);
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.cols; ++c)
            out.put(glyph_of(r, c));
        out.text("\n");
    }
}

} // namespace yq::level
