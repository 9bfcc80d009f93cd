// End-to-end play of the real yanqing binary: it runs in a pseudo-terminal
// inside a scratch game folder, and libvterm plays the terminal. The
// terminal can speak the kitty keyboard protocol (answers the flags query,
// keeps a flag stack per screen, sends presses, repeats and releases while
// flags are pushed, plain bytes otherwise), be a legacy one (answers only
// the attributes request, sends bytes) or answer nothing at all. Its own
// colours may be black on white (xterm's), it may erase in its own colours
// instead of the ones in force (GNU screen: no bce), and it may have no
// alternate screen (GNU screen with altscreen off).
//
// Nothing here sleeps: every wait is for a screen state, with a deadline
// (deadline_ms(): wait_timeout_ms, scaled by YANQING_PTY_TIMEOUT_SCALE).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace yq::pty {

enum class Terminal { kitty, legacy, silent };

// Far more than any wait of the game takes (the launch countdown and a story
// text typed out come to 10 s), on a loaded two-core machine too: a deadline
// ends only a wait that failed.
inline constexpr int wait_timeout_ms = 30'000;
// The deadline of every wait, YANQING_PTY_TIMEOUT_SCALE applied.
int deadline_ms();

struct Options {
    Terminal terminal = Terminal::kitty;
    std::vector<std::string> args; // extra command-line arguments
    int rows = 40;
    int cols = 100;
    // Keyboard input from a file instead of the terminal.
    std::optional<std::string> piped_input;
    // The game to run (the built yanqing when empty), and what runs it
    // (nothing, or an emulator such as Wine for yanqing.exe).
    std::string program;
    std::vector<std::string> launcher;
    // Extra environment of the game, as NAME=value.
    std::vector<std::string> environment;
    // The scratch folder given as the game folder (--dir); without it the
    // game finds its folder by its own rule.
    bool folder_option = true;
    // The terminal's own colours are black on white, not white on black.
    bool white_background = false;
    // Erasing paints the background in force (bce); else the terminal's own.
    bool background_erase = true;
    // CSI ? 1049 h gives the game a screen of its own.
    bool alternate_screen = true;
    // The game's stderr on the terminal, as a shell leaves it; else a file.
    bool stderr_on_terminal = false;
};

// A key on the emulated keyboard: a letter or digit as its character
// ('a', '0'), '\r' for Enter, or one of these.
enum Key : int {
    enter = '\r',
    ctrl = 0x10000,
    keypad_1 = 0x10001,
};

