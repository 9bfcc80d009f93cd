// The console primitives on the scripted console.
#include "support/support.hpp"

namespace yq::test {
namespace {

using Console = GameTest;

// A space is replaced by a line break, not followed by one, and the closing break comes on top:
// "ab " ends in two breaks, and an empty text still gives one.
TEST_F(Console, TypewriterTurnsSpacesIntoLineBreaksAndEndsWithOne) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"", "\n"}, {"ab", "ab\n"}, {"a b", "a\nb\n"}, {"a  b", "a\n\nb\n"}, {"ab ", "ab\n\n"},
    };
    for (const auto& c : cases) {
        ScriptBackend fresh;
        set_console(&fresh);
        print(c.text, &fresh);
        EXPECT_EQ(fresh.screen().text(), c.shown) << "text: '" << c.text << "'";
        EXPECT_EQ(fresh.attribute(), white);
        // Time is counted on the text's bytes alone. "a  b" has four, so 120,000 us pass although
        // five characters are shown; the closing break costs nothing.
        EXPECT_EQ(fresh.now_us(), static_cast<std::int64_t>(c.text.size()) * 30'000);
    }
}

TEST_F(Console, TypewriterShowsEachByteThirtyMillisecondsAfterTheLast) {
    // Ten glyphs and two spaces: 22 bytes, 660 ms.
    std::string text = "矩阵探秘 新砚青 棠梨坊"_gbk;
    ASSERT_EQ(text.size(), 22u);
    print(text, &con);
    EXPECT_EQ(con.now_us(), 660'000);
    const auto& stamps = con.stamps();
    // A lower bound, because the closing line break is not among the text's 22 bytes. The loop
    // below needs at least those 22 stamps.
    ASSERT_GE(stamps.size(), 22u);
    // The first byte appears at 0 and the last at 21 x 30 = 630 ms. The total of 660 therefore
    // includes a wait after the last byte too.
    for (std::size_t i = 0; i < 22; ++i)
        EXPECT_EQ(stamps[i].at_us, static_cast<std::int64_t>(i) * 30'000) << "byte " << i;
    // A glyph's two bytes each get their own 30 ms.
    EXPECT_EQ(stamps[1].byte, text[1]);
    // The colour is print's own choice, as nothing here sets one before the call.
    EXPECT_EQ(con.screen().attribute_of("矩阵探秘"), bright_magenta);
}

TEST_F(Console, WaitTruncatesTowardZero) {
    struct Case {
        double seconds;
        std::int64_t ms;
    };
    // The last two cases tell truncation from rounding: 29.9 ms becomes 29, not 30, and 0.9 ms
    // becomes 0, not 1.
    const Case cases[] = {{0.03, 30}, {1, 1000}, {3, 3000}, {0.0299, 29}, {0.0009, 0}};
    for (const auto& c : cases) {
        ScriptBackend fresh;
        set_console(&fresh);
        wait(c.seconds);
        EXPECT_EQ(fresh.now_us(), c.ms * 1000) << c.seconds;
    }
}

TEST_F(Console, ChordsNeedCtrlAndTheirLetter) {
    struct Case {
        std::string held;
        bool ctrl_e, ctrl_z;
    };
    // In the script's key strings "^" stands for Ctrl. With "^EZ" both chords are true at once, so
    // neither shuts the other out.
    const Case cases[] = {
        {"^", false, false}, {"E", false, false}, {"Z", false, false},  {"^E", true, false},
        {"^Z", false, true}, {"^EZ", true, true}, {"EZ", false, false}, {"^Q", false, false},
    };
    for (const auto& c : cases) {
        ScriptBackend fresh;
        set_console(&fresh);
        fresh.hold(c.held);
        pause();
        EXPECT_EQ(Ctrl_E(), c.ctrl_e) << c.held;
        // Qualified to keep it apart from the C library's exit, which would end the whole test
        // program.
        EXPECT_EQ(yq::exit(), c.ctrl_z) << c.held;
    }
}

TEST_F(Console, HeldKeysCanChangeDuringAWait) {
    // Both keys are down at first, and after 500 ms only 9 is. The one-second wait below carries
    // the clock past that change, so 0 reads as released without another key wait.
    con.hold_then("09", 500, "9");
    pause();
    EXPECT_TRUE(key('0'));
    wait(1);
    EXPECT_FALSE(key('0'));
    EXPECT_TRUE(key('9'));
}

TEST_F(Console, TitleIsSevenPiecesInTheirColours) {
    logo(&con);
    const auto& chunks = con.screen().chunks;
    struct Piece {
        const char* glyph;
        int attribute;
    };
    const Piece pieces[] = {{"新", bright_yellow}, {"·", white}, {"砚", red},    {"青", yellow},
                            {"棠", green},         {"梨", blue}, {"坊", magenta}};
    // The line break comes after the last piece, still in magenta.
    ASSERT_EQ(chunks.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(utf8(chunks[i].bytes), std::string(pieces[i].glyph) + (i == 6 ? "\n" : ""));
        EXPECT_EQ(chunks[i].attribute, pieces[i].attribute) << pieces[i].glyph;
    }
    // The colour goes back to white after the last piece without any text being written in it,
    // which is why there are seven chunks and not eight.
    EXPECT_EQ(con.attribute(), white);
    // Fourteen columns: the middle dot is the two-byte mark A1 A4.
    EXPECT_EQ(con.screen().gbk().size(), 15u);
    // The first glyph takes bytes 0 and 1, so the mark starts at byte 2. Seven two-byte glyphs and
    // the line break make the 15 bytes.
    EXPECT_EQ(con.screen().gbk().substr(2, 2), "\xA1\xA4");
}

// The handle is where the colour primitives set the colour, and nothing
// else: their text goes to the console installed.
TEST_F(Console, ColourPrimitivesSetTheColourOfTheHandleTheyAreGiven) {
    struct Case {
        const char* call;
        void (*run)(Handle);
        int colour;       // the handle's colour after the call
        const char* text; // what the installed console shows
    };
    const Case cases[] = {
        {"color", [](Handle h) { color(h, bright_green); }, bright_green, ""},
        {"colorclear", [](Handle h) { colorclear(h); }, white, ""},
        {"logo", [](Handle h) { logo(h); }, white, "新·砚青棠梨坊\n"},
        {"print", [](Handle h) { print("ab", h); }, white, "ab\n"},
    };
    for (const auto& c : cases) {
        ScriptBackend installed, handle;
        set_console(&installed);
        // The two consoles start in different colours, so a call that set the colour of the wrong
        // one, or reset both to white, would show up below.
        installed.set_attribute(cyan);
        handle.set_attribute(grey);
        c.run(&handle);
        EXPECT_EQ(handle.attribute(), c.colour) << c.call;
        EXPECT_EQ(handle.screen().text(), "") << c.call;
        EXPECT_EQ(installed.attribute(), cyan) << c.call;
        EXPECT_EQ(installed.screen().text(), c.text) << c.call;
    }
}

} // namespace
} // namespace yq::test
