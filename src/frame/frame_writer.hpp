// The bytes the game sends to a screen, the same on every platform: the
// game's calls go in, and at each flush the writer hands out the bytes for
// one write. It does no I/O and reads no clock; a platform's port only
// moves the bytes (write(2) on a terminal, one WriteConsoleW on a Windows
// console after turning the UTF-8 into UTF-16, xterm.js in a browser). A
// file or a pipe gets a transcript instead (transcript_writer.hpp); to the
// console, both are a Writer (writer.hpp).
//
// Text in the target encoding (UTF-8, or GBK for a GBK terminal) with these
// sequences and no others, so that a console without escape sequences can
// act them out by hand:
//   ESC [ n m          colour: n from sgr_foreground, or 0 (reset); sent
//                      only when the colour changes, and only before text
//                      that shows (colours.hpp: blanks and a glyph's lone
//                      first byte wait for the next visible text)
//   ESC [ 40 m         on black (black): the colour behind every text,
//                      told with the first frame and again after a reset
//   ESC [ H            a clear: home; the new frame overwrites the old one,
//                      so the screen is never blank
//   ESC [ K CR LF      a line break, erasing what a longer old line left
//   ESC [ J            at the first flush after a clear: the rest of the
//                      old frame goes
//   blanks CR, ESC [ r ; c H
//                      erasing on a terminal that erases in its own
//                      colours (no background_erase, a known window):
//                      instead of ESC [ K, each line is blank from edge to
//                      edge before its text; instead of ESC [ J, the lines
//                      below are written blank, then the cursor goes back
//                      where the frame stands
//   ESC [ ? 2026 h/l   synchronized output around a frame, from the clear
//                      to the next flush
//   ESC [ ? 1049 h/l   the alternate screen, with ESC [ ? 25 l/h (cursor),
//                      ESC [ ? 1004 h/l (focus reports), ESC [ ? 1000 h/l
//                      with ESC [ ? 1006 h/l (the mouse wheel) and
//                      ESC [ > 11 u / ESC [ < u (keyboard flags): the modes
//                      the console asks for through the writer
// plus whatever the console passes through control() (its queries).
//
// On black: a terminal's own background may be light (xterm, urxvt and
// mlterm start black on white), but the game's colours are a console's,
// every one on black. So a screen is told black behind before anything is
// drawn, and each erase of the frame's happens on black: the terminals
// that erase in the colour behind in force (xterm, VTE, kitty, alacritty,
// st, tmux) need nothing more; one that erases in its own (GNU screen) is
// written over with blanks. restore() gives the terminal its own colours
// back.
//
// Two kinds of frame on a screen:
//
// A picture (the default: a level's turn, the menus) is drawn as it was
// written. When the window cannot hold it (screen_size.hpp says what a
// frame needs) the notice stands in its place until the window holds it
// again, whether it grew or the next frame is smaller; the modes and
// queries are sent meanwhile as ever, and key waits go on.
//
// Text (text_frame(): stories, outcome texts, the notice board, the login)
// flows as a console's text does: it wraps at the window's edge, a glyph
// that does not fit in the last column going whole to the next line, and
// when it grows taller than the window the window scrolls. Text written
// all at once and taller than the window shows its last window-full; a
// scrollable one (the notice board) can then be scrolled back and forth.
// It never gets the notice.
//
// A window of unknown size never gets the notice or a wrap of the writer's
// own.
//
// How the console uses it:
//   - write/set_attribute/clear go straight to the writer. flush() hands
//     out the bytes: send them in one write when not empty. An empty
//     flush is common (the typewriter's flush after a glyph's first byte)
//     and must send nothing.
//   - Modes (alternate screen, cursor, focus and mouse reports, keyboard
//     flags) are told through the writer, so that restore() can untell
//     them. Queries that change no mode go through control(): they reach
//     the screen at the next flush and never become part of a redrawn
//     frame.
//   - On the way out: send restore()'s bytes, then call restore_sent().
//     Safe to do more than once; the second time there is nothing left.
//   - Where a process can die without running its destructors (a crash
//     signal, a closed console window), publish_to() a PrebuiltRestore: the
//     writer keeps it up to date with every change of mode, and a handler
//     sends its bytes() without allocating.
//   - After the game was stopped and continued: tell the modes again, then
//     send redraw()'s bytes, which show the frame as it stands.
//   - The window's size goes in with set_window() at the start, and with
//     resize() whenever it changes (after a flush): resize() hands out the
//     frame drawn again for the new size, wrapped anew.
//   - Before a typed line: colour_now(), so that the echo has the colour
//     the game set.
//   - A line the game keeps for after the run (keep_after_exit) comes with
//     restore()'s bytes, after the alternate screen is left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/gbk.hpp"
#include "frame/prebuilt_restore.hpp"
#include "frame/screen_size.hpp"
#include "frame/writer.hpp"

