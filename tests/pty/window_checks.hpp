// The checks of the game's window that the Linux game in a pseudo-terminal
// and yanqing.exe under Wine both pass: a resized window is drawn again at
// once, a window too small for a screen shows the notice until it grows, a
// tiny window keeps the login in sight, the typed code echoes in white, a
// refused code leaves its red line on the player's screen, and every wait
// of the game ends at once with the terminal given back.
//
// The checks are written once (window_checks.cpp) as parameterised tests.
// Each suite says how its platform starts the game, reads keys and resizes
// the window (its WindowPlatform, returned by window_platform()), and
// instantiates the checks with the rows its platform tries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness.hpp"

namespace yq::pty {

// How a suite plays the game on its platform.
class WindowPlatform {
  public:
    WindowPlatform() = default;
    WindowPlatform(const WindowPlatform&) = delete;
    WindowPlatform& operator=(const WindowPlatform&) = delete;
    virtual ~WindowPlatform() = default;

    // Before and after each check (a copy of the game of its own, say).
    virtual void set_up() {}
    virtual void tear_down() {}
    // The game started with these options, completed as the platform runs
    // it (its launcher, its program).
    virtual std::unique_ptr<Game> start(Options options) = 0;
    // The login takes keys typed now as the code.
    virtual ::testing::AssertionResult login_reads_keys(Game& g) = 0;
    // The game reads keys one by one, as in every key wait.
    virtual ::testing::AssertionResult game_reads_keys(Game& g) = 0;
    // A key as the platform's player presses it, the game's answer drawn.
    virtual ::testing::AssertionResult key(Game& g, int key) = 0;
    // The player drags the window to a new size.
    virtual ::testing::AssertionResult resize(Game& g, int rows, int cols) = 0;
    // Whether the process ends when the game does; else what follows the
    // game's end (an emulator taking the process down) is not the game's.
    virtual bool process_ends_with_the_game() const = 0;
};

// The platform of this suite: each suite defines it.
WindowPlatform& window_platform();

// What the home screen needs: its widest line is 34 columns
// ("想要查看游戏动态?按Ctrl+Z查看公告!"), and its nine lines end with a line
// break, so the cursor stands on a tenth.
inline constexpr int home_columns = 34;
inline constexpr int home_rows = 10;

// How long the game's timed waits last at the least: the save's second, the
// launch screen's countdown, and level 1's intro (over 250 bytes typed at
// 30 ms each). A key wait and a typed line never end by themselves.
inline constexpr std::int64_t save_wait_ms = 1000;
inline constexpr std::int64_t countdown_ms = 3000;
inline constexpr std::int64_t level1_intro_ms = 7000;
inline constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

std::string size_text(int columns, int rows);
// The notice for a window of this size on a screen that needs that one.
::testing::AssertionResult shows_notice(const Game& g, int need_columns, int need_rows, int columns,
                                        int rows);
// Notes the time to the end in the test's report (--gtest_output=json).
void record_time(std::string_view ending, std::int64_t ms);

// Ctrl+C as the player presses it: a key in key mode, the terminal's
// interrupt (or the console's event) in a typed line.
void ctrl_c(Game& g);
// Through the login with the code, up to the home screen and its key wait.
void to_home(Game& g, std::string_view code = "x0an");
// Key 0 on the home screen: the save's line shows.
void save(Game& g);
// Ctrl+C in a key wait: status 130, the terminal given back.
void end_with_ctrl_c(Game& g);

// A wait of the game, reached from a fresh start. A timed wait sets
// `ends_ms` (never until then) to the earliest moment (steady clock) it
// could end by itself, counted from before the key that began it.
struct Wait {
    const char* name;
    void (*reach)(Game& g, std::int64_t& ends_ms);
    const char* shown; // what the screen shows meanwhile
    // What shows that the wait is still the same one, once the game has
    // drawn its screen again; nullptr where it ends by itself.
    void (*goes_on)(Game& g);
};
extern const Wait key_wait;         // the home screen's
extern const Wait save_second;      // the save's line, for a second
extern const Wait launch_countdown; // level 1's launch screen
extern const Wait typewriter;       // level 1's intro, typed out
extern const Wait typed_line;       // the login, "x0" of a code typed

// Every check's game: started on the suite's platform, ended after it.
class WindowCheck : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    Game& start(Options options);
    Game& start(Terminal terminal, int rows, int cols, std::vector<std::string> environment = {});

    std::unique_ptr<Game> game_;
};

// A row's name as the test's, and as gtest prints the row.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return std::string(info.param.name);
    }
};
struct ResizeCase;
struct TooSmallCase;
struct TinyCase;
struct EchoCase;
struct RefusedCase;
struct EndingCase;
void PrintTo(const ResizeCase& row, std::ostream* os);
void PrintTo(const TooSmallCase& row, std::ostream* os);
void PrintTo(const TinyCase& row, std::ostream* os);
void PrintTo(const EchoCase& row, std::ostream* os);
void PrintTo(const RefusedCase& row, std::ostream* os);
void PrintTo(const EndingCase& row, std::ostream* os);

// --- a resized window ---

struct ResizeCase {
    const char* name;
    const Wait* wait;
    Terminal terminal;
    int rows, cols; // the new size
};
class WindowResize : public WindowCheck, public ::testing::WithParamInterface<ResizeCase> {};

// --- a window too small ---

struct SizeStep {
    int rows, cols;
    bool fits; // the home screen fits
};
// Window sizes one after another while the home screen waits for a key.
struct TooSmallCase {
    const char* name;
    int rows, cols; // at the start
    std::vector<SizeStep> steps;
};
class WindowTooSmall : public WindowCheck, public ::testing::WithParamInterface<TooSmallCase> {};

// A window too small for the home screen from the start.
struct TinyCase {
    const char* name;
    int rows, cols;
    // What the login shows in it, the first text waited for.
    std::vector<const char*> login_shows;
    int grown_rows, grown_cols; // the size it then grows to
};
class WindowTiny : public WindowCheck, public ::testing::WithParamInterface<TinyCase> {};

// --- the login ---

struct EchoCase {
    const char* name;
    std::vector<std::string> environment;
    int white; // the palette index white shows in (-1: the terminal's own)
    // The Windows console's own calls: they give the console its colour
    // back, which Wine shows in the pty only when it draws again, so only
    // the pty's settings are sure to be back.
    bool console_calls;
};
class LoginEcho : public WindowCheck, public ::testing::WithParamInterface<EchoCase> {};

struct RefusedCase {
    const char* name;
    const char* code;
    const char* message;
    int status;
};
inline const RefusedCase refused_codes[] = {
    {"UnknownProgress", "x9an", "读入存档码错误,代码:0x01", 1},
    {"UnknownCoins", "x0zn", "读入存档码错误,代码:0x02", 2},
};
class RefusedCode : public WindowCheck, public ::testing::WithParamInterface<RefusedCase> {};

// --- ending during every kind of wait ---

// One way to end the game, and what the shell sees.
struct Ending {
    const char* name;
    Terminal terminal;
    int sig;     // 0: Ctrl+C pressed
    int status;  // the exit status, or -1
    int died_by; // the signal it died by, or 0
};
struct EndingCase {
    std::string name;
    const Wait* wait;
    Ending ending;
};
// Every ending in every wait.
std::vector<EndingCase> each_ending(std::initializer_list<const Wait*> waits,
                                    std::span<const Ending> endings);
class WindowEnding : public WindowCheck, public ::testing::WithParamInterface<EndingCase> {};

} // namespace yq::pty
