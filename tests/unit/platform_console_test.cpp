// The console over a platform's port, on a fake platform: the rules that
// hold on every platform (typed lines, piped keys, the end of a run, the
// window, a stop from outside, the kitty protocol's fence), once.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "console/gbk.hpp"
#include "console/keys.hpp"
#include "port/platform_console.hpp"
#include "support/fake_port.hpp"

namespace yq {
namespace {

using test::FakePort;
using Woke = Port::Woke;

Port::Traits terminal() {
    Port::Traits t;
    t.screen = t.alternate_screen = t.terminal_keys = t.keyboard = true;
    return t;
}
Port::Traits windows_console() {
    Port::Traits t;
    t.screen = t.alternate_screen = t.keyboard = t.reported_keys = true;
    return t;
}
Port::Traits web_page() {
    Port::Traits t;
    t.screen = t.keyboard = t.reported_keys = true;
    return t;
}
Port::Traits pipe_in() {
    return {}; // no screen, no keyboard: a script in, a transcript out
}

// A key wait ends this long after the key that ended it: the chord window.
constexpr std::int64_t chord_ms = Keyboard::chord_window_us / 1000;

PlatformConsole::Options legacy_keys() {
    return {PlatformConsole::Options::Keys::legacy, 300'000};
}

std::size_t count(const std::vector<std::string>& calls, const std::string& what) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), what));
}

TEST(PlatformConsole, TypedLinesLoseTheirCrAndBecomeGbk) {
    struct Case {
        const char* name;
        GbkDecoder::Target typed;
        std::vector<std::string> chunks;
        std::vector<std::optional<std::string>> lines;
    };
    const auto utf8 = GbkDecoder::Target::utf8;
    const Case cases[] = {
        {"a file written on Windows", utf8, {"x0an\r\n"}, {"x0an\n", std::nullopt}},
        {"a line in pieces", utf8, {"x0", "an\r", "\n"}, {"x0an\n"}},
        {"two lines at once", utf8, {"x0an\r\n137\n"}, {"x0an\n", "137\n"}},
        {"typed text becomes GBK", utf8, {"我\n"}, {"我"_gbk + "\n"}},
        {"a GBK terminal's bytes as they are",
         GbkDecoder::Target::gbk,
         {"\xce\xd2\n"},
         {"我\n"_gbk}},
        {"the end without a line end", utf8, {"x0an\r"}, {"x0an", std::nullopt}},
    };
    for (const auto& traits : {terminal(), pipe_in()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (traits.keyboard ? ", typed" : ", piped"));
            Port::Traits t = traits;
            t.typed = c.typed;
            FakePort port(t);
            for (std::size_t i = 0; i < c.chunks.size(); ++i)
                port.typed(static_cast<std::int64_t>(i), c.chunks[i]);
            PlatformConsole con(port, legacy_keys());
            for (const auto& want : c.lines)
                EXPECT_EQ(con.read_line(), want);
        }
    }
}