namespace yq {

class FrameWriter final : public Writer {
  public:
    struct Options {
        GbkDecoder::Target target = GbkDecoder::Target::utf8;
        // The game's screens live on the alternate screen: the first clear
        // goes there, so the player's shell comes back as it was.
        bool alternate_screen = false;
        // Every text stands on black, whatever the terminal's own colours.
        bool black = false;
        // The terminal erases in the colour behind in force (it has bce);
        // else a frame's erases are blanks written to the window's edge.
        bool background_erase = true;
        // The terminal may draw the alternate screen on the player's own
        // (GNU screen with altscreen off): restore() clears what the game
        // drew, before the line kept for after the run.
        bool clear_at_end = false;
    };
    explicit FrameWriter(Options options);

    // The game's calls. Text is GBK; a '\n' inside it is a line break.
    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override;
    void clear() override;
    // The bytes for one write: everything since the last flush, a frame
    // ended. Valid until the next call that hands out bytes.
    std::string_view flush() override;

    // The current frame is text that flows (see above); `scrollable`: the
    // player may scroll it back when it is taller than the window.
    void text_frame(bool scrollable);
    // The frame is scrollable text taller than the window: the wheel means
    // something now.
    bool scrolls() const;
    // Scrolls such a frame by this many lines (less than 0: back toward its
    // start) and hands out the window-full it shows; nothing when it
    // cannot move that way.
    std::string_view scroll(int lines);

    // Modes. Each says what it sends. The screen, cursor, focus and mouse
    // modes are sent only when they change. Which modes a screen can take
    // is the console's to know: it calls only those.
    void enter_alternate_screen();   // ESC[?1049h ESC[?25l
    void hide_cursor();              // ESC[?25l
    void show_cursor();              // ESC[?25h
    void set_focus_reports(bool on); // ESC[?1004h / ESC[?1004l
    void set_mouse_reports(bool on); // ESC[?1000h ESC[?1006h / ESC[?1000l ESC[?1006l
    // The kitty keyboard flags the game wants: disambiguate (1), report
    // event types (2), report all keys as escape codes (8). Pushes nest;
    // the main and alternate screens keep separate stacks.
    void push_keyboard_flags(); // ESC[>11u
    // False when nothing was pushed (and nothing is sent).
    bool pop_keyboard_flags(); // ESC[<u
    // Anything else for the terminal (its queries): sent in order with the
    // text, never kept in the frame.
    void control(std::string_view sequence);
    // A question that a terminal without an answer to it may take for
    // another sequence (st reads the keyboard flags query as "restore the
    // cursor", whose colours are those saved on entering the game's
    // screen): sent as control() does, and the colours in force are no
    // longer known, so that the next text tells them again.
    void query(std::string_view sequence);
    static constexpr int unknown_colour = -2;

    // The colour the game last set, in force on the screen at the next
    // flush even before any text shows it: a typed line's echo takes it.
    void colour_now();

    // The window's size ({0, 0}: unknown; the default).
    void set_window(ScreenSize window);
    ScreenSize window() const { return window_; }
    // The window has this size now: the current frame drawn again, or the
    // notice when the window cannot hold it. Nothing may be pending but
    // modes and queries (flush first).
    std::string_view resize(ScreenSize window);
    // What the current frame needs, so far: its widest line and its lines
    // as written (a picture's measure).
    ScreenSize frame_needs() const { return {pen_.widest, pen_.breaks + 1}; }
    // The notice is on the screen in place of the frame.
    bool showing_notice() const { return notice_shown_; }

    // A line written again, in the current colour, after restore() has left
    // the alternate screen (nothing when there is none: the line is on the
    // player's screen already).
    void keep_after_exit(std::string_view gbk_line);

    // redraw() and restore() hand out bytes as flush() does.
    //
    // The frame drawn again as it stands, after the game was stopped and
    // continued, with whatever was pending before it. Empty when there is
    // no alternate screen or no frame: then nothing is handed out.
    std::string_view redraw();

    // Everything pending, then what untells every mode in force, in the
    // order that works: keyboard flags popped (they live on the alternate
    // screen's stack), synchronized output ended, colour reset (black
    // behind too), with clear_at_end the screen cleared in the terminal's
    // own colours, cursor shown, focus and mouse reports off, alternate
    // screen left. The writer then holds no mode. The frame stays for
    // redraw().
    std::string_view restore() override;
    // The restore's bytes are written: the prebuilt restore may now
    // forget what they untold.
    void restore_sent();

    // What a dying process sends: like restore()'s sequence but without the
    // pending text, and ending synchronized output and resetting the colour
    // unconditionally (a handler cannot know where a frame stands).
    std::string emergency_sequence() const;
    // Keeps `target` (or nothing, when null) equal to emergency_sequence()
    // from now on. The target must outlive the writer or be detached.
    void publish_to(PrebuiltRestore* target);

