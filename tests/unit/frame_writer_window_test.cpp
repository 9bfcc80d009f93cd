// The frame writer and the window: a frame the window cannot hold gives way
// to a notice until the window holds it, a line that fills the window is
// not erased at its end, a typed line's colour, and the line kept for after
// the run.
#include <gtest/gtest.h>

#include "console/gbk.hpp"
#include "frame/frame_writer.hpp"

namespace yq {
namespace {

FrameWriter screen_writer(ScreenSize window) {
    FrameWriter w({.target = GbkDecoder::Target::utf8, .alternate_screen = true});
    w.set_window(window);
    return w;
}

// Three lines of 30 columns: the frame needs 30x4.
void write_wide_frame(FrameWriter& w) {
    w.clear();
    w.set_attribute(12);
    for (int i = 0; i < 3; ++i)
        w.write(std::string(30, static_cast<char>('a' + i)) + "\n");
}

bool has(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

TEST(FrameWriterWindow, TooSmallWindowGetsTheNoticeInPlaceOfTheFrame) {
    auto w = screen_writer({20, 5});
    write_wide_frame(w);
    std::string first(w.flush());
    EXPECT_TRUE(has(first, "窗口太小")) << first;
    EXPECT_TRUE(has(first, "需要30x4"));
    EXPECT_TRUE(has(first, "现在20x5"));
    EXPECT_TRUE(has(first, "\x1b[?1049h")) << "modes go out as ever";
    EXPECT_FALSE(has(first, "aaa")) << "the frame is not sent";
    EXPECT_TRUE(first.ends_with("\x1b[0m\x1b[?2026l")) << "no colour of its own left behind";
    EXPECT_TRUE(has(first, "\x1b[J\x1b[0m")) << "nothing of an old frame below it";
    EXPECT_TRUE(has(first, "\x1b[K\r\n")) << "each of its lines on a line of its own";

    EXPECT_EQ(w.flush(), "") << "the same notice is not sent again";
    w.control("\x1b[c");
    EXPECT_EQ(w.flush(), "\x1b[c") << "queries go out alone";
    w.write("dd");
    EXPECT_EQ(w.flush(), "") << "more text that needs no more";
    w.write("\n");
    std::string grown(w.flush());
    EXPECT_TRUE(has(grown, "需要30x5")) << "the notice follows what the frame needs";
}

TEST(FrameWriterWindow, ALastLineWithoutItsLineEndCountsToo) {
    auto w = screen_writer({20, 5});
    w.clear();
    w.write("short\n" + std::string(30, 'x'));
    EXPECT_TRUE(has(w.flush(), "需要30x2"));
}

TEST(FrameWriterWindow, FrameComesBackWholeOnceTheWindowHoldsIt) {
    struct Case {
        const char* name;
        std::string (*make_it_fit)(FrameWriter&); // the bytes handed out
        std::string shows;
    };
    const Case cases[] = {
        {"the window grows",
         [](FrameWriter& w) {
             return std::string(w.resize({40, 10}));
         },
         "\x1b[91m" + std::string(30, 'a') + "\x1b[K\r\n"},
        {"the next frame is smaller",
         [](FrameWriter& w) {
             w.clear();
             w.set_attribute(10);
             w.write("ok\n");
             return std::string(w.flush());
         },
         "\x1b[92mok\x1b[K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = screen_writer({20, 5});
        write_wide_frame(w);
        ASSERT_TRUE(has(w.flush(), "窗口太小"));
        EXPECT_TRUE(w.showing_notice());
        std::string shown = c.make_it_fit(w);
        // Whole, from the top, in its colours, the notice erased after it.
        EXPECT_TRUE(shown.starts_with("\x1b[?2026h")) << shown;
        EXPECT_TRUE(has(shown, "\x1b[H"));
        EXPECT_TRUE(has(shown, c.shows));
        EXPECT_TRUE(shown.ends_with("\x1b[J\x1b[?2026l"));
        EXPECT_FALSE(has(shown, "窗口太小"));
        EXPECT_FALSE(w.showing_notice());
        EXPECT_EQ(w.flush(), "") << "and once";
    }
}

TEST(FrameWriterWindow, RedrawAfterAStopShowsTheNoticeAgain) {
    auto w = screen_writer({20, 5});
    write_wide_frame(w);
    ASSERT_TRUE(has(w.flush(), "窗口太小"));
    // The screen was the shell's meanwhile: the same notice goes up again.
    EXPECT_TRUE(has(w.redraw(), "窗口太小"));
    EXPECT_TRUE(has(w.resize({20, 5}), "窗口太小"));
}

TEST(FrameWriterWindow, NoWindowSizeNoNotice) {
    auto w = screen_writer({0, 0});
    write_wide_frame(w);
    std::string shown(w.flush());
    EXPECT_TRUE(has(shown, std::string(30, 'c')));
    EXPECT_FALSE(has(shown, "窗口太小"));
    EXPECT_FALSE(has(w.resize({0, 0}), "窗口太小"));
}

TEST(FrameWriterWindow, LineThatFillsTheWindowIsNotErasedAtItsEnd) {
    struct Case {
        const char* name;
        ScreenSize window;
        std::string line; // GBK
        std::string bytes;
    };
    const Case cases[] = {
        {"as wide as the window", {10, 5}, "0123456789\n", "0123456789\r\n"},
        {"one column short", {10, 5}, "012345678\n", "012345678\x1b[K\r\n"},
        {"glyphs up to the edge", {10, 5}, "新新新新新\n"_gbk, "新新新新新\r\n"},
        {"a window of unknown size", {0, 0}, "0123456789\n", "0123456789\x1b[K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = screen_writer(c.window);
        w.clear();
        w.set_attribute(7);
        w.write(c.line);
        EXPECT_EQ(w.flush(),
                  "\x1b[?1049h\x1b[?25l\x1b[?2026h\x1b[H\x1b[37m" + c.bytes + "\x1b[J\x1b[?2026l");
    }
}

TEST(FrameWriterWindow, RedrawErasesLineEndsForTheWindowItIsDrawnIn) {
    struct Case {
        const char* name;
        ScreenSize written_in, drawn_in;
        std::string bytes;
    };
    const Case cases[] = {
        {"written full, drawn wider", {10, 5}, {20, 5}, "0123456789\x1b[K\r\nab\x1b[K\r\n"},
        {"written narrower, drawn full", {20, 5}, {10, 5}, "0123456789\r\nab\x1b[K\r\n"},
        {"same window", {10, 5}, {10, 5}, "0123456789\r\nab\x1b[K\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = screen_writer(c.written_in);
        w.clear();
        w.set_attribute(7);
        w.write("0123456789\nab\n");
        w.flush();
        EXPECT_EQ(w.resize(c.drawn_in),
                  "\x1b[?2026h\x1b[0m\x1b[H\x1b[37m" + c.bytes + "\x1b[J\x1b[?2026l");
    }
}

TEST(FrameWriterWindow, RedrawOfAFrameTooLongToKeepWholeShowsItsStart) {
    // A story that never ends is kept only in part; drawing it again for a
    // new window shows what was kept.
    auto w = screen_writer({200, 0});
    w.clear();
    const std::string line = std::string(99, 'x') + "\n";
    for (int i = 0; i < 30'000; ++i) {
        w.write(line);
        if (i % 100 == 0) w.flush();
    }
    w.flush();
    std::string shown(w.resize({200, 0}));
    EXPECT_TRUE(shown.starts_with("\x1b[?2026h")) << shown.substr(0, 40);
    EXPECT_TRUE(has(shown, "\x1b[H\x1b[37m" + std::string(99, 'x') + "\x1b[K\r\n"));
    EXPECT_LT(shown.size(), 3u << 20);
}

TEST(FrameWriterWindow, ColourNowGoesOutBeforeAnyText) {
    auto w = screen_writer({0, 0});
    w.clear();
    w.set_attribute(10);
    w.write("prompt\n");
    w.flush();
    w.set_attribute(7);
    EXPECT_EQ(w.flush(), "") << "a colour alone waits for text";
    w.colour_now();
    EXPECT_EQ(w.flush(), "\x1b[37m");
    w.colour_now();
    EXPECT_EQ(w.flush(), "") << "sent once";
}

TEST(FrameWriterWindow, LineKeptForAfterTheRunFollowsTheRestore) {
    auto w = screen_writer({0, 0});
    w.clear();
    w.set_attribute(12);
    w.write("refused\n"_gbk);
    w.keep_after_exit("读入存档码错误"_gbk);
    w.set_attribute(7);
    w.flush();
    std::string restored(w.restore());
    EXPECT_TRUE(restored.ends_with("\x1b[?1049l\x1b[91m读入存档码错误\x1b[0m\r\n")) << restored;
    w.restore_sent();
    EXPECT_EQ(w.restore(), "") << "kept once";

    // Where the game's screen is the player's, the line is there already.
    FrameWriter own({});
    own.write("x\n");
    own.keep_after_exit("kept");
    own.flush();
    EXPECT_FALSE(has(own.restore(), "kept"));
}

} // namespace
} // namespace yq

namespace yq {
namespace {

// Text that flows: the stories, the outcomes, the notice board, the login.
FrameWriter text_writer(ScreenSize window, bool scrollable = false) {
    FrameWriter w({.target = GbkDecoder::Target::utf8, .alternate_screen = true});
    w.set_window(window);
    w.clear();
    w.text_frame(scrollable);
    w.set_attribute(7);
    return w;
}

// What a frame's bytes show between its home and its end, line breaks as
// '|': the text as it stands on the screen.
std::string lines_of(std::string_view bytes) {
    std::string s;
    auto home = bytes.find("\x1b[H");
    if (home != std::string_view::npos) bytes.remove_prefix(home + 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e && bytes[i] != '['))
                ++i;
            continue;
        }
        if (bytes[i] == '\r') continue;
        s += bytes[i] == '\n' ? '|' : bytes[i];
    }
    return s;
}

TEST(TextThatFlows, WrapsAtTheWindowsEdgeAGlyphGoingWholeToTheNextLine) {
    struct Case {
        const char* name;
        std::string text; // GBK
        std::string shown;
    };
    const Case cases[] = {
        {"a line as wide as the window", "0123456789\n", "0123456789|"},
        {"a line longer than the window", "0123456789abcd\n", "0123456789|abcd|"},
        {"three windows of it", std::string(25, 'x') + "\n",
         std::string(10, 'x') + "|" + std::string(10, 'x') + "|xxxxx|"},
        {"a glyph that would cut the last column", "012345678新\n"_gbk, "012345678|新|"},
        {"glyphs up to the edge", "新新新新新新\n"_gbk, "新新新新新|新|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = text_writer({10, 20});
        w.write(c.text);
        std::string bytes(w.flush());
        EXPECT_EQ(lines_of(bytes), c.shown);
        EXPECT_EQ(bytes.find("窗口太小"), std::string::npos) << "text never asks for a window";
    }
    // The last column a glyph left blank is erased, not left to an old frame.
    auto w = text_writer({10, 20});
    w.write("012345678新\n"_gbk);
    EXPECT_NE(std::string(w.flush()).find("012345678\x1b[K\r\n"), std::string::npos);
}

TEST(TextThatFlows, TheTypewritersBytesWrapAsTheyCome) {
    auto w = text_writer({4, 20});
    std::string all;
    for (char b : "ab新cd"_gbk) {
        w.write(std::string_view(&b, 1));
        all += w.flush();
    }
    EXPECT_EQ(lines_of(all), "ab新|cd");
}

TEST(TextThatFlows, TallerThanTheWindowItShowsItsLastWindowFull) {
    auto w = text_writer({20, 4});
    for (int i = 1; i <= 10; ++i)
        w.write("line " + std::to_string(i) + "\n");
    w.write("the end\n");
    std::string bytes(w.flush());
    // Four rows: the last three lines and the cursor's, no line break after
    // the last, which would scroll the first away.
    EXPECT_EQ(lines_of(bytes), "line 9|line 10|the end|") << bytes;
    EXPECT_FALSE(w.scrolls()) << "only a scrollable one";
}

TEST(TextThatFlows, ModesToldWhileATallTextIsWrittenStillReachTheTerminal) {
    auto w = text_writer({20, 4});
    w.write("line 1\n");
    w.set_focus_reports(true); // told in the middle of the frame
    for (int i = 2; i <= 10; ++i)
        w.write("line " + std::to_string(i) + "\n");
    std::string bytes(w.flush());
    EXPECT_EQ(lines_of(bytes), "line 8|line 9|line 10|") << bytes;
    EXPECT_NE(bytes.find("\x1b[?1004h"), std::string::npos) << bytes;
}

TEST(TextThatFlows, TheWheelScrollsABoardBackAndForth) {
    auto w = text_writer({20, 4}, true);
    for (int i = 1; i <= 10; ++i)
        w.write("line " + std::to_string(i) + "\n");
    w.write("the end\n");
    w.flush();
    ASSERT_TRUE(w.scrolls());
    EXPECT_EQ(lines_of(w.scroll(-3)), "line 6|line 7|line 8|line 9");
    EXPECT_EQ(lines_of(w.scroll(-100)), "line 1|line 2|line 3|line 4") << "up to its start";
    EXPECT_EQ(w.scroll(-1), "") << "nothing above the start";
    EXPECT_EQ(lines_of(w.scroll(+100)), "line 9|line 10|the end|") << "down to its end";
    EXPECT_EQ(w.scroll(+1), "");
    // A window that holds it all: nothing to scroll.
    EXPECT_EQ(lines_of(w.resize({20, 20})).substr(0, 14), "line 1|line 2|");
    EXPECT_FALSE(w.scrolls());
    // Nor one that holds it to its last row: the board and the cursor's.
    w.resize({20, 12});
    EXPECT_FALSE(w.scrolls()) << "the wheel is left to the terminal";
    w.resize({20, 11});
    EXPECT_TRUE(w.scrolls());
}

TEST(TextThatFlows, AResizedWindowWrapsItAnew) {
    auto w = text_writer({10, 20});
    w.write("0123456789abcd\n");
    w.flush();
    EXPECT_EQ(lines_of(w.resize({5, 20})), "01234|56789|abcd|");
    EXPECT_EQ(lines_of(w.resize({20, 20})), "0123456789abcd|");
    // A picture in the same window gets the notice instead.
    FrameWriter picture({.alternate_screen = true});
    picture.set_window({5, 20});
    picture.clear();
    picture.write("0123456789abcd\n");
    EXPECT_NE(std::string(picture.flush()).find("窗口太小"), std::string::npos);
}

} // namespace
} // namespace yq
