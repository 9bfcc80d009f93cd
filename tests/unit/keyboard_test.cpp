// The held-key model: exact under the kitty keyboard protocol, approximate
// from plain bytes, one key per wait from a pipe. Bytes and times go in.
#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "input/keyboard.hpp"

namespace yq {
namespace {

constexpr std::int64_t ms = 1000;

std::string press(int code, int mods = 1) {
    return "\x1b[" + std::to_string(code) + (mods == 1 ? "" : ";" + std::to_string(mods)) + "u";
}
std::string repeat(int code, int mods = 1) {
    return "\x1b[" + std::to_string(code) + ";" + std::to_string(mods) + ":2u";
}
std::string release(int code, int mods = 1) {
    return "\x1b[" + std::to_string(code) + ";" + std::to_string(mods) + ":3u";
}
constexpr int left_ctrl = 57442;
constexpr int right_ctrl = 57448;

// A keyboard under the protocol, in a key wait that these bytes may end.
struct Exact {
    Keyboard kb;
    std::int64_t now = 0;
    Exact() { kb.set_exact(true); }
    Exact& before_wait(const std::string& bytes) {
        kb.feed(bytes, now);
        return *this;
    }
    // Begins a wait, feeds the bytes; true when they ended it.
    bool wait(const std::string& bytes) {
        kb.begin_wait(now);
        kb.feed(bytes, now);
        return kb.end_wait(now);
    }
    bool held(int vk) const { return kb.held(vk, now); }
};

TEST(ExactKeys, HeldKeysAfterAWaitAreThoseDownAtThePoll) {
    struct Case {
        const char* name;
        std::string before;
        std::string during;
        std::string held;     // keys held at the poll
        std::string not_held; // keys that must not count
    };
    const Case cases[] = {
        {"one key", "", press('d'), "D", "AWS"},
        {"d and a together", "", press('d') + press('a'), "DA", "WS"},
        // A tap counts for the turn it ends, let go or not (the chord window).
        {"a tap let go before the poll", "", press('0') + release('0'), "0", ""},
        {"one of two let go", "", press('0') + press('9') + release('0'), "09", ""},
        {"held from before the wait", press('9'), press('0'), "09", ""},
        {"repeat keeps it down", "", press('w') + repeat('w') + repeat('w'), "W", ""},
        {"repeat without its press", "", repeat('s'), "S", ""},
        {"release without its press", "", release(13) + press('e'), "E", ""},
        {"caps lock on", "", press('a', 65), "A", ""},
        {"keypad digits are no digits", "", press(57400, 129) + press(57399, 129), "", "01"},
        {"main-row digits", "", press('0') + press('9'), "09", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exact k;
        k.before_wait(c.before);
        EXPECT_TRUE(k.wait(c.during));
        for (char key : c.held)
            EXPECT_TRUE(k.held(key)) << key;
        for (char key : c.not_held)
            EXPECT_FALSE(k.held(key)) << key;
    }
}

TEST(ExactKeys, ControlIsEitherControlKey) {
    Exact k;
    k.before_wait(press(left_ctrl) + press(right_ctrl, 5));
    EXPECT_TRUE(k.wait(press('e', 5)));
    EXPECT_TRUE(k.held(vk::control));
    EXPECT_TRUE(k.held('E'));
    k.kb.feed(release(left_ctrl, 5), k.now);
    EXPECT_TRUE(k.held(vk::control)) << "the right one is still down";
    k.kb.feed(release(right_ctrl, 1), k.now);
    EXPECT_FALSE(k.held(vk::control));
    EXPECT_TRUE(k.held('E'));
}

TEST(ExactKeys, ModifiersAloneDoNotEndAWait) {
    for (int code : {left_ctrl, right_ctrl, 57441, 57443, 57444}) {
        Exact k;
        EXPECT_FALSE(k.wait(press(code) + repeat(code) + release(code))) << code;
    }
    Exact k;
    EXPECT_FALSE(k.wait(press(left_ctrl)));
    // Ctrl+E as kitty sends it: the E press ends the wait, Ctrl still down.
    k.kb.feed(press('e', 5), k.now);
    EXPECT_TRUE(k.kb.end_wait(k.now));
    EXPECT_TRUE(k.held(vk::control));
    EXPECT_TRUE(k.held('E'));
}

TEST(ExactKeys, KeysPressedBeforeTheWaitDoNotEndIt) {
    Exact k;
    k.before_wait(press('1') + release('1'));
    EXPECT_FALSE(k.wait(""));
    EXPECT_FALSE(k.held('1'));
    // A release ends nothing either.
    k.kb.feed(release('1'), k.now);
    EXPECT_FALSE(k.kb.end_wait(k.now));
    k.kb.feed(repeat('1'), k.now);
    EXPECT_TRUE(k.kb.end_wait(k.now));
}

TEST(ExactKeys, CtrlCIsAnInterruptInEveryForm) {
    for (const std::string& bytes : {press(left_ctrl) + press('c', 5), std::string("\x03")}) {
        Exact k;
        k.wait(bytes);
        EXPECT_TRUE(k.kb.interrupted());
    }
    for (const std::string& bytes : {press('c') + release('c', 5), press('c', 2), press('c', 3)}) {
        Exact k;
        k.wait(bytes);
        EXPECT_FALSE(k.kb.interrupted())
            << "plain C, Shift+C, Alt+C and a release with Ctrl are no interrupt";
    }
}

TEST(ExactKeys, FocusLostForgetsEveryHeldKey) {
    Exact k;
    EXPECT_TRUE(k.wait(press('0') + press('9') + press(left_ctrl)));
    k.kb.feed("\x1b[O", k.now);
    EXPECT_FALSE(k.held('0'));
    EXPECT_FALSE(k.held('9'));
    EXPECT_FALSE(k.held(vk::control));
    // Back in focus, keys pressed afresh count again.
    k.kb.feed("\x1b[I", k.now);
    EXPECT_TRUE(k.wait(press('9')));
    EXPECT_TRUE(k.held('9'));
    EXPECT_FALSE(k.held('0'));
}

TEST(ExactKeys, PlainBytesStillCountByTheApproximation) {
    // A paste, or keys typed before the flags took effect.
    Exact k;
    EXPECT_TRUE(k.wait("d"));
    EXPECT_TRUE(k.held('D'));
    k.now += Keyboard::fresh_us;
    EXPECT_FALSE(k.held('D'));
}

TEST(ApproximateKeys, AKeyCountsWhileItIsFresh) {
    Keyboard kb;
    kb.feed("a", 0); // before the wait
    kb.begin_wait(10 * ms);
    EXPECT_FALSE(kb.end_wait(10 * ms));
    EXPECT_FALSE(kb.held('A', 10 * ms)) << "tapped before the wait";
    kb.feed("0", 20 * ms);
    EXPECT_TRUE(kb.end_wait(20 * ms));
    EXPECT_TRUE(kb.held('0', 20 * ms));
    EXPECT_TRUE(kb.held('0', 20 * ms + Keyboard::fresh_us - 1));
    EXPECT_FALSE(kb.held('0', 20 * ms + Keyboard::fresh_us));
    // Autorepeat keeps it held through a one-second wait.
    for (std::int64_t t = 60 * ms; t <= 1020 * ms; t += 40 * ms)
        kb.feed("0", t);
    EXPECT_TRUE(kb.held('0', 1040 * ms));
    EXPECT_FALSE(kb.held('A', 1040 * ms));
}

TEST(ApproximateKeys, ControlBytesHoldCtrlAndTheirLetter) {
    Keyboard kb;
    kb.begin_wait(0);
    kb.feed("\x05", 0);
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(kb.held(vk::control, 0));
    EXPECT_TRUE(kb.held('E', 0));
    EXPECT_FALSE(kb.held('Z', 0));
    EXPECT_FALSE(kb.interrupted());
    kb.feed("\x03", 0);
    EXPECT_TRUE(kb.interrupted());
}

TEST(ApproximateKeys, ReleasesReportedWithoutTheProtocolChangeNothing) {
    Keyboard kb;
    kb.begin_wait(0);
    kb.feed(release('a'), 0);
    EXPECT_FALSE(kb.end_wait(0));
    kb.feed(press(left_ctrl), 0);
    EXPECT_FALSE(kb.end_wait(0));
}

TEST(PipedKeys, EachWaitTakesTheNextKeyAndHoldsIt) {
    Keyboard kb(true);
    kb.feed("09", 0);
    kb.begin_wait(0);
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(kb.held('0', 5'000 * ms));
    EXPECT_FALSE(kb.held('9', 5'000 * ms));
    kb.begin_wait(0);
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(kb.held('9', 0));
    EXPECT_FALSE(kb.held('0', 0));
    kb.begin_wait(0);
    EXPECT_FALSE(kb.end_wait(0));
}

TEST(PipedKeys, APipedPlaysPressesHoldTheirKeyForTheirWaitOnly) {
    // A piped play's presses, which no release follows, each hold their
    // key for one wait, never into the next.
    Keyboard kb(true);
    kb.set_exact(true);
    kb.report({'D', InputEvent::Type::press, false, true}, 0);
    kb.report({'A', InputEvent::Type::press, false, true}, 0);
    kb.begin_wait(0);
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(kb.held('D', 0));
    EXPECT_FALSE(kb.held('A', 0));
    kb.begin_wait(0);
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(kb.held('A', 0));
    EXPECT_FALSE(kb.held('D', 0));
}

// Keys named by the platform (the Windows console's records, a browser's
// events, a recorded play) follow the same rules as the protocol's reports.
Keyboard::Report down(int vk, bool ctrl = false) {
    return {vk, InputEvent::Type::press, ctrl, true};
}
Keyboard::Report up(int vk) {
    return {vk, InputEvent::Type::release, false, true};
}
Keyboard::Report again(int vk) {
    return {vk, InputEvent::Type::repeat, false, true};
}

TEST(PlatformKeys, ReportsHoldKeysAsTheProtocolDoes) {
    using Reports = std::vector<Keyboard::Report>;
    struct Case {
        const char* name;
        Reports before, during;
        bool ends;
        std::string held, not_held;
    };
    const Case cases[] = {
        {"d and a together", {}, {down('D'), down('A')}, true, "DA", "WS"},
        {"a tap let go before the poll", {}, {down('0'), up('0')}, true, "0", ""},
        {"held from before the wait", {down('9')}, {down('0')}, true, "09", ""},
        {"a repeat ends the wait", {down('W')}, {again('W')}, true, "W", ""},
        {"ctrl alone ends nothing", {}, {down(vk::control)}, false, "", ""},
        {"ctrl then e", {down(vk::control)}, {down('E', true)}, true, "E", ""},
        {"keys from before the wait", {down('1'), up('1')}, {}, false, "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keyboard kb;
        kb.set_exact(true);
        for (const auto& r : c.before)
            kb.report(r, 0);
        kb.begin_wait(0);
        for (const auto& r : c.during)
            kb.report(r, 0);
        EXPECT_EQ(kb.end_wait(0), c.ends);
        for (char key : c.held)
            EXPECT_TRUE(kb.held(key, 0)) << key;
        for (char key : c.not_held)
            EXPECT_FALSE(kb.held(key, 0)) << key;
    }
}

TEST(PlatformKeys, CtrlCInterruptsAndFocusLostForgets) {
    Keyboard kb;
    kb.set_exact(true);
    kb.report(down(vk::control), 0);
    kb.report(down('0'), 0);
    kb.focus_lost();
    EXPECT_FALSE(kb.held(vk::control, 0));
    EXPECT_FALSE(kb.held('0', 0));
    EXPECT_FALSE(kb.interrupted());
    kb.report(down('C', true), 0);
    EXPECT_TRUE(kb.interrupted());
}

TEST(PlatformKeys, AnInexactPressCountsAsAKeyByte) {
    // A console fed from a pipe or a pty: press and release come together.
    Keyboard kb;
    kb.begin_wait(0);
    kb.report({'D', InputEvent::Type::press, false, false}, 0);
    kb.report({'D', InputEvent::Type::release, false, false}, 0);
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(kb.held('D', 50 * ms));
    EXPECT_FALSE(kb.held('D', Keyboard::fresh_us));
}

TEST(PlatformKeys, WhatTheListenerHearsReplaysToTheSameHeldKeys) {
    // A recorded play keeps the listener's reports; fed back, they must
    // give the same answers as the terminal's bytes did.
    Keyboard live;
    live.set_exact(true);
    std::vector<std::pair<Keyboard::Report, std::int64_t>> heard;
    live.set_listener([&](const Keyboard::Report& r, std::int64_t t) { heard.push_back({r, t}); });
    const std::pair<std::string, std::int64_t> input[] = {
        {press(left_ctrl), 0},         {press('e', 5), 10 * ms}, {release('e', 5), 20 * ms},
        {release(left_ctrl), 30 * ms}, {"d", 40 * ms},           {"\x1b[O", 50 * ms},
        {press('a'), 60 * ms},         {press('d'), 70 * ms},
    };
    for (const auto& [bytes, t] : input)
        live.feed(bytes, t);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front().first, down(vk::control));
    EXPECT_EQ(heard[1].first, down('E', true));
    Keyboard played;
    played.set_exact(true);
    for (const auto& [r, t] : heard) {
        if (r.vk == focus_lost_vk)
            played.focus_lost();
        else
            played.report(r, t);
    }
    for (int key : {int{'A'}, int{'D'}, int{'E'}, vk::control, int{'0'}})
        EXPECT_EQ(played.held(key, 70 * ms), live.held(key, 70 * ms)) << key;
    EXPECT_TRUE(played.held('A', 70 * ms));
}

TEST(PlatformKeys, EveryForgettingIsHeardOnceAndPipedWaitsAreNot) {
    // A recorded play must forget when the model forgets (a typed line, a
    // stop, focus lost), or keys would stay held in its replay.
    Keyboard kb;
    kb.set_exact(true);
    int heard = 0;
    kb.set_listener([&](const Keyboard::Report& r, std::int64_t) {
        if (r.vk == focus_lost_vk) ++heard;
    });
    kb.report(down('D'), 0);
    kb.forget();
    EXPECT_EQ(heard, 1);
    kb.feed("\x1b[O", 0); // focus out, as the terminal reports it
    EXPECT_EQ(heard, 2);
    kb.focus_lost();
    EXPECT_EQ(heard, 3);
    // Piped keys let the last key go at every wait, as a replay's model
    // does by itself: nothing to hear.
    Keyboard piped(true);
    int piped_heard = 0;
    piped.set_listener([&](const Keyboard::Report& r, std::int64_t) {
        if (r.vk == focus_lost_vk) ++piped_heard;
    });
    piped.feed("d", 0);
    piped.begin_wait(0);
    EXPECT_TRUE(piped.end_wait(0));
    piped.begin_wait(0);
    EXPECT_EQ(piped_heard, 0);
    EXPECT_TRUE(piped.one_key_per_wait());
}

TEST(Replies, ComeInTheOrderTheyArrived) {
    Keyboard kb;
    kb.feed("x\x1b[?11u", 0);
    kb.feed("\x1b[?62;22c", 0);
    auto r = kb.take_replies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, InputEvent::Kind::flags_reply);
    EXPECT_EQ(r[0].flags, 11);
    EXPECT_EQ(r[1].kind, InputEvent::Kind::attributes_reply);
    EXPECT_TRUE(kb.take_replies().empty());
}

} // namespace
} // namespace yq
