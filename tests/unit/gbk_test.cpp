// The converter between the game's GBK bytes and the terminal.
#include "console/gbk.hpp"

#include <gtest/gtest.h>

namespace yq::test {
namespace {

std::string to_utf8(std::string_view bytes) {
    GbkDecoder decoder;
    std::string out;
    decoder.feed(bytes, out);
    decoder.finish(out);
    return out;
}

const std::string mark = "\xEF\xBF\xBD"; // U+FFFD

TEST(GbkDecoder, BadBytesShowAsMarksAndControlBytesAsPictures) {
    struct Case {
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"\xCE\xD2", "我"},
        {"a\xA1\xA4!", "a·!"},
        {"\x80", mark},
        {"\xFF", mark},
        {"\xCE", mark},                    // a lead byte at the end
        {"\xCE\x30", mark + "0"},          // a lead byte before a digit
        {"\xA1\x40", mark + "@"},          // unassigned pair, ASCII second byte
        {"\xAA\xA1\xCE\xD2", mark + "我"}, // unassigned pair, both bytes go
        {"\x1B[2J", "\xE2\x90\x9B[2J"},    // ESC as its control picture
        {"\x7F", "\xE2\x90\xA1"},          // DEL
        {"\t", "\t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_utf8(c.bytes), c.shown) << testing::PrintToString(c.bytes);
}

TEST(GbkDecoder, WritesCutAnywhereGiveTheSameText) {
    // A glyph split across writes, unassigned pairs with either kind of
    // second byte, stray lead bytes and controls.
    const std::string bytes = "\xCE\xD2\xA1\x40x\xAA\xA1\xCE\x1B\xD2\xA1\xA4\x81\x81\x40\xFE";
    const std::string whole = to_utf8(bytes);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        for (auto target : {GbkDecoder::Target::utf8, GbkDecoder::Target::gbk}) {
            GbkDecoder once(target), split(target);
            std::string a, b;
            once.feed(bytes, a);
            once.finish(a);
            split.feed(std::string_view(bytes).substr(0, cut), b);
            split.feed(std::string_view(bytes).substr(cut), b);
            split.finish(b);
            EXPECT_EQ(b, a) << "cut at " << cut;
        }
    }
    EXPECT_EQ(whole.substr(0, 3 + 3 + 1 + 1), "我" + mark + "@x");
}

} // namespace
} // namespace yq::test
