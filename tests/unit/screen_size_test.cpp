// What a frame needs from the window, and the notice that stands in its
// place when the window is smaller.
#include <gtest/gtest.h>

#include <vector>

#include "console/gbk.hpp"
#include "frame/screen_size.hpp"

namespace yq {
namespace {

TEST(FrameMeasure, MeasuresTheWidestLineAndTheRowsWithTheCursorsOwn) {
    struct Case {
        const char* name;
        // All pieces go to one measure in turn, so a line or a two-byte glyph may begin in one and
        // end in the next.
        std::vector<std::string> pieces; // GBK, written one after the other
        ScreenSize needs;
    };
    // Rows are the line breaks plus one for the line the cursor is on: "ab\nabcdef\nabc\n" has
    // three breaks, so 4 rows, and its widest line gives 6 columns. A glyph's first byte waits for
    // the second and counts 2 with it. If a line break comes instead, it counts 1, so "a\xd0" and
    // then "\nbc" is 2 wide.
    const Case cases[] = {
        {"nothing written: the cursor's row", {}, {0, 1}},
        {"one line without a break", {"abc"}, {3, 1}},
        {"one line with its break", {"abc\n"}, {3, 2}},
        {"glyphs are two columns", {"新·砚青棠梨坊\n"_gbk}, {14, 2}},
        {"ASCII and glyphs", {"想要查看游戏动态?按Ctrl+Z查看公告!\n"_gbk}, {34, 2}},
        {"the widest of several lines", {"ab\nabcdef\nabc\n"}, {6, 4}},
        {"empty lines count as rows", {"\n\n\n"}, {0, 4}},
        {"a line continued by a later write", {"ab", "cd", "\n", "e"}, {4, 2}},
        {"a glyph written byte by byte", {"\xd0", "\xc2", "\xd0", "\xc2"}, {4, 1}},
        {"a glyph's first byte alone is not counted yet", {"ab\xd0"}, {2, 1}},
        {"a first byte with no glyph after it", {"\xd0\n"}, {1, 2}},
        {"a first byte before a line break", {"a\xd0", "\nbc"}, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameMeasure m;
        for (const auto& p : c.pieces)
            m.feed(p);
        EXPECT_EQ(m.needs().columns, c.needs.columns);
        EXPECT_EQ(m.needs().rows, c.needs.rows);
    }
}

TEST(TooSmall, OnlyAKnownWindowSmallerOnEitherSide) {
    struct Case {
        ScreenSize needs, window;
        bool small;
    };
    // The needs come first, then the window. A window with zero or less on either side has no
    // known size and is never too small: {10, 0} passes although 10 columns are under 60.
    const Case cases[] = {
        {{60, 15}, {60, 15}, false}, // exactly
        {{60, 15}, {100, 40}, false}, {{60, 15}, {59, 15}, true}, {{60, 15}, {60, 14}, true},
        {{60, 15}, {40, 10}, true},   {{60, 15}, {0, 0}, false}, // a transcript: no size
        {{60, 15}, {0, 10}, false},   {{60, 15}, {10, 0}, false}, {{60, 15}, {-1, -1}, false},
        {{0, 1}, {1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.needs.columns << "x" << c.needs.rows << " in "
                                          << c.window.columns << "x" << c.window.rows);
        EXPECT_EQ(too_small(c.needs, c.window), c.small);
    }
}

TEST(TooSmallNotice, SaysBothSizesOnOneLineWhenItFits) {
    std::string notice = too_small_notice({60, 15}, {50, 10});
    // The notice is made in GBK, as the measure expects, and is turned into UTF-8 only for this
    // comparison.
    EXPECT_EQ(utf8(notice), "窗口太小:需要60x15,现在50x10,请把窗口放大!");
    FrameMeasure m;
    m.feed(notice);
    EXPECT_LE(m.needs().columns, 50);
}

TEST(TooSmallNotice, NarrowWindowsGetShortLines) {
    for (int columns : {10, 20, 30}) {
        SCOPED_TRACE(columns);
        std::string notice = too_small_notice({60, 15}, {columns, 8});
        EXPECT_EQ(utf8(notice),
                  "窗口太小:\n需要60x15,\n现在" + std::to_string(columns) + "x8,\n请把窗口放大!");
        FrameMeasure m;
        m.feed(notice);
        // Four lines with three breaks between them. A break at the end would make it 5.
        EXPECT_EQ(m.needs().rows, 4) << "no line break after the last line";
        // The last line is the widest: six glyphs and one mark, 13 columns.
        EXPECT_LE(m.needs().columns, 14);
    }
}

TEST(TooSmallNotice, TheOneLineFormNeedsItsWholeWidth) {
    // For these sizes the one-line notice is 42 columns wide: fourteen
    // glyphs (28), "60x15" and "42x10" (10) and four marks (4).
    std::string one = too_small_notice({60, 15}, {42, 10});
    // One column less. "41x10" is as long as "42x10", so the notice still needs 42 columns and no
    // longer fits.
    std::string narrow = too_small_notice({60, 15}, {41, 10});
    EXPECT_EQ(one.find('\n'), std::string::npos);
    EXPECT_NE(narrow.find('\n'), std::string::npos);
}

} // namespace
} // namespace yq
