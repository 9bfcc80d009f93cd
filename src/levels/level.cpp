/*
 * Draws a level's map, moves the player and runs the texts around a play. A turn passes from
 * draw_turn through draw_plain into a MapWriter, which gathers glyphs until the colour changes or
 * its buffer fills. intro_due and record_win share the progress in cs[1], so the intro must be
 * decided before the win is recorded.
 */
#include "levels/level.hpp"

#include "console/console.hpp"
#include "state/save.hpp"
#include "state/state.hpp"

namespace yq::level {

void MapWriter::set_colour(int attribute) {
    // The gathered glyphs belong to the old colour, so they must go out before it changes.
    flush();
    color(h_, attribute);
    colour_ = attribute;
}

void MapWriter::flush() {
    if (used_ > 0) write(std::string_view(run_.data(), used_));
    used_ = 0;
}

void draw_plain(Handle h, const Grid& map, Pos player, const std::vector<Glyph>& table) {
    draw(h, map, [&](int r, int c) -> const Glyph& {
        if (r == player.row && c == player.col) return player_glyph();
        return glyph_of(table, map.at(r, c));
    });
}

void draw_turn(Handle h, const std::string& status, const Grid& map, Pos player,
               const std::vector<Glyph>& table) {
    cls();
    color(h, bright_magenta);
    write(status);
    line();
    line();
    draw_plain(h, map, player, table);
    // The map's writer was destroyed inside draw_plain, so its last run is already out in its own
    // colour.
    colorclear(h);
}

void step(const Grid& map, Pos& p, Bounds b, int dr, int dc) {
    Pos t{p.row + dr, p.col + dc};
    // Bounds come first because Grid::at does not check its indices.
    if (t.row < b.top || t.row > b.bottom || t.col < b.left || t.col > b.right) return;
    if (map.at(t) == wall) return;
    p = t;
}

// Each step starts where the previous one ended, so D and S held together can move diagonally.
void walk(const Grid& map, Pos& p, Bounds b, const std::function<void()>& before_right) {
    if (key('D')) {
        if (before_right && p.col + 1 <= b.right) before_right();
        step(map, p, b, 0, 1);
    }
    if (key('A')) step(map, p, b, 0, -1);
    if (key('S')) step(map, p, b, 1, 0);
    if (key('W')) step(map, p, b, -1, 0);
}

bool intro_due(int n) {
    return cs[1] == n - 1 && settings().stories;
}

void continue_prompt() {
    line("按任意键继续游戏"_gbk);
    pause();
}

void story(Handle h, const std::string& text) {
    print(text, h);
    line();
    continue_prompt();
}

void inner_text(Handle h, const std::string& text) {
    cls();
    story(h, text);
}

void record_win(int n) {
    // With progress 2, winning level 3 stores 3; replaying level 1 changes nothing.
    if (cs[1] != n - 1) return;
    cs[1] = n;
    save_progress(); // with the new progress
}

Outcome win(Handle h, int n, const std::string& text) {
    record_win(n);
    cls();
    print(text, h);
    return Outcome::won;
}

void back_prompt(const std::string& prompt) {
    line();
    line(prompt);
    pause();
}

Outcome fail(Handle h, const std::string& text, const std::string& prompt) {
    cls();
    print(text, h);
    back_prompt(prompt);
    return Outcome::lost;
}

} // namespace yq::level