    bool on_alternate_screen() const { return screen_; }
    bool cursor_hidden() const { return cursor_hidden_; }

  private:
    // Where the writing of a frame stands on the screen, and what it has
    // told the screen: the one pen that draws a frame as it is written and
    // when it is drawn again.
    struct Pen {
        explicit Pen(GbkDecoder::Target target) : decoder(target) {}
        GbkDecoder decoder;
        int shown = -1; // the colour the screen was last told (-1: the default)
        int column = 0; // of the line being written
        int widest = 0; // the widest line as written
        int breaks = 0; // line breaks as written
        int rows = 1;   // lines on the screen, wrapped ones included
        bool wrap = false;
        std::string scratch; // one glyph, before it is placed
        // Where each line on the screen begins in the bytes drawn, with
        // the colour in force there (kept when drawing a view).
        std::vector<std::pair<std::size_t, int>>* lines = nullptr;
    };
    // Draws one piece of text written in one call, in its colour.
    void draw(Pen& pen, int attribute, std::string_view gbk, std::string& out);
    void line_break(Pen& pen, std::string& out);
    void wrap_line(Pen& pen, std::string& out);
    void new_line(Pen& pen, std::string& out);
    // What a frame's erases are: the rest of the pen's line, and the rest
    // of the screen from the pen (`row` its line on the screen, from 1),
    // the cursor left where the pen stands.
    void erase_rest_of_line(const Pen& pen, std::string& out) const;
    void erase_below(const Pen& pen, int row, std::string& out);
    // ... by writing blanks (the terminal has no bce): each line blank
    // before its text is written, the lines below the frame at its end,
    // as far as anything may show on them (ink_).
    bool erases_with_blanks() const;
    void blank_line(const Pen& pen, std::string& out);
    // The pen leaves its line: what it drew there may show.
    void leave_row(const Pen& pen);
    // Anything may show anywhere (the screen was the player's, the window
    // changed, the terminal echoed a typed line).
    void forget_ink();
    std::size_t screen_row(const Pen& pen) const;
    // Black behind, when it is not in force (after a reset).
    void tell_black(std::string& out);
    // The whole frame drawn again for the window, from the top, by `pen`.
    std::string draw_again(Pen& pen, std::vector<std::pair<std::size_t, int>>* lines);
    // The bytes of the frame as it stands, for the window: all of it, or
    // for text taller than the window the window-full from line `top`
    // (-1: the last one).
    std::string frame_bytes(int top);
    // ... in a synchronized update of its own.
    std::string frame_synchronized(int top);
    int frame_rows() const;
    std::string restore_sequence(bool emergency) const;
    std::string_view hand_out_notice(bool again);
    void publish() const;
    void emit_attribute();
    std::string_view hand_out();

    Options options_;
    std::string out_;  // bytes not yet handed out
    std::string sent_; // the bytes last handed out

    int attribute_ = 7; // what the game last asked for
    Pen pen_;           // the current frame, as it is written
    bool erase_pending_ = false;
    bool in_frame_ = false;
    bool black_told_ = false; // black behind is in force on the screen
    // Without bce: for each line of the window, how far from its start
    // something other than black blanks may show (the window's width
    // when nothing is known).
    std::vector<int> ink_;

    // What the screen has been told, so that it can be untold.
    bool screen_ = false;
    bool cursor_hidden_ = false;
    bool focus_reports_ = false;
    bool mouse_reports_ = false;
    int pushed_ = 0; // keyboard flags pushed and not yet popped
    PrebuiltRestore* prebuilt_ = nullptr;

    // The window, and what stands on the screen when it cannot hold the
    // frame.
    ScreenSize window_;
    bool notice_shown_ = false;
    std::string notice_;   // the notice last shown, GBK
    std::string controls_; // modes and queries not yet handed out
    std::string kept_after_exit_;

    // The current frame as the game wrote it since its clear: its text,
    // and each write's end with its colour, to draw it again as it was
    // drawn, for another window, or scrolled.
    std::string text_;
    struct Piece {
        std::size_t end;
        int attribute;
    };
    std::vector<Piece> pieces_;
    bool kept_whole_ = true;                    // a frame too long to keep is kept in part
    int start_shown_ = -1;                      // the colour the screen showed at the clear
    bool text_kind_ = false;                    // the frame is text that flows
    bool scrollable_ = false;                   // ... and may be scrolled back
    std::size_t frame_out_ = std::string::npos; // where it starts in out_
    std::string frame_controls_;                // modes and queries told since its clear
    bool echo_colour_ = false;                  // colour_now() since the last text
    int top_ = -1; // the first line shown of text taller than the window
};

} // namespace yq