TEST(PlatformConsole, PipedKeysAndLinesShareOneStream) {
    FakePort port(pipe_in());
    port.typed(0, "x0an\r\n1B");
    PlatformConsole con(port, legacy_keys());
    EXPECT_EQ(con.read_line(), "x0an\n");
    // Each key wait takes the next byte, held until the next wait.
    con.pause();
    EXPECT_TRUE(con.key_down('1'));
    EXPECT_FALSE(con.key_down('B'));
    con.pause();
    EXPECT_TRUE(con.key_down('B'));
    EXPECT_FALSE(con.key_down('1'));
    // The end of the script ends the run.
    try {
        con.pause();
        ADD_FAILURE() << "the key wait went on after the input's end";
    } catch (const GameExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    con.give_back();
    EXPECT_EQ(count(port.calls(), "discard"), 0u) << "a pipe's bytes are the player's script";
}

TEST(PlatformConsole, APipesKeysThatComeLaterAreWaitedFor) {
    // A script written by another program as it goes: the wait sleeps in
    // the read until the next byte comes.
    FakePort port(pipe_in());
    port.typed(0, "x0an\r\n");
    port.typed(300, "1");
    port.typed(700, "B");
    PlatformConsole con(port, legacy_keys());
    EXPECT_EQ(con.read_line(), "x0an\n");
    con.pause();
    EXPECT_EQ(port.now_ms(), 300);
    EXPECT_TRUE(con.key_down('1'));
    con.pause();
    EXPECT_EQ(port.now_ms(), 700);
    EXPECT_TRUE(con.key_down('B'));
}

TEST(PlatformConsole, AWindowThatChangesOrAStopUnderATranscriptChangesNothing) {
    FakePort port(pipe_in());
    port.resize(50, {60, 20});
    port.signal(70, Woke::stop);
    port.typed(100, "1");
    PlatformConsole con(port, legacy_keys());
    con.write("the text\n");
    con.pause();
    EXPECT_TRUE(con.key_down('1'));
    EXPECT_EQ(port.sent(), "the text\n");
}

// A file or a pipe gets the game's text alone, the colours at most: none of
// a screen's notice, black, modes, echo colour or line kept for after the
// run, and a crash has nothing to send.
TEST(PlatformConsole, ATranscriptGetsTheTextAloneWithItsColoursAtMost) {
    for (bool colours : {false, true}) {
        SCOPED_TRACE(colours ? "with colours" : "without");
        Port::Traits t = pipe_in();
        t.transcript_colours = colours;
        FakePort port(t);
        port.set_window({5, 2}); // a window no frame fits
        port.typed(0, "x0an\n");
        port.emergency()->publish("stale");
        PlatformConsole con(port, legacy_keys());
        EXPECT_EQ(port.emergency()->bytes(), "");
        con.clear();
        con.set_attribute(12);
        con.text_frame(true);
        con.write("wider than the window\n");
        con.keep_after_exit("kept");
        con.set_attribute(7);
        EXPECT_EQ(con.read_line(), "x0an\n");
        con.give_back();
        EXPECT_EQ(port.sent(), colours ? "\n\x1b[91mwider than the window\n\x1b[0m"
                                       : "\nwider than the window\n");
        EXPECT_EQ(port.emergency()->bytes(), "");
    }
}

// What a crash sends is kept up to date on a screen, and given back with it.
TEST(PlatformConsole, ACrashFindsTheScreensRestoreUntilItIsGivenBack) {
    FakePort port(terminal());
    PlatformConsole con(port, legacy_keys());
    con.clear();
    con.write("frame\n");
    EXPECT_EQ(port.emergency()->bytes(), "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l");
    con.give_back();
    EXPECT_EQ(port.emergency()->bytes(), "\x1b[0m") << "nothing left to untell";
}

// Plays until the run ends, then gives everything back as the game does.
GameExit play_to_the_end(PlatformConsole& con, const std::function<void()>& play) {
    GameExit end;
    try {
        play();
    } catch (const GameExit& e) {
        end = e;
    }
    con.give_back();
    return end;
}

TEST(PlatformConsole, EveryEndThrowsAwayWhatWasTypedAndNotRead) {
    struct Case {
        const char* name;
        std::function<void(FakePort&)> happens;
        std::function<void(PlatformConsole&)> play;
        int status;
    };
    const Case cases[] = {
        {"Ctrl+C in a typed line",
         [](FakePort& p) {
             p.signal(100, Woke::exit, GameExit{130, 2});
         },
         [](PlatformConsole& c) { c.read_line(); }, 130},
        {"Ctrl+C in a key wait", [](FakePort& p) { p.keys(100, "\x03"); },
         [](PlatformConsole& c) { c.pause(); }, 130},
        {"a signal in a timed wait",
         [](FakePort& p) {
             p.signal(100, Woke::exit, GameExit{143, 15});
         },
         [](PlatformConsole& c) {
             c.key_down('A');
             c.sleep_until(1'000'000);
         },
         143},
        {"Ctrl+C during a story's pacing", [](FakePort& p) { p.keys(40, "\x03"); },
         [](PlatformConsole& c) {
             c.key_down('A');
             for (int i = 1; i <= 10; ++i)
                 c.sleep_until(std::int64_t{i} * 30'000);
         },
         130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port(terminal());
        c.happens(port);
        PlatformConsole con(port, legacy_keys());
        con.write("frame\n");
        GameExit end = play_to_the_end(con, [&] { c.play(con); });
        EXPECT_EQ(end.status, c.status);
        // The screen first, then the terminal's settings, then the input.
        const auto& calls = port.calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], "give back");
        EXPECT_EQ(calls.back(), "discard");
        EXPECT_NE(port.sends().back().find("\x1b[?1049l"), std::string::npos)
            << "the player's screen is back before the settings";
    }
}

// A page shows a picture in a larger font when it fits, never text that
// flows: it hears which the frame is before the frame's first byte.
TEST(PlatformConsole, ThePortHearsWhetherEachFrameFlowsBeforeItIsSent) {
    FakePort port(web_page());
    PlatformConsole con(port, {});
    con.clear();
    con.write("a menu\n");
    con.flush();
    EXPECT_EQ(port.flows(), (std::vector<bool>{false}));
    con.clear();
    con.text_frame(false);
    EXPECT_EQ(port.flows(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(port.sent().find("a story"), std::string::npos);
    con.write("a story\n");
    con.flush();
    con.clear();
    EXPECT_EQ(port.flows().back(), false) << "each clear begins a picture";
}

TEST(PlatformConsole, ATerminalsFramesStandOnBlackAndAConsolesNeedNot) {
    // A terminal's own background may be white; a Windows console and the
    // page are black behind the game already.
    Port::Traits black_behind = windows_console();
    black_behind.black_behind = true;
    for (const auto& [traits, painted] : {std::pair{terminal(), true}, {black_behind, false}}) {
        SCOPED_TRACE(painted ? "a terminal" : "a console black behind");
        FakePort port(traits);
        port.set_window({80, 24});
        port.keys(100, "x");
        PlatformConsole con(port, legacy_keys());
        con.clear();
        con.write("the frame\n");
        con.pause();
        EXPECT_EQ(port.sent().find("\x1b[40m") != std::string::npos, painted);
    }
}

TEST(PlatformConsole, PromptColourAndCursorLeaveInOneWrite) {
    FakePort port(terminal());
    port.typed(500, "x0an\n");
    PlatformConsole con(port, legacy_keys());
    con.set_attribute(10);
    con.write("prompt\n");
    con.set_attribute(7);
    EXPECT_EQ(con.read_line(), "x0an\n");
    ASSERT_EQ(port.sends().size(), 1u) << ::testing::PrintToString(port.sends());
    const std::string& shown = port.sends()[0];
    auto prompt = shown.find("prompt"), white = shown.find("\x1b[37m"),
         cursor = shown.find("\x1b[?25h");
    EXPECT_TRUE(prompt != std::string::npos && white > prompt && cursor > prompt) << shown;
}

// A key press at a time, as the platform delivers it: bytes from a
// terminal, an event from a page.
void press_key(FakePort& port, const Port::Traits& traits, std::int64_t at_ms, char key) {
    if (!traits.reported_keys) {
        port.keys(at_ms, std::string(1, key));
        return;
    }
    PageEvent e;
    e.code = std::string("Key") + static_cast<char>(key - 'a' + 'A');
    port.page(at_ms, e);
}

TEST(PlatformConsole, AResizedWindowGetsTheFrameAtOnce) {
    for (const auto& traits : {terminal(), web_page()}) {
        SCOPED_TRACE(traits.reported_keys ? "a page" : "a terminal");
        FakePort port(traits);
        port.set_window({80, 24});
        port.resize(100, {60, 20});
        press_key(port, traits, 200, 'x');
        PlatformConsole con(port, legacy_keys());
        con.clear();
        con.write("the frame\n");
        con.pause();
        EXPECT_EQ(port.now_ms(), 200 + chord_ms);
        // The frame, then the frame again for the new size, before the key.
        ASSERT_EQ(port.sends().size(), 2u) << ::testing::PrintToString(port.sends());
        EXPECT_NE(port.sends()[1].find("the frame"), std::string::npos);
    }
}

TEST(PlatformConsole, TheWheelScrollsAFrameThatScrollsAndEndsNoWait) {
    for (const auto& traits : {terminal(), web_page()})
        for (bool scrollable : {true, false}) {
            SCOPED_TRACE(scrollable ? "the notice board" : "a frame that does not scroll");
            SCOPED_TRACE(traits.reported_keys ? "a page" : "a terminal");
            FakePort port(traits);
            port.set_window({40, 5});
            if (traits.reported_keys) {
                PageEvent up;
                up.kind = PageEvent::Kind::wheel;
                up.wheel = -1;
                port.page(100, up);
            } else {
                port.keys(100, "\x1b[<64;1;1M");
            }
            press_key(port, traits, 200, 'x');
            PlatformConsole con(port, legacy_keys());
            con.clear();
            con.text_frame(scrollable);
            for (int i = 1; i <= 20; ++i)
                con.write("line " + std::to_string(i) + "\n");
            con.pause();
            EXPECT_EQ(port.now_ms(), 200 + chord_ms) << "the wheel ended no wait";
            EXPECT_EQ(count(port.calls(), "wheel on"), scrollable ? 1u : 0u);
            // The frame, and for the board the lines a step above its end.
            ASSERT_EQ(port.sends().size(), scrollable ? 2u : 1u)
                << ::testing::PrintToString(port.sends());
            if (scrollable) {
                // A step is three lines, as a terminal's: 14 to 18 where 17 to 20 stood.
                const std::string& scrolled = port.sends()[1];
                EXPECT_NE(scrolled.find("\x1b[Hline 14\x1b[K"), std::string::npos) << scrolled;
                EXPECT_NE(scrolled.find("line 18"), std::string::npos) << scrolled;
                EXPECT_EQ(scrolled.find("line 19"), std::string::npos) << scrolled;
            }
        }
}

TEST(PlatformConsole, ABoardThatNoLongerFitsAfterAResizeTakesTheWheel) {
    FakePort port(terminal());
    port.set_window({40, 30});
    port.resize(100, {40, 5});
    port.keys(300, "x");
    PlatformConsole con(port, legacy_keys());
    con.clear();
    con.text_frame(true);
    for (int i = 1; i <= 20; ++i)
        con.write("line " + std::to_string(i) + "\n");
    con.pause();
    // It fitted when the wait began; the smaller window made it scroll.
    EXPECT_EQ(count(port.calls(), "wheel on"), 1u) << ::testing::PrintToString(port.calls());
}

TEST(PlatformConsole, AWindowsConsolesSizeRecordDrawsTheFrameAgain) {
    FakePort port(windows_console());
    port.set_window({80, 24});
    ConsoleRecord resized;
    resized.kind = ConsoleRecord::Kind::window;
    port.records(100, {resized});
    press_key(port, windows_console(), 300, 'x');
    PlatformConsole con(port, legacy_keys());
    con.clear();
    con.write("the frame\n");
    con.flush();
    port.set_window({60, 20}); // the record says so
    con.pause();
    ASSERT_EQ(port.sends().size(), 2u) << ::testing::PrintToString(port.sends());
    EXPECT_NE(port.sends()[1].find("the frame"), std::string::npos);
}

TEST(PlatformConsole, TheFirstFrameFlowsAsTextWhenItSaysSoBeforeItsFirstWord) {
    // The login says it flows before it writes: in a narrow window it
    // wraps, and no window is too small for it.
    FakePort port(terminal());
    port.set_window({10, 5});
    PlatformConsole con(port, legacy_keys());
    con.text_frame(false);
    con.write("a line longer than the window\n");
    con.flush();
    EXPECT_EQ(port.sent().find("窗口太小"), std::string::npos) << "no too-small notice";
    EXPECT_NE(port.sent().find("a line lon"), std::string::npos) << port.sent();
}

TEST(PlatformConsole, ATypedLineBeginsInAWindowFittedToItsSize) {
    // A console that edits its own lines says nothing of the window until
    // Enter: a window changed unannounced is seen before the line.
    FakePort port(windows_console());
    port.set_window({80, 24});
    port.typed(100, "x0an\r\n");
    PlatformConsole con(port, legacy_keys());
    con.write("prompt\n");
    con.flush();
    port.set_window({40, 12});
    EXPECT_EQ(con.read_line(), "x0an\n");
    ASSERT_GE(port.sends().size(), 2u);
    EXPECT_NE(port.sends()[1].find("prompt"), std::string::npos) << "drawn again for 40x12";
}

TEST(PlatformConsole, AStopFromOutsideGivesTheTerminalBackAndTakesItAgain) {
    FakePort port(terminal());
    port.signal(100, Woke::stop).keys(300, "x");
    PlatformConsole con(port, legacy_keys());
    con.clear();
    con.write("the frame\n");
    con.pause();
    const auto& calls = port.calls();
    auto stop = std::find(calls.begin(), calls.end(), "stop");
    ASSERT_NE(stop, calls.end());
    EXPECT_EQ(*(stop - 1), "give back");
    // Given back before the stop; the game's screen and its frame after.
    std::string sent = port.sent();
    auto left = sent.find("\x1b[?1049l");
    auto again = sent.find("\x1b[?1049h", left);
    ASSERT_NE(left, std::string::npos);
    ASSERT_NE(again, std::string::npos);
    EXPECT_NE(sent.find("the frame", again), std::string::npos) << "drawn again when continued";
    EXPECT_NE(sent.find("\x1b[?25l", again), std::string::npos) << "key mode hides the cursor";
}

TEST(PlatformConsole, AContinueAfterSomeoneElsesStopDrawsTheFrameAgain) {
    // Stopped and continued by another program (kill -STOP, -CONT): the
    // screen may have been written over meanwhile.
    FakePort port(terminal());
    port.signal(100, Woke::resumed);
    port.keys(300, "x");
    PlatformConsole con(port, legacy_keys());
    con.clear();
    con.write("the frame\n");
    con.pause();
    ASSERT_EQ(port.sends().size(), 2u) << ::testing::PrintToString(port.sends());
    EXPECT_NE(port.sends()[1].find("the frame"), std::string::npos);
}

TEST(PlatformConsole, TheKittyProtocolIsPoppedBehindAFenceAtTheEnd) {
    FakePort port(terminal());
    // The terminal answers the first key wait's question, then D is
    // pressed; at the end, D's release comes before the answer to the
    // fence, and a stray key after it.
    port.keys(0, "\x1b[?0u\x1b[?62c").keys(10, "\x1b[100u");
    port.keys(100, "\x1b[100;1:3u\x1b[?62c");
    PlatformConsole con(port, {});
    con.pause();
    EXPECT_TRUE(con.exact_keys());
    EXPECT_TRUE(con.key_down('D'));
    con.give_back();
    std::string sent = port.sent();
    auto pop = sent.find("\x1b[<u\x1b[c");
    ASSERT_NE(pop, std::string::npos) << "popped, then asked";
    EXPECT_LT(pop, sent.find("\x1b[?1049l"));
    EXPECT_EQ(port.now_ms(), 100) << "the answer came: no waiting out the timeout";
    EXPECT_EQ(port.calls().back(), "discard");
}

// What comes while the terminal is asked what it speaks (at 10 ms, the
// answer at 20 ms) is acted on once it has answered: never lost, and never
// cutting the answer off.
TEST(PlatformConsole, WhatComesWhileTheTerminalIsAskedWaitsForItsAnswer) {
    struct Case {
        const char* name;
        std::function<void(FakePort&)> meanwhile;
        int status;       // the run's end, -1 for none
        const char* call; // what the platform was asked after the answer, or ""
    };
    const Case cases[] = {
        {"the window changes size",
         [](FakePort& p) {
             p.resize(10, {60, 20});
         },
         -1, ""},
        {"a stop from outside", [](FakePort& p) { p.signal(10, Woke::stop); }, -1, "stop"},
        {"continued after someone else's stop", [](FakePort& p) { p.signal(10, Woke::resumed); },
         -1, ""},
        {"a signal to end",
         [](FakePort& p) {
             p.signal(10, Woke::exit, GameExit{143, 15});
         },
         143, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort port(terminal());
        port.set_window({80, 24});
        c.meanwhile(port);
        port.keys(20, "\x1b[?0u\x1b[?62c").keys(100, "\x1b[100u");
        PlatformConsole con(port, {});
        con.clear();
        con.write("the frame\n");
        int status = -1;
        try {
            con.pause();
        } catch (const GameExit& e) {
            status = e.status;
            EXPECT_EQ(port.now_ms(), 20) << "ended once the terminal had answered";
        }
        EXPECT_EQ(status, c.status);
        if (status != -1) continue;
        EXPECT_TRUE(con.exact_keys()) << "the answer was read whole";
        EXPECT_TRUE(con.key_down('D'));
        // The frame, the question, then the frame drawn again after it.
        const auto& sends = port.sends();
        auto asked = std::find_if(sends.begin(), sends.end(), [](const std::string& s) {
            return s.find("\x1b[?u\x1b[c") != std::string::npos;
        });
        ASSERT_NE(asked, sends.end());
        EXPECT_NE(std::find_if(asked + 1, sends.end(),
                               [](const std::string& s) {
                                   return s.find("the frame") != std::string::npos;
                               }),
                  sends.end())
            << ::testing::PrintToString(sends);
        if (*c.call != 0) {
            EXPECT_EQ(count(port.calls(), c.call), 1u);
        }
    }
}

TEST(PlatformConsole, ALoneEscapeEndsAKeyWaitOnceNoSequenceFollows) {
    FakePort port(terminal());
    port.keys(100, "\x1b");
    PlatformConsole con(port, legacy_keys());
    con.clear();
    con.write("the frame\n");
    con.pause();
    // The parser's wait for the rest of a sequence, then the chord window.
    EXPECT_GE(port.now_ms(), 100 + chord_ms);
    EXPECT_LE(port.now_ms(), 100 + 50 + chord_ms);
}

TEST(PlatformConsole, CtrlCEndsATimedWaitAtOnce) {
    FakePort port(terminal());
    port.keys(300, "\x03");
    PlatformConsole con(port, legacy_keys());
    con.key_down('A');
    try {
        con.sleep_until(1'000'000);
        ADD_FAILURE() << "slept through Ctrl+C";
    } catch (const GameExit& e) {
        EXPECT_EQ(e.status, interrupted_status);
    }
    EXPECT_EQ(port.now_ms(), 300);
}

TEST(PlatformConsole, APagesKeysAreNamedByTheOneTable) {
    struct Case {
        const char* code;
        int vk;    // the key the game sees held, 0 for none
        bool ends; // it ends a key wait
    };
    const Case cases[] = {
        {"KeyD", 'D', true},
        {"Digit1", '1', true},
        {"Numpad1", vk::other, true},
        {"ArrowUp", vk::other, true},
        {"ControlLeft", vk::control, false},
        {"ShiftLeft", 0, false},
        {"", 0, false}, // a phone's keyboard: text, no key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FakePort port(web_page());
        PageEvent e;
        e.code = c.code;
        port.page(10, e).page(50, [] {
            PageEvent z;
            z.code = "KeyZ";
            return z;
        }());
        PlatformConsole con(port, legacy_keys());
        con.pause();
        EXPECT_EQ(port.now_ms(), (c.ends ? 10 : 50) + chord_ms);
        if (c.vk != 0) {
            EXPECT_TRUE(con.key_down(c.vk));
        }
        if (c.vk != '1') {
            EXPECT_FALSE(con.key_down('1')) << "the keypad's digits are other keys";
        }
    }
}

} // namespace
} // namespace yq

namespace yq {
namespace {

// A hand on one platform's keyboard: how a key's press, autorepeat and
// release reach the console there.
enum class Stroke { press, repeat, release };
struct Hand {
    const char* name;
    Port::Traits traits;
    PlatformConsole::Options options;
    std::function<void(FakePort&, std::int64_t at_ms, char key, Stroke)> key;
};

std::vector<Hand> hands() {
    auto kitty = [](FakePort& port, std::int64_t at, char key, Stroke s) {
        std::string code = std::to_string(key - 'A' + 'a');
        const char* type = s == Stroke::press ? "" : s == Stroke::repeat ? ";1:2" : ";1:3";
        port.keys(at, "\x1b[" + code + type + "u");
    };
    auto legacy = [](FakePort& port, std::int64_t at, char key, Stroke s) {
        // Presses and repeats alike; releases are never sent.
        if (s != Stroke::release) port.keys(at, std::string(1, static_cast<char>(key - 'A' + 'a')));
    };
    auto page = [](FakePort& port, std::int64_t at, char key, Stroke s) {
        PageEvent e;
        e.code = std::string("Key") + key;
        e.type = s == Stroke::press    ? InputEvent::Type::press
                 : s == Stroke::repeat ? InputEvent::Type::repeat
                                       : InputEvent::Type::release;
        port.page(at, e);
    };
    auto records = [](FakePort& port, std::int64_t at, char key, Stroke s) {
        ConsoleRecord r;
        r.kind = ConsoleRecord::Kind::key;
        r.vk = static_cast<unsigned char>(key);
        r.down = s != Stroke::release;
        port.records(at, {r});
    };
    return {
        {"a terminal speaking the kitty protocol",
         terminal(),
         {PlatformConsole::Options::Keys::kitty, 300'000},
         kitty},
        {"a legacy terminal", terminal(), legacy_keys(), legacy},
        {"a web page", web_page(), legacy_keys(), page},
        {"the Windows console", windows_console(), legacy_keys(), records},
    };
}

// D, then A some milliseconds later, each tapped for 12 ms (as xdotool
// taps a key): one turn when a hand meant them together, two when it did
// not.
TEST(PlatformConsole, KeysAHandPressesTogetherCountTogether) {
    for (const Hand& hand : hands()) {
        for (std::int64_t apart : {0, 15, 30, 250}) {
            SCOPED_TRACE(std::string(hand.name) + ", " + std::to_string(apart) + " ms apart");
            FakePort port(hand.traits);
            hand.key(port, 100, 'D', Stroke::press);
            hand.key(port, 112, 'D', Stroke::release);
            hand.key(port, 100 + apart, 'A', Stroke::press);
            hand.key(port, 112 + apart, 'A', Stroke::release);
            PlatformConsole con(port, hand.options);
            con.pause();
            EXPECT_EQ(port.now_ms(), 100 + chord_ms) << "the polls wait for the chord";
            EXPECT_TRUE(con.key_down('D')) << "a tap counts for the turn it ends";
            if (apart < chord_ms) {
                EXPECT_TRUE(con.key_down('A')) << "pressed together";
                continue;
            }
            EXPECT_FALSE(con.key_down('A')) << "A is a turn of its own";
            con.pause();
            EXPECT_EQ(port.now_ms(), 100 + apart + chord_ms);
            EXPECT_TRUE(con.key_down('A'));
            EXPECT_FALSE(con.key_down('D')) << "D was the turn before";
        }
    }
}

// The chords of the home screen: Ctrl held, E pressed; or E a moment
// before Ctrl, which a hand also means as one.
TEST(PlatformConsole, CtrlAndEPressedByHandAreTheChord) {
    for (bool e_first : {false, true}) {
        SCOPED_TRACE(e_first ? "E first" : "Ctrl first");
        FakePort port(web_page());
        PageEvent ctrl, e;
        ctrl.code = "ControlLeft";
        e.code = "KeyE";
        e.ctrl = !e_first;
        port.page(e_first ? 120 : 100, ctrl).page(e_first ? 100 : 130, e);
        PlatformConsole con(port, legacy_keys());
        con.pause();
        EXPECT_TRUE(con.key_down(vk::control));
        EXPECT_TRUE(con.key_down('E'));
        EXPECT_FALSE(con.key_down('Z'));
    }
}

// A key tapped before the wait ends nothing and counts for nothing, and a
// key of the chord window counts no longer once the game waits again (the
// 0 and 9 of the home screen: 9 counts after the save's second only if it
// is still held).
TEST(PlatformConsole, TheChordWindowHoldsOnlyUntilTheGameWaitsAgain) {
    for (const Hand& hand : hands()) {
        SCOPED_TRACE(hand.name);
        FakePort port(hand.traits);
        hand.key(port, 10, 'W', Stroke::press);
        hand.key(port, 20, 'W', Stroke::release);
        hand.key(port, 100, 'D', Stroke::press);
        hand.key(port, 110, 'A', Stroke::press);
        hand.key(port, 120, 'A', Stroke::release);
        PlatformConsole con(port, hand.options);
        con.key_down('S'); // the screen is in key mode before the W
        con.sleep_until(50'000);
        con.pause();
        EXPECT_FALSE(con.key_down('W')) << "tapped before the wait";
        EXPECT_TRUE(con.key_down('A'));
        con.sleep_until(port.now_ms() * 1000 + 1'000'000);
        EXPECT_FALSE(con.key_down('A')) << "let go, and the game has waited since";
    }
}

// A held key's autorepeat walks one cell a wait: a repeat ends its wait at
// once, with no window to wait out (a legacy terminal's first repeat looks
// like a press, the rest like the key still held).
TEST(PlatformConsole, AHeldKeysRepeatsEndWaitsWithoutAWindow) {
    for (const Hand& hand : hands()) {
        SCOPED_TRACE(hand.name);
        bool exact =
            hand.traits.reported_keys || hand.options.keys == PlatformConsole::Options::Keys::kitty;
        FakePort port(hand.traits);
        hand.key(port, 100, 'D', Stroke::press);
        for (std::int64_t at : {760, 800, 840})
            hand.key(port, at, 'D', Stroke::repeat);
        PlatformConsole con(port, hand.options);
        const std::int64_t ends[] = {100 + chord_ms, exact ? 760 : 760 + chord_ms,
                                     exact ? 800 : 840};
        for (std::int64_t at : ends) {
            con.pause();
            EXPECT_EQ(port.now_ms(), at);
            EXPECT_TRUE(con.key_down('D'));
        }
    }
}

} // namespace
} // namespace yq
