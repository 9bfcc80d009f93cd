// The bytes the game sends to a screen, the same on every platform: the
// game's calls go in, and at each flush the writer hands out the bytes for
// one write. It does no I/O and reads no clock; a backend only moves the
// bytes (write(2) on a terminal, one WriteConsoleW on a Windows console
// after turning the UTF-8 into UTF-16, xterm.js in a browser).
//
// Two styles:
//
// Terminal: text in the target encoding (UTF-8, or GBK for a GBK terminal)
// with these sequences and no others, so that a console without escape
// sequences can act them out by hand:
//   ESC [ n m          colour: n from sgr_foreground, or 0 (reset); sent
//                      only when the colour changes, and only before text
//                      that shows (blanks and a glyph's lone first byte
//                      wait for the next visible text)
//   ESC [ H            a clear: home; the new frame overwrites the old one,
//                      so the screen is never blank
//   ESC [ K CR LF      a line break, erasing what a longer old line left
//   ESC [ J            at the first flush after a clear: the rest of the
//                      old frame goes
//   ESC [ ? 2026 h/l   synchronized output around a frame, from the clear
//                      to the next flush
//   ESC [ ? 1049 h/l   the alternate screen, with ESC [ ? 25 l/h (cursor),
//                      ESC [ ? 1004 h/l (focus reports) and ESC [ > 11 u /
//                      ESC [ < u (keyboard flags): the modes a backend asks
//                      for through the writer
// plus whatever a backend passes through control() (its queries).
//
// Plain: a transcript for a file or a pipe, read later as text. No
// sequence at all, LF line ends, and a clear is one empty line however many
// clears come in a row; mode calls do nothing.
//
// How a backend uses it:
//   - write/set_attribute/clear go straight to the writer. flush() hands
//     out the bytes: send them in one write when not empty. An empty
//     flush is common (the typewriter's flush after a glyph's first byte)
//     and must send nothing.
//   - Modes (alternate screen, cursor, focus reports, keyboard flags) are
//     told through the writer, so that restore() can untell them. Queries
//     that change no mode go through control(): they reach the screen at
//     the next flush and never become part of a redrawn frame.
//   - On the way out: send restore()'s bytes, then call restore_sent().
//     Safe to do more than once; the second time there is nothing left.
//   - Where a process can die without running its destructors (a crash
//     signal, a closed console window), publish_to() a PrebuiltRestore: the
//     writer keeps it up to date with every change of mode, and a handler
//     sends its bytes() without allocating.
//   - After the game was stopped and continued: tell the modes again, then
//     send redraw()'s bytes, which show the last frame as it was.
//   - A backend that knows its window's size tells it with set_window() at
//     the start, and with resize() whenever it changes (after a flush):
//     resize() hands out the frame drawn again for the new size. A frame
//     the window cannot hold (screen_size.hpp says what a frame needs) is
//     not sent: each flush hands out the notice that stands in its place,
//     once for each thing it says, and the frame, whole, once the window
//     holds it again, whether it grew or the next frame is smaller. The
//     modes and queries are sent meanwhile as ever, and key waits go on.
//     A transcript, and a window of unknown size, never get the notice.
//   - Before a typed line: colour_now(), so that the echo has the colour
//     the game set.
//   - A line the game keeps for after the run (keep_after_exit) comes with
//     restore()'s bytes, after the alternate screen is left.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "console/gbk.hpp"
#include "frame/screen_size.hpp"

namespace yq {

// A restore sequence built ahead, for a signal handler or a console control
// handler: bytes() allocates nothing, takes no lock and always sees a whole
// sequence, because publish() fills the buffer not in use and then switches.
class PrebuiltRestore {
  public:
    static constexpr std::size_t capacity = 160;
    // Not from a handler. A longer sequence is cut (none comes near).
    void publish(std::string_view bytes) noexcept;
    // Async-signal-safe.
    std::string_view bytes() const noexcept;

  private:
    std::array<std::array<char, capacity>, 2> text_{};
    std::array<std::atomic<std::size_t>, 2> size_{};
    std::atomic<int> current_{0};
    static_assert(std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free);
};

class FrameWriter {
  public:
    struct Options {
        GbkDecoder::Target target = GbkDecoder::Target::utf8;
        // A transcript instead of a screen.
        bool plain = false;
        // The game's screens live on the alternate screen: the first clear
        // goes there, so the player's shell comes back as it was.
        bool alternate_screen = false;
    };
    explicit FrameWriter(Options options);