class Game {
  public:
    explicit Game(Options options = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // --- the keyboard ---
    // As the terminal sends them: under pushed flags an event, otherwise
    // the key's byte (none for a release or for Ctrl alone).
    void press(int key);
    void repeat(int key);
    void release(int key);
    void tap(int key) {
        press(key);
        release(key);
    }
    // Keys pressed at one instant: their presses leave in one write, so
    // that the game reads them together.
    void press_together(std::initializer_list<int> keys);
    // Pressed and let go in one go: both reach the game together.
    void tap_at_once(int key);
    // A key as a player presses it: held down until the game has drawn its
    // answer (so the polls after the key wait find it down), then let go.
    ::testing::AssertionResult hold_until_drawn(int key);
    // Ctrl and a key, the same way.
    ::testing::AssertionResult chord_until_drawn(int key);
    // A line typed key by key, then Enter.
    void type_line(std::string_view text);
    // Raw bytes, as they are.
    void send(std::string_view bytes);
    // Focus leaves or comes back to the window (sent when reports are on).
    void focus(bool in);
    // A signal to the game's process.
    void signal(int sig);
    // The window takes a new size, as when the player drags its corner:
    // the terminal's size changes and the game's process group gets
    // SIGWINCH from the kernel.
    void resize(int rows, int cols);
    // Text the terminal itself leaves on its screen (as some terminals do
    // when they reflow a resized window), at a line and column.
    void scribble(int line, int column, std::string_view utf8);

    // --- waiting, with the deadline ---
    ::testing::AssertionResult wait_for(const std::function<bool()>& done, std::string_view what);
    // The text on the screen, its frame all read (synchronized output over).
    ::testing::AssertionResult wait_for_text(std::string_view utf8);
    // Waits for the text to appear at least `count` times in the raw output
    // (after `from`): for states that the screen shows alike.
    ::testing::AssertionResult wait_for_output(std::string_view bytes, std::size_t from = 0);
    // Waits for a whole frame drawn after byte `from` of the output: a
    // clear, then the end of its synchronized output. For turns that draw
    // the same picture again.
    ::testing::AssertionResult wait_for_frame(std::size_t from);
    ::testing::AssertionResult wait_for_exit();
    ::testing::AssertionResult wait_for_stop();
    ::testing::AssertionResult wait_for_continue();

    // --- what the terminal shows ---
    std::string screen_text() const; // rows joined by '\n', trailing blanks cut
    bool shows(std::string_view utf8) const;
    // The text of one cell (0-based line and column), "" when blank or a
    // space; the
    // right half of a wide glyph reads as "\xff".
    std::string cell(int line, int column) const;
    // The palette index of the foreground of the first cell of the nth
    // occurrence of the text on screen; -1 for the default colour, -2 when
    // the text is not there.
    int colour_of(std::string_view utf8, int nth = 0) const;
    // The same for the text where the output first sends it: the palette
    // index the SGR sequences before it leave in force (-1: the default),
    // -2 when it was never sent whole. For screens that a later write
    // moves away (a terminal that scrolls what it shows).
    int colour_sent(std::string_view utf8) const;
    // Every cell of the screen stands on black (palette index 0), blanks
    // and erased cells too; on failure, the first that does not.
    ::testing::AssertionResult all_on_black() const;
    // Every cell has the terminal's own background.
    ::testing::AssertionResult all_in_own_background() const;
    // The line (from 0) where the text first shows; -1 when it does not.
    int line_of(std::string_view utf8) const;

    // --- what the game told the terminal ---
    const std::string& output() const { return raw_; }
    std::size_t count(std::string_view bytes, std::size_t from = 0) const;
    int pushes() const { return pushes_; }
    int pops() const { return pops_; }
    int flags() const; // the current screen's keyboard flags
    bool alternate_screen() const { return alt_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool focus_reports() const { return focus_reports_; }
    bool synchronized() const { return sync_; }
    termios settings_now() const;
    const termios& settings_at_start() const { return start_settings_; }
    // The pty's settings are those it started with (line mode, echo...).
    ::testing::AssertionResult settings_restored() const;
    // Everything put back: flags popped as often as pushed, colours reset,
    // normal screen, cursor shown, focus reports off, settings back.
    ::testing::AssertionResult terminal_given_back() const;

    // --- when things happened (steady clock, ms) ---
    // The last key or signal sent; -1 before any.
    std::int64_t last_sent_ms() const { return sent_ms_; }
    // When the normal screen came back (the alternate one was left) the
    // last time, and when the game's end was reported; -1 before.
    std::int64_t normal_screen_ms() const { return normal_screen_ms_; }
    std::int64_t exit_ms() const { return exit_ms_; }

    // --- the process ---
    bool exited() const { return exited_; }
    int exit_status() const { return exit_status_; } // -1 when killed by a signal
    int exit_signal() const { return exit_signal_; } // 0 when it exited
    bool stopped() const { return stopped_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::optional<std::string> save_file() const;
    std::string errors() const; // the game's stderr

  private:
    void start();
    void pump(int timeout_ms);
    void take_output(const char* bytes, std::size_t n);
    void feed_terminal(std::string_view bytes);
    ::testing::AssertionResult every_cell(const std::function<bool(int, int)>& good,
                                          std::string_view what) const;
    void scan(char ch);
    void on_csi(std::string_view params, char final_byte);
    std::string key_bytes(int key, int type);
    void write_master(std::string_view bytes);
    std::string describe() const;
    static void on_vterm_output_shim(const char* s, std::size_t len, void* user);

    Options options_;
    std::filesystem::path dir_;
    int master_ = -1;
    int report_ = -1;
    pid_t shell_ = -1; // the small shell between us and the game
    pid_t game_ = -1;
    termios start_settings_{};
    bool pty_open_ = false;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string replies_; // the terminal's answers, in order

    std::string raw_;
    std::string seq_; // escape sequence being scanned
    std::vector<int> main_stack_, alt_stack_;
    int pushes_ = 0, pops_ = 0;
    bool alt_ = false, cursor_visible_ = true, focus_reports_ = false, sync_ = false;
    bool ctrl_down_ = false;
    std::string last_sgr_ = "0";
    std::string background_ = "49"; // the SGR parameter of the background in force
    std::string held_;              // an escape sequence not yet given to the terminal
    bool erase_in_sequence_ = false;

    bool exited_ = false, stopped_ = false;
    int continued_ = 0;
    int exit_status_ = -1, exit_signal_ = 0;
    std::int64_t sent_ms_ = -1, normal_screen_ms_ = -1, exit_ms_ = -1;
};

// The steady clock in milliseconds, as the times above are given.
std::int64_t now_ms();

// The vterm palette index of a console attribute (red and blue swap).
constexpr int palette_index(int attribute) {
    return (attribute & 8) | ((attribute & 1) << 2) | (attribute & 2) | ((attribute & 4) >> 2);
}

} // namespace yq::pty
