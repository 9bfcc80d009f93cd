// The frame writer every backend sends through: the game's calls go in, and
// each flush hands out the bytes of one write. Also the shared rules of a
// key wait.
#include <gtest/gtest.h>

#include "console/backend.hpp"
#include "console/gbk.hpp"
#include "frame/frame_writer.hpp"
#include "input/key_wait.hpp"

namespace yq {
namespace {

FrameWriter screen_writer() {
    return FrameWriter({.target = GbkDecoder::Target::utf8, .alternate_screen = true});
}

TEST(FrameWriter, FrameIsOneSynchronizedUpdateWithoutABlankScreen) {
    auto w = screen_writer();
    // As in key mode: the cursor is hidden before the first frame.
    w.set_focus_reports(true);
    w.hide_cursor();
    EXPECT_EQ(w.flush(), "\x1b[?1004h\x1b[?25l");
    w.clear();
    w.set_attribute(12);
    w.write("ab\n");
    w.set_attribute(7);
    w.write("  \n");
    EXPECT_EQ(w.flush(), "\x1b[?1049h\x1b[?25l\x1b[?2026h\x1b[H\x1b[91mab\x1b[K\r\n  \x1b[K\r\n"
                         "\x1b[J\x1b[?2026l");
    // The next frame overwrites this one; only a visible change of colour
    // is sent again.
    w.clear();
    w.write("c");
    EXPECT_EQ(w.flush(), "\x1b[?2026h\x1b[H\x1b[37mc\x1b[J\x1b[?2026l");
    EXPECT_EQ(w.flush(), "") << "nothing new, nothing to write";
}

TEST(FrameWriter, ColourGoesOutOnlyWithVisibleText) {
    using Step = std::pair<int, std::string>; // attribute, text
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string bytes;
    };
    const Case cases[] = {
        {"blanks wait for visible text", {{12, "  "}, {10, "x"}}, "  \x1b[92mx"},
        {"an unchanged colour is not sent again", {{12, "a"}, {12, "b"}}, "\x1b[91mab"},
        {"a colour changed again before any text", {{12, ""}, {7, "a"}}, "\x1b[37ma"},
        {"an empty line takes no colour", {{12, "\n"}, {7, "a"}}, "\x1b[K\r\n\x1b[37ma"},
        {"a glyph's first byte waits for its second",
         {{13, "\xd0"}, {13, "\xc2"}},
         "\x1b[95m" + std::string("新")},
        {"the colour bits beyond the four are dropped", {{16 + 12, "a"}}, "\x1b[91ma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = screen_writer();
        for (const auto& [attribute, text] : c.steps) {
            w.set_attribute(attribute);
            w.write(text);
        }
        EXPECT_EQ(w.flush(), c.bytes);
    }
}

TEST(FrameWriter, TypewriterFlushOfAGlyphsFirstByteSendsNothing) {
    auto w = screen_writer();
    w.set_attribute(13);
    w.write("\xd0"); // 新, byte by byte
    EXPECT_EQ(w.flush(), "");
    w.write("\xc2");
    EXPECT_EQ(w.flush(), "\x1b[95m" + std::string("新"));
}

TEST(FrameWriter, GbkTargetGetsTheGameBytesUnchanged) {
    FrameWriter w({.target = GbkDecoder::Target::gbk});
    w.write("离线登录"_gbk);
    EXPECT_EQ(w.flush(), "\x1b[37m" + "离线登录"_gbk);
}

TEST(FrameWriter, RestoreUntellsEveryModeInOrderOnce) {
    auto w = screen_writer();
    PrebuiltRestore prebuilt;
    w.publish_to(&prebuilt);
    w.clear(); // the alternate screen, and a frame left open
    w.push_keyboard_flags();
    w.push_keyboard_flags();
    EXPECT_TRUE(w.pop_keyboard_flags());
    w.set_focus_reports(true);
    w.set_mouse_reports(true); // the wheel over the notice board
    w.set_attribute(12);
    w.write("x\xd0"); // a glyph's first byte still held
    EXPECT_EQ(prebuilt.bytes(),
              "\x1b[<u\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1000l\x1b[?1006l\x1b[?1004l\x1b[?1049l");
    EXPECT_EQ(w.emergency_sequence(), prebuilt.bytes());

    std::string_view bytes = w.restore();
    EXPECT_EQ(bytes,
              "\x1b[?1049h\x1b[?25l\x1b[?2026h\x1b[H\x1b[>11u\x1b[>11u\x1b[<u"
              "\x1b[?1004h\x1b[?1000h\x1b[?1006h"
              "\x1b[91mx\xef\xbf\xbd"
              "\x1b[<u\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1000l\x1b[?1006l\x1b[?1004l\x1b[?1049l");
    // Until the restore is written, a crash still sends it all.
    EXPECT_EQ(prebuilt.bytes(),
              "\x1b[<u\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1000l\x1b[?1006l\x1b[?1004l\x1b[?1049l");
    w.restore_sent();
    EXPECT_EQ(prebuilt.bytes(), "\x1b[0m");
    EXPECT_FALSE(w.on_alternate_screen());
    EXPECT_FALSE(w.cursor_hidden());
    EXPECT_EQ(w.restore(), "") << "giving back twice changes nothing";
}

TEST(FrameWriter, ModesAreToldOnceHoweverOftenAsked) {
    auto w = screen_writer();
    w.enter_alternate_screen();
    w.enter_alternate_screen();
    w.hide_cursor();
    w.set_focus_reports(true);
    w.set_focus_reports(true);
    w.show_cursor();
    w.show_cursor();
    w.set_focus_reports(false);
    w.set_focus_reports(false);
    w.set_mouse_reports(true);
    w.set_mouse_reports(true);
    w.set_mouse_reports(false);
    w.set_mouse_reports(false);
    EXPECT_EQ(w.flush(), "\x1b[?1049h\x1b[?25l\x1b[?1004h\x1b[?25h\x1b[?1004l"
                         "\x1b[?1000h\x1b[?1006h\x1b[?1000l\x1b[?1006l");
    EXPECT_EQ(w.emergency_sequence(), "\x1b[?2026l\x1b[0m\x1b[?1049l");
}

TEST(FrameWriter, RedrawShowsTheLastFrameWithoutTheQueriesSentDuringIt) {
    auto w = screen_writer();
    w.set_attribute(10);
    w.write("old\n");
    w.flush();
    w.clear(); // the frame starts in bright green
    w.write("a");
    w.control("\x1b[c");
    w.set_attribute(12);
    w.write("b\n");
    w.flush();
    w.write("c"); // the typewriter goes on after the frame's flush
    w.flush();
    // The frame as it stands, drawn in one go.
    const std::string frame = "\x1b[Ha\x1b[91mb\x1b[K\r\nc";
    w.restore();
    w.restore_sent();
    EXPECT_EQ(w.redraw(), "") << "no screen to draw on";
    w.enter_alternate_screen();
    // After it the rest of the screen is erased: whatever the terminal
    // shows there now is no part of the frame.
    EXPECT_EQ(w.redraw(), "\x1b[?1049h\x1b[?25l\x1b[?2026h\x1b[92m" + frame + "\x1b[J\x1b[?2026l");
}

TEST(FrameWriter, RedrawOfAFrameBegunInNoColourResetsIt) {
    auto w = screen_writer();
    w.clear();
    w.write("a");
    w.flush();
    EXPECT_EQ(w.redraw(), "\x1b[?2026h\x1b[0m\x1b[H\x1b[37ma\x1b[J\x1b[?2026l");
    EXPECT_EQ(FrameWriter({}).redraw(), "") << "no frame yet";
}

TEST(PrebuiltRestore, KeepsTheLatestWholeAndCutsWhatDoesNotFit) {
    PrebuiltRestore p;
    EXPECT_EQ(p.bytes(), "");
    p.publish("first");
    p.publish("second");
    EXPECT_EQ(p.bytes(), "second");
    std::string long_text(PrebuiltRestore::capacity + 10, 'x');
    p.publish(long_text);
    EXPECT_EQ(p.bytes(), long_text.substr(0, PrebuiltRestore::capacity));
    p.publish({}); // an output that is no terminal has nothing to give back
    EXPECT_EQ(p.bytes(), "");
}

struct OutOfScript {};

// The key wait's rules, with bytes arriving at each of its steps.
TEST(KeyWait, KeysCountFromTheStartOfTheWait) {
    struct Case {
        const char* name;
        std::string before; // arrived before the wait
        std::string during_show;
        std::vector<std::string> later; // one piece per block for more
        int blocks;                     // how often the wait blocked
        int status;                     // the GameExit status, -1 when none
    };
    const Case cases[] = {
        {"a key pressed before the wait does not end it", "a", "", {"b"}, 1, -1},
        {"a key pressed while the frame is shown ends it", "", "a", {}, 0, -1},
        {"Ctrl alone does not end it", "", "", {"\x1b[57442u", "\x1b[101;5u"}, 2, -1},
        {"Ctrl+C ends the run", "", "", {"\x1b[99;5u"}, 1, 130},
        {"Ctrl+C before the wait ends the run too", "\x03", "", {}, 0, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Keyboard kb;
        kb.set_exact(true);
        std::string arrived = c.before;
        auto take = [&] {
            kb.feed(arrived, 0);
            arrived.clear();
        };
        std::size_t next = 0;
        int blocks = 0, status = -1;
        std::int64_t clock = 0;
        try {
            key_wait(kb, {.now_us = [&] { return clock; },
                          .take_arrived = take,
                          .show =
                              [&] {
                                  arrived += c.during_show;
                                  take(); // as key mode starting takes keys
                              },
                          .wait_for_more =
                              [&] {
                                  ++blocks;
                                  if (next == c.later.size()) throw OutOfScript{};
                                  arrived += c.later[next++];
                                  take();
                              },
                          .wait_until = [&](std::int64_t t) { clock = t; }});
        } catch (const GameExit& e) {
            status = e.status;
        } catch (const OutOfScript&) {
            ADD_FAILURE() << "the wait did not end with the script";
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(status, c.status);
    }
}

TEST(KeyWait, PipedKeysAreTakenOneByteAtATime) {
    Keyboard kb(true);
    std::string pending = "0a\n";
    kb.begin_wait(0);
    EXPECT_TRUE(feed_piped_key(kb, pending, false, 0));
    EXPECT_EQ(pending, "a\n") << "the rest stays for a later line read";
    EXPECT_TRUE(kb.end_wait(0));
    EXPECT_TRUE(key_held(kb, '0', 0));
    pending.clear();
    EXPECT_FALSE(feed_piped_key(kb, pending, false, 0)) << "nothing yet: wait for more";
    try {
        feed_piped_key(kb, pending, true, 0);
        ADD_FAILURE() << "the end of the input did not end the run";
    } catch (const GameExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    // A lone Escape as the last byte is the Escape key, not half a sequence.
    pending = "\x1b";
    EXPECT_TRUE(feed_piped_key(kb, pending, true, 0));
    EXPECT_FALSE(kb.partial_escape());
}

TEST(KeyWait, APollAfterCtrlCEndsTheRun) {
    Keyboard kb;
    kb.feed("a", 0);
    EXPECT_FALSE(key_held(kb, 'A', 0)) << "no wait has ended yet";
    kb.feed("\x03", 0);
    EXPECT_THROW(key_held(kb, 'A', 0), GameExit);
    EXPECT_THROW(stop_if_interrupted(kb), GameExit);
}

} // namespace
} // namespace yq
