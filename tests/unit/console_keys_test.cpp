// Held keys from the Windows console's input records, fed by a fake source
// of records and a fake keyboard state: the same rules as the terminal's
// held keys, plus the console's own gaps (a release that never comes, the
// input method's keys, a tap delivered as press and release at once).
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "input/console_keys.hpp"

namespace yq {
namespace {

using Read = std::vector<ConsoleRecord>;

ConsoleRecord down(int windows_vk, bool ctrl = false) {
    return {ConsoleRecord::Kind::key, true, windows_vk, ctrl};
}
ConsoleRecord up(int windows_vk, bool ctrl = false) {
    return {ConsoleRecord::Kind::key, false, windows_vk, ctrl};
}
ConsoleRecord focus(bool in) {
    return {ConsoleRecord::Kind::focus, in, 0, false};
}

constexpr int lctrl = win_vk::left_control;
constexpr int rctrl = win_vk::right_control;
constexpr int shift = 0x10;
constexpr int caps_lock = 0x14;
constexpr int numpad_1 = 0x61;

// A console in a key wait: reads before it, reads during it, and the keys
// the keyboard itself says are up (every other key it says is down).
struct Console {
    Keyboard kb;
    std::set<int> physically_up;
    ConsoleKeys keys{kb, [this](int windows_vk) { return !physically_up.contains(windows_vk); }};
    Console() { kb.set_exact(true); }
    void read(const Read& records) { keys.take(records, 0); }
    // Begins a wait, takes the reads; true when they ended it.
    bool wait(const std::vector<Read>& reads) {
        kb.begin_wait(0);
        for (const auto& r : reads)
            read(r);
        return kb.end_wait(0);
    }
    // A key poll, as the backend makes it: the held keys confirmed first.
    bool held(int vk) {
        keys.confirm(0);
        return kb.held(vk, 0);
    }
};

TEST(ConsoleKeys, RecordsHoldKeysAsTheTerminalsReportsDo) {
    struct Case {
        const char* name;
        std::vector<Read> before, during;
        std::set<int> physically_up;
        bool ends;
        std::vector<int> held, not_held;
    };
    const Case cases[] = {
        {"d and a held together", {}, {{down('D')}, {down('A')}}, {}, true, {'D', 'A'}, {'W', 'S'}},
        {"a tap let go before the poll", {}, {{down('0')}, {up('0')}}, {}, true, {'0'}, {}},
        {"held from before the wait", {{down('9')}}, {{down('0')}}, {}, true, {'0', '9'}, {}},
        {"a repeat ends the wait", {{down('W')}}, {{down('W')}}, {}, true, {'W'}, {}},
        {"ctrl alone ends nothing", {}, {{down(lctrl)}}, {}, false, {}, {}},
        {"ctrl then e", {{down(lctrl)}}, {{down('E', true)}}, {}, true, {'E', vk::control}, {}},
        {"keys from before the wait", {{down('1')}, {up('1')}}, {}, {}, false, {}, {'1'}},
        {"shift and caps lock end nothing",
         {},
         {{down(shift)}, {down(caps_lock)}},
         {},
         false,
         {},
         {}},
        {"a numpad digit is another key", {}, {{down(numpad_1)}}, {}, true, {}, {'1'}},
        {"either ctrl is ctrl",
         {{down(lctrl)}, {down(rctrl)}, {up(lctrl)}},
         {{down('E', true)}},
         {lctrl},
         true,
         {'E', vk::control},
         {}},
        {"both ctrl keys let go",
         {{down(lctrl)}, {down(rctrl)}, {up(lctrl)}, {up(rctrl)}},
         {{down('E')}},
         {lctrl, rctrl},
         true,
         {'E'},
         {vk::control}},
        // The records never carry Z's release (the classic console host,
        // Z let go while Ctrl stayed down): the keyboard's state frees it.
        {"a release the console never sent",
         {{down(lctrl)}, {down('Z', true)}},
         {{down('E', true)}},
         {'Z'},
         true,
         {'E', vk::control},
         {'Z'}},
        // The input method took W's release for its composition.
        {"a release the input method took",
         {{down('W')}},
         {{up(win_vk::process_key)}, {down('D')}},
         {'W'},
         true,
         {'D'},
         {'W'}},
        {"a key the input method took ends nothing",
         {},
         {{down(win_vk::process_key)}},
         {},
         false,
         {},
         {}},
        {"text without a key ends the wait, holds nothing",
         {},
         {{down(0), up(0)}, {down(win_vk::packet)}},
         {},
         true,
         {},
         {'0'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        con.physically_up = c.physically_up;
        for (const auto& r : c.before)
            con.read(r);
        EXPECT_EQ(con.wait(c.during), c.ends);
        for (int key : c.held)
            EXPECT_TRUE(con.held(key)) << key;
        for (int key : c.not_held)
            EXPECT_FALSE(con.held(key)) << key;
    }
}

TEST(ConsoleKeys, APressAndItsReleaseInOneReadCountAsAKeyByte) {
    // Wine's console on a pty, or ConPTY without win32-input-mode: every
    // key comes as press and release at once, and the keyboard state says
    // nothing (GetAsyncKeyState is always 0 there).
    Console con;
    con.physically_up = {'D', 'E', lctrl};
    EXPECT_TRUE(con.wait({{down('D'), up('D')}}));
    EXPECT_TRUE(con.held('D'));
    EXPECT_FALSE(con.kb.held('D', Keyboard::fresh_us));
    // Ctrl+E typed on a pty: the control byte holds Ctrl and E.
    EXPECT_TRUE(con.wait({{down(lctrl), down('E', true), up('E', true), up(lctrl)}}));
    EXPECT_TRUE(con.held('E'));
    EXPECT_TRUE(con.held(vk::control));
    EXPECT_FALSE(con.held('D'));
    // Two taps of one key in one read are two presses, neither held on.
    EXPECT_TRUE(con.wait({{down('W'), up('W'), down('W'), up('W')}}));
    EXPECT_TRUE(con.held('W'));
    EXPECT_FALSE(con.kb.held('W', Keyboard::fresh_us));
}

TEST(ConsoleKeys, AKeyHeldAcrossReadsStaysHeldUntilItsRelease) {
    Console con;
    EXPECT_TRUE(con.wait({{down('D')}}));
    EXPECT_TRUE(con.held('D'));
    // Its release in a later read, together with another key's tap.
    EXPECT_TRUE(con.wait({{up('D'), down('A'), up('A')}}));
    EXPECT_FALSE(con.held('D'));
    EXPECT_TRUE(con.held('A'));
}

TEST(ConsoleKeys, CtrlCInterruptsHeldOrTapped) {
    {
        Console con;
        con.read({down(lctrl)});
        con.read({down('C', true)});
        EXPECT_TRUE(con.kb.interrupted());
    }
    {
        Console con;
        con.read({down(lctrl), down('C', true), up('C', true), up(lctrl)});
        EXPECT_TRUE(con.kb.interrupted());
    }
    {
        Console con; // C alone is a key like any other
        con.read({down('C')});
        EXPECT_FALSE(con.kb.interrupted());
    }
}

TEST(ConsoleKeys, FocusLostForgetsEveryHeldKey) {
    Console con;
    con.read({down(lctrl)});
    con.read({down('0', true)});
    EXPECT_FALSE(con.wait({{focus(false)}}));
    EXPECT_FALSE(con.held(vk::control));
    EXPECT_FALSE(con.held('0'));
    // Focus back: the keys still down elsewhere are not counted, and the
    // first new press ends the next wait.
    EXPECT_FALSE(con.wait({{focus(true)}, {up('0')}}));
    EXPECT_TRUE(con.wait({{down('9')}}));
    EXPECT_TRUE(con.held('9'));
    EXPECT_FALSE(con.held(vk::control));
}

TEST(ConsoleKeys, KeysNameTheGamesVirtualKeys) {
    struct Case {
        int windows_vk, game;
    };
    const Case cases[] = {
        {'A', 'A'},
        {'Z', 'Z'},
        {'0', '0'},
        {'9', '9'},
        {0x11, vk::control},
        {lctrl, vk::control},
        {rctrl, vk::control},
        {13, vk::enter},
        {27, vk::escape},
        {32, vk::space},
        {numpad_1, vk::other},
        {0x25, vk::other}, // left arrow
        {shift, 0},
        {0xA0, 0},
        {0x12, 0}, // Alt
        {0x5B, 0},
        {win_vk::process_key, 0},
        {0, ConsoleKeys::no_key},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleKeys::game_vk(c.windows_vk), c.game) << c.windows_vk;
}

} // namespace
} // namespace yq