    // The game's calls. Text is GBK; a '\n' inside it is a line break.
    void write(std::string_view gbk);
    void set_attribute(int attribute);
    void clear();
    // The bytes for one write: everything since the last flush, a frame
    // ended. Valid until the next call that hands out bytes.
    std::string_view flush();

    // Modes. Each says what it sends. The screen, cursor and focus modes
    // are sent only when they change; nothing is sent in the plain style.
    // Which modes a screen can take is the backend's to know: it calls
    // only those.
    void enter_alternate_screen();   // ESC[?1049h ESC[?25l
    void hide_cursor();              // ESC[?25l
    void show_cursor();              // ESC[?25h
    void set_focus_reports(bool on); // ESC[?1004h / ESC[?1004l
    // The kitty keyboard flags the game wants: disambiguate (1), report
    // event types (2), report all keys as escape codes (8). Pushes nest;
    // the main and alternate screens keep separate stacks.
    void push_keyboard_flags(); // ESC[>11u
    // False when nothing was pushed (and nothing is sent).
    bool pop_keyboard_flags(); // ESC[<u
    // Anything else for the terminal (its queries): sent in order with the
    // text, never kept in the frame.
    void control(std::string_view sequence);

    // The colour the game last set, in force on the screen at the next
    // flush even before any text shows it: a typed line's echo takes it.
    void colour_now();

    // The window's size ({0, 0}: unknown; the default).
    void set_window(ScreenSize window);
    // The window has this size now: the current frame drawn again, or the
    // notice when the window cannot hold it. Nothing may be pending but
    // modes and queries (flush first).
    std::string_view resize(ScreenSize window);
    // What the current frame needs, so far.
    ScreenSize frame_needs() const { return measure_.needs(); }
    // The notice is on the screen in place of the frame.
    bool showing_notice() const { return notice_shown_; }

    // A line written again, in the current colour, after restore() has left
    // the alternate screen (nothing when there is none: the line is on the
    // player's screen already).
    void keep_after_exit(std::string_view gbk_line);

    // redraw() and restore() hand out bytes as flush() does.
    //
    // The last frame drawn again as it was, after the game was stopped and
    // continued, with whatever was pending before it. Empty when there is
    // no alternate screen or no frame: then nothing is handed out.
    std::string_view redraw();

    // Everything pending, then what untells every mode in force, in the
    // order that works: keyboard flags popped (they live on the alternate
    // screen's stack), synchronized output ended, colour reset, cursor
    // shown, focus reports off, alternate screen left. The writer then
    // holds no mode. The kept frame stays for redraw().
    std::string_view restore();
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

    bool plain() const { return options_.plain; }
    GbkDecoder::Target target() const { return decoder_.target(); }
    bool on_alternate_screen() const { return screen_; }
    bool cursor_hidden() const { return cursor_hidden_; }

  private:
    std::string restore_sequence(bool emergency) const;
    std::string_view hand_out_notice(bool again);
    std::string frame_bytes() const;
    void line_break();
    void publish() const;
    void emit_attribute();
    void keep_frame();
    std::string_view hand_out();

    Options options_;
    GbkDecoder decoder_;
    std::string out_;  // bytes not yet handed out
    std::string sent_; // the bytes last handed out

    int attribute_ = 7;        // what the game last asked for
    int shown_attribute_ = -1; // what the screen was last told
    bool erase_pending_ = false;
    bool in_frame_ = false;
    bool at_line_start_ = true; // plain: where the next clear starts
    bool cleared_ = false;      // plain: nothing written since a clear

    // What the screen has been told, so that it can be untold.
    bool screen_ = false;
    bool cursor_hidden_ = false;
    bool focus_reports_ = false;
    int pushed_ = 0; // keyboard flags pushed and not yet popped
    PrebuiltRestore* prebuilt_ = nullptr;

    // The window, what the current frame needs of it, and what stands on
    // the screen when it cannot hold the frame.
    ScreenSize window_;
    FrameMeasure measure_;
    bool notice_shown_ = false;
    std::string notice_;   // the notice last shown, GBK
    std::string controls_; // modes and queries not yet handed out
    std::string kept_after_exit_;

    // The current frame as written, to draw it again after a stop.
    std::string frame_;
    // The line breaks' erase sequences in frame_, with the width of their
    // lines: a line that fills the window must not be erased at its end (a
    // terminal there erases the last column), so a redraw for a narrower
    // window leaves those out.
    struct LineEnd {
        std::size_t at;
        int columns;
    };
    std::vector<LineEnd> line_ends_;
    std::size_t frame_from_ = std::string::npos; // where it starts in out_
    int frame_attribute_ = -1;
};

} // namespace yq
