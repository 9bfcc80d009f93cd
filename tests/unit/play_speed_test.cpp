// --speed takes a plain decimal number from 0 up, the same on every
// platform (the browser's C++ library parses it without from_chars).
#include <gtest/gtest.h>

#include "screens/play_options.hpp"

namespace yq {
namespace {

TEST(PlaySpeed, TakesPlainNumbersFromZeroUp) {
    const std::pair<const char*, double> good[] = {
        {"0", 0},     {"1", 1},      {"2.5", 2.5},     {".5", 0.5},
        {"1e2", 100}, {"1E-1", 0.1}, {"1000000", 1e6},
    };
    for (const auto& [text, want] : good) {
        auto got = parse_speed(text);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_DOUBLE_EQ(*got, want) << text;
    }
    for (const char* bad : {"", " 1", "1 ", "+1", "-1", "-0.5", "0x10", "inf", "nan", "1.5.2", "e3",
                            "2e", "1e7", "1e999", "fast", "1,5"})
        EXPECT_FALSE(parse_speed(bad).has_value()) << '"' << bad << '"';
}

} // namespace
} // namespace yq
