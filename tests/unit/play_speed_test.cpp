// --speed takes 0 or a plain decimal number from 0.01 to 1000, the same on
// every platform (the browser's C++ library parses it without from_chars).
#include <gtest/gtest.h>

#include "run/play_options.hpp"

namespace yq {
namespace {

TEST(PlaySpeed, TakesZeroOrPlainNumbersFromAHundredthToAThousand) {
    const std::pair<const char*, double> good[] = {
        {"0", 0},       {"0.0", 0},    {"0e5", 0},       {"1", 1},       {"2.5", 2.5},
        {".5", 0.5},    {"1e2", 100},  {"1E-1", 0.1},    {"0.01", 0.01}, {"1e-2", 0.01},
        {"1000", 1000}, {"1e3", 1000}, {"999.9", 999.9},
    };
    for (const auto& [text, want] : good) {
        auto got = parse_speed(text);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_DOUBLE_EQ(*got, want) << text;
    }
    // Beyond the range, a tiny speed would stretch a wait past the clock's
    // range (1e-30 made a replay skip its waits).
    for (const char* bad : {"",      " 1",    "1 ",     "+1",     "-1",  "-0.5",     "0x10", "inf",
                            "nan",   "1.5.2", "e3",     "2e",     "1e7", "1e999",    "fast", "1,5",
                            "1e-30", "0.009", "1e-400", "1000.1", "1e6", "4.9e-324", "-0"})
        EXPECT_FALSE(parse_speed(bad).has_value()) << '"' << bad << '"';
}

} // namespace
} // namespace yq
