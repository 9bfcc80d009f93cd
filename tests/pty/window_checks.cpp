// The window checks of window_checks.hpp, written once for every platform.
#include "window_checks.hpp"

#include <cctype>
#include <utility>

#include "game_texts.hpp"
#include "home_screen.hpp"

namespace yq::pty {

// The frame writer's start of a frame: only the game sends it (an
// emulator's own drawing of its console never does).
constexpr const char* frame_start = "\x1b[?2026h";

std::string size_text(int columns, int rows) {
    return std::to_string(columns) + "x" + std::to_string(rows);
}

::testing::AssertionResult shows_notice(const Game& g, int need_columns, int need_rows, int columns,
                                        int rows) {
    std::string need = "需要" + size_text(need_columns, need_rows);
    std::string have = "现在" + size_text(columns, rows);
    if (g.shows(too_small) && g.shows(need) && g.shows(have) && g.shows("请把窗口放大"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no notice with " << need << " and " << have;
}

void record_time(std::string_view ending, std::int64_t ms) {
    std::string key = "ms_to_exit_";
    for (char ch : ending)
        key += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    ::testing::Test::RecordProperty(key, std::to_string(ms));
}

void ctrl_c(Game& g) {
    g.press(ctrl);
    g.press('c');
    g.release('c');
    g.release(ctrl);
}

void to_home(Game& g, std::string_view code) {
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(window_platform().login_reads_keys(g));
    g.type_line(code);
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(window_platform().game_reads_keys(g));
}

void save(Game& g) {
    g.press('0');
    ASSERT_TRUE(g.wait_for_text(saved_message));
    g.release('0');
}

void end_with_ctrl_c(Game& g) {
    // Ctrl+C is a key once the game reads keys one by one; before, the
    // terminal would make it a signal.
    ASSERT_TRUE(window_platform().game_reads_keys(g));
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_TRUE(g.terminal_given_back());
}

// --- the waits ---

namespace {

void to_countdown(Game& g, std::int64_t& ends_ms) {
    ASSERT_NO_FATAL_FAILURE(to_home(g));
    ASSERT_TRUE(window_platform().key(g, '1'));
    ASSERT_TRUE(g.wait_for_text(level_list_title));
    std::int64_t before = now_ms();
    ASSERT_TRUE(window_platform().key(g, '4'));
    ASSERT_TRUE(g.wait_for_text(countdown));
    ends_ms = before + countdown_ms;
}

} // namespace

const Wait key_wait{"KeyWait", [](Game& g, std::int64_t&) { to_home(g); }, home_last_line,
                    // Key 0 still saves.
                    save};
const Wait save_second{"SaveSecond",
                       [](Game& g, std::int64_t& ends_ms) {
                           ASSERT_NO_FATAL_FAILURE(to_home(g));
                           std::int64_t before = now_ms();
                           save(g);
                           ends_ms = before + save_wait_ms;
                       },
                       saved_message, nullptr};
const Wait launch_countdown{"LaunchCountdown", to_countdown, countdown, nullptr};
const Wait typewriter{"Typewriter",
                      [](Game& g, std::int64_t& ends_ms) {
                          ASSERT_NO_FATAL_FAILURE(to_countdown(g, ends_ms));
                          ASSERT_TRUE(g.wait_for_text(level1_intro_start));
                          ends_ms += level1_intro_ms;
                      },
                      level1_intro_start, nullptr};
const Wait typed_line{"TypedLine",
                      [](Game& g, std::int64_t&) {
                          ASSERT_TRUE(g.wait_for_text(login_prompt));
                          ASSERT_TRUE(window_platform().login_reads_keys(g));
                          g.send("x0");
                          ASSERT_TRUE(g.wait_for_text("x0"));
                      },
                      login_prompt,
                      // The line typed so far is still the login's: with the
                      // rest it makes the code that opens the home screen
                      // ("an" alone is refused).
                      [](Game& g) {
                          g.type_line("an");
                          ASSERT_TRUE(g.wait_for_text(home_last_line));
                      }};

// --- the fixture ---

void WindowCheck::SetUp() {
    window_platform().set_up();
}

void WindowCheck::TearDown() {
    game_.reset();
    window_platform().tear_down();
}

Game& WindowCheck::start(Options options) {
    game_ = window_platform().start(std::move(options));
    return *game_;
}

Game& WindowCheck::start(Terminal terminal, int rows, int cols,
                         std::vector<std::string> environment) {
    Options o;
    o.terminal = terminal;
    o.rows = rows;
    o.cols = cols;
    o.environment = std::move(environment);
    return start(std::move(o));
}

std::vector<EndingCase> each_ending(std::initializer_list<const Wait*> waits,
                                    std::span<const Ending> endings) {
    std::vector<EndingCase> rows;
    for (const Wait* w : waits)
        for (const Ending& e : endings)
            rows.push_back({std::string(w->name) + "_" + e.name, w, e});
    return rows;
}

void PrintTo(const ResizeCase& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const TooSmallCase& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const TinyCase& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const EchoCase& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const RefusedCase& row, std::ostream* os) {
    *os << row.name;
}
void PrintTo(const EndingCase& row, std::ostream* os) {
    *os << row.name;
}

// --- a resized window ---

TEST_P(WindowResize, DrawsTheScreenAgainAtOnceWithoutAKey) {
    const ResizeCase& c = GetParam();
    Game& g = start(c.terminal, 40, 100);
    std::int64_t ends_ms = never;
    c.wait->reach(g, ends_ms);
    ASSERT_FALSE(HasFatalFailure());
    // What a terminal may leave when it reflows: junk in the frame's lines
    // and below them.
    g.scribble(0, 0, "JUNK-TOP");
    g.scribble(20, 10, "JUNK-BELOW");
    ASSERT_TRUE(g.shows("JUNK-TOP"));
    std::size_t mark = g.output().size();
    ASSERT_TRUE(window_platform().resize(g, c.rows, c.cols));
    ASSERT_TRUE(g.wait_for(
        [&] {
            return g.count(frame_start, mark) > 0 && !g.shows("JUNK") && g.shows(c.wait->shown);
        },
        "the screen drawn again, without the junk"));
    // At once: before a timed wait could have run out by itself. A key wait
    // never does: that the screen came again without a key tells.
    if (ends_ms != never) {
        EXPECT_LT(now_ms(), ends_ms) << "drawn at once, not at the wait's end";
    }
    EXPECT_FALSE(g.shows(too_small));
    if (c.wait->goes_on != nullptr) {
        ASSERT_NO_FATAL_FAILURE(c.wait->goes_on(g));
    }
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// --- a window too small ---

TEST_P(WindowTooSmall, ShowsTheNoticeUntilTheWindowGrows) {
    const TooSmallCase& c = GetParam();
    Game& g = start(Terminal::kitty, c.rows, c.cols);
    ASSERT_NO_FATAL_FAILURE(to_home(g));
    for (const auto& s : c.steps) {
        SCOPED_TRACE(size_text(s.cols, s.rows));
        ASSERT_TRUE(window_platform().resize(g, s.rows, s.cols));
        if (s.fits) {
            ASSERT_TRUE(g.wait_for([&] { return g.shows(home_last_line) && !g.shows(too_small); },
                                   "the home screen drawn again"));
            EXPECT_TRUE(g.shows("新·砚青棠梨坊")) << "the whole screen, from its top";
            EXPECT_TRUE(g.shows("想要查看游戏动态?按Ctrl+Z查看公告!")) << "its widest line whole";
        } else {
            ASSERT_TRUE(
                g.wait_for([&] { return shows_notice(g, home_columns, home_rows, s.cols, s.rows); },
                           "the notice"));
            EXPECT_FALSE(g.shows("请选择想要游玩的章节"))
                << "the notice stands in place of the frame";
        }
    }
    // The key wait went on all along, and no key was taken by the notice.
    ASSERT_NO_FATAL_FAILURE(save(g));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

TEST_P(WindowTiny, KeepsTheLoginInSightAndGivesTheHomeScreenTheNotice) {
    const TinyCase& c = GetParam();
    Game& g = start(Terminal::kitty, c.rows, c.cols);
    // The login is text: it goes on on the next line, or scrolls, as a
    // terminal's text does.
    ASSERT_TRUE(g.wait_for_text(c.login_shows.front()));
    for (const char* text : c.login_shows)
        EXPECT_TRUE(g.shows(text)) << text;
    EXPECT_FALSE(g.shows(too_small));
    // The home screen is a picture: it asks for a larger window.
    ASSERT_TRUE(window_platform().login_reads_keys(g));
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(too_small));
    EXPECT_TRUE(g.shows("需要" + size_text(home_columns, home_rows)));
    ASSERT_TRUE(window_platform().resize(g, c.grown_rows, c.grown_cols));
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    EXPECT_FALSE(g.shows(too_small));
    ASSERT_NO_FATAL_FAILURE(end_with_ctrl_c(g));
}

// --- the login ---

TEST_P(LoginEcho, TypedCodeEchoesInWhite) {
    const EchoCase& c = GetParam();
    Game& g = start(Terminal::kitty, 40, 100, c.environment);
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(window_platform().login_reads_keys(g));
    g.send("x0an");
    ASSERT_TRUE(g.wait_for_text("x0an"));
    EXPECT_EQ(g.colour_of(login_prompt), palette_index(10));
    EXPECT_EQ(g.colour_of("x0an"), c.white) << "the echo is white, not the prompt's green";
    g.send("\r");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(window_platform().game_reads_keys(g));
    ctrl_c(g);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);
    if (c.console_calls)
        EXPECT_TRUE(g.settings_restored());
    else
        EXPECT_TRUE(g.terminal_given_back());
}

TEST_P(RefusedCode, EndsWithTheRedLineOnThePlayersScreen) {
    const RefusedCase& c = GetParam();
    Game& g = start(Terminal::kitty, 40, 100);
    ASSERT_TRUE(g.wait_for_text(login_prompt));
    ASSERT_TRUE(window_platform().login_reads_keys(g));
    g.type_line(c.code);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), c.status);
    // The message is written again on the player's own screen, where it
    // stays; the login and the typed code are gone with the game's.
    EXPECT_FALSE(g.alternate_screen());
    EXPECT_TRUE(g.shows(c.message));
    EXPECT_EQ(g.colour_of(c.message), palette_index(12));
    EXPECT_FALSE(g.shows(login_prompt));
    EXPECT_FALSE(g.shows(c.code));
    EXPECT_EQ(g.count("\x1b[?1049h"), 1u) << "one screen of the game's, left once";
    EXPECT_EQ(g.count("\x1b[?u"), 0u) << "no question left for the shell to answer";
    EXPECT_TRUE(g.terminal_given_back());
    EXPECT_FALSE(g.save_file()) << "a refused code saves nothing";
    // Then how to begin, in the player's language (here English).
    EXPECT_NE(g.errors().find("For a new game, run it again and type x0an at the login."),
              std::string::npos)
        << g.errors();
}

// --- ending during every kind of wait ---

TEST_P(WindowEnding, EndsAtOnceAndGivesTheTerminalBack) {
    const EndingCase& c = GetParam();
    Game& g = start(c.ending.terminal, 40, 100);
    std::int64_t ends_ms = never;
    c.wait->reach(g, ends_ms);
    ASSERT_FALSE(HasFatalFailure());
    if (c.ending.sig == 0)
        ctrl_c(g);
    else
        g.signal(c.ending.sig);
    std::int64_t sent = g.last_sent_ms();
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), c.ending.status);
    EXPECT_EQ(g.exit_signal(), c.ending.died_by);
    EXPECT_TRUE(g.terminal_given_back());
    // The player's screen as it was: what the game showed went with the
    // game's own screen, the code typed at the login too.
    EXPECT_FALSE(g.shows("离线登录"));
    EXPECT_FALSE(g.shows(c.wait->shown));
    EXPECT_FALSE(g.shows("x0"));
    // At once: before a timed wait could have run out by itself, however
    // slow the machine. A key wait and a typed line never do: that the
    // game ended tells.
    if (ends_ms != never) {
        EXPECT_LT(g.normal_screen_ms(), ends_ms) << "the terminal given back during the wait";
        if (window_platform().process_ends_with_the_game()) {
            EXPECT_LT(g.exit_ms(), ends_ms) << "the game ended during the wait";
        }
    }
    record_time(c.name, g.exit_ms() - sent);
}

} // namespace yq::pty
