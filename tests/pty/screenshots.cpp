// The screens of the README's pictures, taken from the real game: it runs in
// a pseudo-terminal (the end-to-end harness, as a kitty terminal), is played
// from the login to level 1 and the notice board, and at each screen the
// terminal's cells are written to NAME.cells for scripts/screenshots to draw.
//
// Usage: yanqing_screenshots GAME_FOLDER OUT_FOLDER
//   GAME_FOLDER  the project's game/ folder; only its strings/ are copied,
//                into scratch folders, so that no save of the player's is
//                read or written
//   OUT_FOLDER   where login.cells, home.cells, levels.cells, level1.cells
//                and notice.cells go
//
// A .cells file is plain text, one record a line:
//   screen ROWS COLS
//   cursor ROW COL        (or "cursor hidden")
//   cell ROW COL WIDTH FG CODEPOINTS
// with a line for every cell that is not blank: FG is the palette index
// (0 to 15, terminal order) or -1 for the default colour, CODEPOINTS the
// cell's characters in hex, joined by '+'.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vterm.h>

#include "cells.hpp"
#include "game_texts.hpp"
#include "harness.hpp"
#include "home_screen.hpp"

namespace fs = std::filesystem;

namespace yq::pty {
namespace {

constexpr const char* new_game_code = "xban"; // two levels done: the list shows every state
constexpr const char* levels_last_line = "小贴士:单击按键B即可返回首页!";

void check(const ::testing::AssertionResult& r) {
    if (!r) throw std::runtime_error(r.message());
}

// A screen state complete and shown: the text is there and no frame is
// half drawn.
void wait_for_screen(Game& g, std::string_view text) {
    check(g.wait_for([&] { return g.shows(text) && !g.synchronized(); },
                     "the screen with '" + std::string(text) + "'"));
}

void on_reply(const char*, std::size_t, void*) {}

// The terminal's cells as a fresh terminal shows them after everything the
// game wrote so far.
void write_cells(const Game& g, const Options& o, const fs::path& file) {
    VTerm* vt = vterm_new(o.rows, o.cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, on_reply, nullptr);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, g.output().data(), g.output().size());

    std::ofstream out(file, std::ios::binary);
    out << "screen " << o.rows << ' ' << o.cols << '\n';
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    if (g.cursor_visible())
        out << "cursor " << cursor.row << ' ' << cursor.col << '\n';
    else
        out << "cursor hidden\n";
    write_screen_cells(out, screen, o.rows, o.cols);
    vterm_free(vt);
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

// The game's own files, without any save: what a fresh copy of the game
// holds.
void copy_strings(const fs::path& game_folder, const fs::path& to) {
    fs::create_directories(to / "file");
    fs::copy(game_folder / "strings", to / "strings",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void take(const fs::path& game_folder, const fs::path& out) {
    // Wherever the game looks for its folder, it finds a scratch copy: the
    // player's own folder is never reached.
    char name[] = "/tmp/yanqing-shots-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    fs::path data_home = name;
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } remove{data_home};
    copy_strings(game_folder, data_home / "yanqing");
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);

    Options o;
    o.terminal = Terminal::kitty;
    {
        Game g(o);
        // The notices are read when the board opens, long after this.
        copy_strings(game_folder, g.dir());

        check(g.wait_for_text(login_prompt));
        for (const char* k = new_game_code; *k != '\0'; ++k)
            g.tap(*k);
        wait_for_screen(g, new_game_code);
        // The terminal echoes the code by itself: the cursor the game shows
        // for the typing may come after the echo.
        check(g.wait_for([&] { return g.cursor_visible(); }, "the cursor for the typing"));
        write_cells(g, o, out / "login.cells");

        g.tap(enter);
        check(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
        wait_for_screen(g, home_last_line);
        write_cells(g, o, out / "home.cells");

        check(g.chord_until_drawn('z'));
        wait_for_screen(g, board_end);
        write_cells(g, o, out / "notice.cells");
        check(g.hold_until_drawn('b'));
        wait_for_screen(g, home_last_line);

        check(g.hold_until_drawn('1'));
        wait_for_screen(g, levels_last_line);
        write_cells(g, o, out / "levels.cells");

        check(g.hold_until_drawn('4'));
        check(g.wait_for_text(countdown));
        check(g.wait_for([&] { return g.shows(level1_start_status) && g.cell(3, 2) == "我"; },
                         "level 1's first turn"));
        wait_for_screen(g, level1_start_status);
        write_cells(g, o, out / "level1.cells");

        // Ctrl+C: the way out of a level.
        g.press(ctrl);
        g.tap('c');
        g.release(ctrl);
        check(g.wait_for_exit());
    }
}

} // namespace
} // namespace yq::pty

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: yanqing_screenshots GAME_FOLDER OUT_FOLDER\n";
        return 64;
    }
    try {
        fs::create_directories(argv[2]);
        yq::pty::take(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "yanqing_screenshots: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
