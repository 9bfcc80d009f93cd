// The frame writer on black: a screen is told black behind before its first
// frame and after every reset, a terminal without bce has its erases
// written as blanks, and the restore gives the terminal its own colours
// back, clearing what the game drew where the alternate screen may be the
// player's own.
#include <gtest/gtest.h>

#include "console/gbk.hpp"
#include "frame/frame_writer.hpp"

namespace yq {
namespace {

constexpr std::string_view black = "\x1b[40m";

FrameWriter black_writer(ScreenSize window = {}, bool background_erase = true,
                         bool clear_at_end = false) {
    FrameWriter w({.target = GbkDecoder::Target::utf8,
                   .alternate_screen = true,
                   .black = true,
                   .background_erase = background_erase,
                   .clear_at_end = clear_at_end});
    w.set_window(window);
    return w;
}

std::size_t count(std::string_view bytes, std::string_view part) {
    std::size_t n = 0;
    for (auto at = bytes.find(part); at != std::string_view::npos; at = bytes.find(part, at + 1))
        ++n;
    return n;
}

bool has(std::string_view bytes, std::string_view part) {
    return count(bytes, part) > 0;
}

TEST(FrameWriterBlack, BlackIsToldOnceBeforeTheFirstFrame) {
    auto w = black_writer();
    w.clear();
    w.write("  \n"); // blanks, which take no colour, stand on black too
    w.set_attribute(12);
    w.write("ab\n");
    EXPECT_EQ(w.flush(), "\x1b[?1049h\x1b[?25l\x1b[?2026h\x1b[40m\x1b[H  \x1b[K\r\n"
                         "\x1b[91mab\x1b[K\r\n\x1b[J\x1b[?2026l");
    w.clear();
    w.write("c");
    EXPECT_EQ(w.flush(), "\x1b[?2026h\x1b[Hc\x1b[J\x1b[?2026l") << "still in force: not again";
}

TEST(FrameWriterBlack, BlackComesBackAfterEveryReset) {
    struct Case {
        const char* name;
        std::string (*after)(FrameWriter&); // what is handed out after the reset
    };
    const Case cases[] = {
        {"a redraw after a stop and continue",
         [](FrameWriter& w) {
             w.restore();
             w.restore_sent();
             w.enter_alternate_screen();
             return std::string(w.redraw());
         }},
        {"the frame after a notice",
         [](FrameWriter& w) {
             w.set_window({3, 5});
             w.clear();
             w.write("wider\n");
             std::string notice(w.flush());
             EXPECT_TRUE(has(notice, "窗口太小"));
             EXPECT_TRUE(notice.starts_with("\x1b[?2026h\x1b[40m")) << "the notice on black";
             EXPECT_TRUE(notice.ends_with("\x1b[0m\x1b[40m\x1b[?2026l"));
             w.clear();
             w.write("ok\n");
             return std::string(w.flush());
         }},
        {"a frame after the restore",
         [](FrameWriter& w) {
             w.restore();
             w.restore_sent();
             w.clear();
             w.write("x");
             return std::string(w.flush());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = black_writer();
        w.clear();
        w.set_attribute(10);
        w.write("ok\n");
        w.flush();
        std::string bytes = c.after(w);
        // Black before the first text of the frame.
        auto behind = bytes.find(black), home = bytes.find("\x1b[H"),
             text = bytes.find_first_of("ox");
        ASSERT_NE(behind, std::string::npos) << bytes;
        EXPECT_LT(behind, home) << bytes;
        EXPECT_LT(home, text) << bytes;
        // A reset before it would take it away again.
        EXPECT_EQ(bytes.find("\x1b[0m", behind), std::string::npos) << bytes;
    }
}

TEST(FrameWriterBlack, TypedLinesEchoOnBlack) {
    // The echo takes the colour in force: black behind was told before it.
    auto w = black_writer();
    w.set_attribute(10);
    w.write("prompt\n");
    w.set_attribute(7);
    w.colour_now();
    std::string bytes(w.flush());
    EXPECT_TRUE(bytes.starts_with(black)) << bytes;
    EXPECT_TRUE(bytes.ends_with("\x1b[37m")) << bytes;
}

TEST(FrameWriterBlack, TheRestoreGivesTheTerminalsOwnColoursBack) {
    // Even a frame of blanks alone, which never told a colour, told black.
    auto w = black_writer();
    PrebuiltRestore prebuilt;
    w.publish_to(&prebuilt);
    w.clear();
    w.write("   ");
    w.keep_after_exit("kept");
    w.flush();
    EXPECT_TRUE(has(prebuilt.bytes(), "\x1b[0m"));
    std::string restored(w.restore());
    EXPECT_EQ(restored, "\x1b[0m\x1b[?25h\x1b[?1049l\x1b[37mkept\x1b[0m\r\n")
        << "the kept line stands on the terminal's own background";
}

TEST(FrameWriterBlack, NothingButAScreenOnBlackIsToldBlack) {
    FrameWriter w({.alternate_screen = true});
    w.clear();
    w.set_attribute(12);
    w.write("a\n");
    w.colour_now();
    std::string bytes(w.flush());
    bytes += w.restore();
    EXPECT_FALSE(has(bytes, black)) << bytes;
}

// A terminal that erases in its own colours (GNU screen): blanks instead,
// each line blank before its text as far as anything may show on it
// (whatever width the terminal gives a glyph such as the title's middle
// dot, every cell is covered), and the lines below the frame made blank at
// its end where anything may show.
TEST(FrameWriterBlack, WithoutBceWhatMayShowIsMadeBlankAndNothingMore) {
    auto w = black_writer({6, 4}, false);
    auto frame = [&](std::string_view text) {
        w.clear();
        w.write(text);
        std::string bytes(w.flush());
        EXPECT_TRUE(bytes.ends_with("\x1b[?2026l")) << bytes;
        auto home = bytes.find("\x1b[H") + 3;
        return bytes.substr(home, bytes.size() - home - 8);
    };
    // Nothing is known of the screen at first: every line blank from edge
    // to edge, the lines below too, and the cursor back after the text.
    EXPECT_EQ(frame("ab\nc"), "      \r\x1b[37mab\r\n      \rc\r\n      \r\n      \x1b[2;2H");
    // Only what the last frame drew.
    EXPECT_EQ(frame("x\n"), "  \rx\r\n \r");
    EXPECT_EQ(frame(""), " \r");
    EXPECT_EQ(frame(""), "") << "a blank screen stays blank";
    // A line the terminal echoed may be anywhere.
    w.colour_now();
    w.flush();
    EXPECT_EQ(frame("a"), "      \ra\r\n      \r\n      \r\n      \x1b[1;2H");
    // A window of another size: nothing is known either, and the frame
    // is drawn again at once.
    std::string resized(w.resize({5, 2}));
    EXPECT_TRUE(has(resized, "\x1b[H     \ra\r\n     \x1b[1;2H")) << resized;
    EXPECT_EQ(frame("a"), " \ra");

    // A window of unknown size can only be erased by the terminal.
    auto unknown = black_writer({}, false);
    unknown.clear();
    unknown.flush();
    unknown.clear();
    unknown.write("ab\n");
    EXPECT_EQ(unknown.flush(), "\x1b[?2026h\x1b[H\x1b[37mab\x1b[K\r\n\x1b[J\x1b[?2026l");
}

TEST(FrameWriterBlack, WithoutBceEveryWayOfDrawingAFrameBlanksIt) {
    auto w = black_writer({6, 4}, false);
    w.clear();
    w.write("ab\n");
    w.flush();
    // The typewriter's later lines, the redraw and the notice: never an
    // erase of the terminal's own.
    w.write("cd\n");
    std::string typed(w.flush());
    EXPECT_EQ(typed, "cd\r\n") << "made blank with the first flush";
    w.restore();
    w.restore_sent();
    w.enter_alternate_screen();
    std::string redrawn(w.redraw());
    EXPECT_TRUE(
        has(redrawn, "\x1b[H      \r\x1b[37mab\r\n      \rcd\r\n      \r\r\n      \x1b[3;1H"))
        << "the player's screen meanwhile: anything may show " << redrawn;
    std::string notice(w.resize({6, 2}));
    ASSERT_TRUE(has(notice, "窗口太小")) << notice;
    for (const std::string& bytes : {typed, redrawn, notice}) {
        EXPECT_FALSE(has(bytes, "\x1b[K")) << bytes;
        EXPECT_FALSE(has(bytes, "\x1b[J")) << bytes;
    }
}

TEST(FrameWriterBlack, WithoutBceTextTallerThanTheWindowEndsItsLastLineInPlace) {
    auto w = black_writer({6, 2}, false);
    w.clear();
    w.text_frame(false);
    w.write("a\nb\nc");
    std::string bytes(w.flush());
    // Its last window-full, each line blank first, and the cursor left
    // after the text, where a typed line's echo goes.
    EXPECT_TRUE(bytes.ends_with("\x1b[H      \rb\r\n      \rc\x1b[?2026l")) << bytes;
}

TEST(FrameWriterBlack, ClearAtEndTakesWhatTheGameDrewAwayButKeepsItsLine) {
    auto w = black_writer({}, false, true);
    PrebuiltRestore prebuilt;
    w.publish_to(&prebuilt);
    EXPECT_FALSE(has(w.emergency_sequence(), "\x1b[J")) << "nothing drawn, nothing to clear";
    w.clear();
    w.set_attribute(12);
    w.write("refused\n");
    w.keep_after_exit("refused");
    w.flush();
    // A crash clears too, in the terminal's colours, before the screen is left.
    EXPECT_EQ(prebuilt.bytes(), "\x1b[?2026l\x1b[0m\x1b[H\x1b[J\x1b[?25h\x1b[?1049l");
    EXPECT_EQ(w.restore(), "\x1b[0m\x1b[H\x1b[J\x1b[?25h\x1b[?1049l\x1b[91mrefused\x1b[0m\r\n");
    w.restore_sent();
    EXPECT_FALSE(has(prebuilt.bytes(), "\x1b[J")) << "cleared once";
}

} // namespace
} // namespace yq

namespace yq {
namespace {

// st takes the keyboard flags query for "restore the cursor", colours and
// all: after it the colours in force are told again, and the end still
// resets them.
TEST(FrameWriterBlack, AQueryATerminalMayMisreadLeavesTheColoursToBeToldAgain) {
    auto w = black_writer();
    w.clear();
    w.set_attribute(14);
    w.write("ab\n");
    w.flush();
    w.query("\x1b[?u");
    w.write("c");
    std::string after(w.flush());
    EXPECT_TRUE(after.starts_with("\x1b[?u")) << ::testing::PrintToString(after);
    EXPECT_TRUE(has(after, black)) << "black told again";
    EXPECT_TRUE(has(after, "\x1b[93mc")) << "the yellow told again";
    w.query("\x1b[?u");
    EXPECT_TRUE(has(w.restore(), "\x1b[0m")) << "the colours reset at the end";
}

} // namespace
} // namespace yq
