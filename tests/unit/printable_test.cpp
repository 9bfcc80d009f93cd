// Names and texts the game did not write, as its messages show them: every
// control, bidi control and invisible character as a visible escape.
#include <gtest/gtest.h>

#include "console/gbk.hpp"
#include "console/printable.hpp"

namespace yq {
namespace {

// One input with the two results expected of it, one for each LineEnds value. The two may differ
// only where the text holds a tab or a line feed; a carriage return is escaped in both.
struct Case {
    const char* name;
    // A std::string and not a bare pointer, because a text may hold a NUL: that row gives its
    // length, 4, or the text would end after "a".
    std::string text;
    std::string escaped; // with line ends escaped too (a name)
    std::string kept;    // with tab and line feed kept (a message)
};

TEST(Printable, ShowsEveryHiddenCharacterAsAnEscape) {
    const Case cases[] = {
        {"plain ASCII stays", "play/p1.play", "play/p1.play", "play/p1.play"},
        {"Chinese stays", "存档 文件夹", "存档 文件夹", "存档 文件夹"},
        {"a backslash is no escape", "C:\\游戏\\x1B", "C:\\游戏\\x1B", "C:\\游戏\\x1B"},
        {"OSC 52 to the clipboard", "--x\x1b]52;c;UFdORUQ=\a", "--x\\x1B]52;c;UFdORUQ=\\x07",
         "--x\\x1B]52;c;UFdORUQ=\\x07"},
        {"a window title", "\x1b]0;owned\x1b\\", "\\x1B]0;owned\\x1B\\", "\\x1B]0;owned\\x1B\\"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F", "a\\x00b\\x7F"},
        {"CR never stays", "a\rb", "a\\x0Db", "a\\x0Db"},
        {"line ends and tabs", "a\tb\nc", "a\\x09b\\x0Ac", "a\tb\nc"},
        {"C1 CSI and OSC", "\u009b31m\u009d0;t\u009c", "\\u{009B}31m\\u{009D}0;t\\u{009C}",
         "\\u{009B}31m\\u{009D}0;t\\u{009C}"},
        {"the first and last C1", "\u0080\u009f\u00a0", "\\u{0080}\\u{009F}\u00a0",
         "\\u{0080}\\u{009F}\u00a0"},
        {"bidi overrides", "txt.\u202egnp", "txt.\\u{202E}gnp", "txt.\\u{202E}gnp"},
        {"isolates and marks", "\u2066a\u2069\u200e\u200f\u061c",
         "\\u{2066}a\\u{2069}\\u{200E}\\u{200F}\\u{061C}",
         "\\u{2066}a\\u{2069}\\u{200E}\\u{200F}\\u{061C}"},
        {"zero-width characters", "a\u200bb\u200dc\u2060d\ufeff",
         "a\\u{200B}b\\u{200D}c\\u{2060}d\\u{FEFF}", "a\\u{200B}b\\u{200D}c\\u{2060}d\\u{FEFF}"},
        {"separators", "a\u2028b\u2029", "a\\u{2028}b\\u{2029}", "a\\u{2028}b\\u{2029}"},
        {"neighbours stay", "\u200a\u2010\u2065\u2070\u00ad", "\u200a\u2010\u2065\u2070\u00ad",
         "\u200a\u2010\u2065\u2070\u00ad"},
        {"tag characters", "\U000E0041\U0001F600", "\\u{E0041}\U0001F600", "\\u{E0041}\U0001F600"},
        {"a stray continuation byte", "a\x80z", "a\\x80z", "a\\x80z"},
        {"a cut sequence", "\xe4\xb8", "\\xE4\\xB8", "\\xE4\\xB8"},
        {"an overlong ESC", "\xc0\x9b", "\\xC0\\x9B", "\\xC0\\x9B"},
        {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
        {"a GBK name is its bytes", "\xc4\xe3\xba\xc3", "\\xC4\\xE3\\xBA\\xC3",
         "\\xC4\\xE3\\xBA\\xC3"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.text, LineEnds::escaped), c.escaped);
        EXPECT_EQ(printable(c.text, LineEnds::kept), c.kept);
    }
}

// What a GBK terminal is sent of it: the same escapes, in ASCII.
TEST(Printable, StaysSafeOnceConvertedToGbk) {
    // Escaping comes before the conversion, since printable reads UTF-8: GBK bytes given to it
    // would come out as \x escapes, as the GBK row above shows.
    std::string shown = gbk(printable("游戏 \x1b[2J\u009b\u202e\x07", LineEnds::escaped));
    EXPECT_EQ(shown, gbk("游戏 ") + "\\x1B[2J\\u{009B}\\u{202E}\\x07");
    for (char ch : shown) {
        // Where char is signed, a GBK byte from 0x80 up is negative and would count as below 0x20
        // without this cast.
        auto b = static_cast<unsigned char>(ch);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << int(b);
    }
}

// This holds because a backslash is not itself escaped: the byte FF becomes the four ASCII
// characters \xFF, in which a second pass finds nothing to change. The price is that a text
// spelling out \x1B looks the same as a real ESC.
TEST(Printable, WhatItShowsItShowsAgainUnchanged) {
    for (const char* text : {"\x1b]0;t\a", "\xff\xfe", "a\u202eb", "\n\t"}) {
        std::string once = printable(text, LineEnds::escaped);
        EXPECT_EQ(printable(once, LineEnds::escaped), once) << text;
    }
}

} // namespace
} // namespace yq
