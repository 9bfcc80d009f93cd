// A frame drawn on a console without escape sequences: the frame writer's
// bytes become the console calls that draw the same picture.
#include <gtest/gtest.h>

#include "frame/legacy_console.hpp"

namespace yq {
namespace {

using Kind = DrawStep::Kind;

// The line break and the letter after it make one text step, as in the frame case, where "\r\nb"
// sits whole between two erasures.
DrawStep text(std::string s) {
    return {Kind::text, std::move(s), 0};
}
// The console's colour bits are ordered differently from the escape codes: red is 4, green 2, blue
// 1, and brightness adds 8. So code 31 gives 4, 34 gives 1, and 93, bright red plus green, gives 4
// + 2 + 8 = 14.
DrawStep attribute(int a) {
    return {Kind::attribute, {}, a};
}
// The value matters for the cursor, where 0 hides it and 1 shows it; the home and erase steps keep
// the default 0.
DrawStep step(Kind k, int value = 0) {
    return {k, {}, value};
}

TEST(LegacyConsole, AFrameBecomesTheCallsThatDrawIt) {
    // In these literals "\x1b" has to be followed by something other than a hex digit, as "[" is,
    // or the digit becomes part of the escape.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<DrawStep> steps;
    };
    const Case cases[] = {
        {"plain text", "abc\r\n", {text("abc\r\n")}},
        {"the sixteen colours keep their attributes",
         "\x1b[93m新\x1b[37m·\x1b[31m砚\x1b[34m梨\x1b[90mx\x1b[97my",
         {attribute(14), text("新"), attribute(7), text("·"), attribute(4), text("砚"),
          attribute(1), text("梨"), attribute(8), text("x"), attribute(15), text("y")}},
        {"a reset gives the console's own attribute back",
         "\x1b[0m\x1b[m",
         {attribute(-1), attribute(-1)}},
        {"a frame: home, lines erased to their end, the rest of the window",
         "\x1b[?2026h\x1b[Ha\x1b[K\r\nb\x1b[K\r\n\x1b[J\x1b[?2026l",
         {step(Kind::home), text("a"), step(Kind::erase_line), text("\r\nb"),
          step(Kind::erase_line), text("\r\n"), step(Kind::erase_below)}},
        {"the cursor hidden and shown; the alternate screen and focus reports dropped",
         "\x1b[?1049h\x1b[?25l\x1b[?1004hx\x1b[?25h\x1b[?1049l",
         {step(Kind::cursor, 0), text("x"), step(Kind::cursor, 1)}},
        {"sequences that are none of ours draw nothing",
         "\x1b[1;1H\x1b[2J\x1b[38;5;1mz\x1b",
         {text("z")}},
        {"a sequence cut short draws nothing", "q\x1b[9", {text("q")}},
        {"the black behind, which the console already is, changes nothing",
         "\x1b[40mq",
         {text("q")}},
    };
    // The name tells which row failed, since EXPECT_EQ lets the loop go on.
    for (const auto& c : cases)
        EXPECT_EQ(draw_steps(c.bytes), c.steps) << c.name;
}

} // namespace
} // namespace yq
