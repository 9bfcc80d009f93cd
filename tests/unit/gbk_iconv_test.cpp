// The game's own GBK table against glibc's GBK converter, which it was made
// from (scripts/gbk-table): every pair, every BMP character, and the way
// malformed UTF-8 becomes '?'. Only where glibc is there to ask.
#include <cstdio> // defines __GLIBC__ on glibc

#if defined(__GLIBC__) && __has_include(<iconv.h>)

#include "console/gbk.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace yq::test {
namespace {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open says it failed with (iconv_t)-1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as glibc takes; false when it stopped early.
    bool convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        std::vector<char> buffer(4 * in.size() + 16);
        char* dst = buffer.data();
        std::size_t room = buffer.size();
        bool clean = iconv(cd_, &src, &left, &dst, &room) != static_cast<std::size_t>(-1);
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        in.remove_prefix(in.size() - left);
        return clean && left == 0;
    }

  private:
    iconv_t cd_;
};

std::string utf8_of(unsigned code) {
    std::string s;
    if (code < 0x80) {
        s += static_cast<char>(code);
    } else if (code < 0x800) {
        s += static_cast<char>(0xC0 | code >> 6);
        s += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | code >> 12);
        s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    }
    return s;
}

// UTF-8 to GBK through glibc: what glibc takes, and for what it refuses one
// '?' for as many bytes as the refused byte announces.
std::string glibc_gbk(Iconv& to_gbk, std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (to_gbk.convert(in, out)) break;
        auto lead = static_cast<unsigned char>(in[0]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        out += '?';
        in.remove_prefix(std::min(in.size(), length));
    }
    return out;
}

// Collects differences and shows the first few, not thousands of lines.
struct Differences {
    std::vector<std::string> found;
    void add(const std::string& what) { found.push_back(what); }
    std::string shown() const {
        std::string s = std::to_string(found.size()) + " differences:";
        for (std::size_t i = 0; i < std::min<std::size_t>(found.size(), 10); ++i)
            s += "\n  " + found[i];
        return s;
    }
};

std::string hex(std::string_view bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    return s;
}

const std::string mark = "\xEF\xBF\xBD"; // U+FFFD

TEST(GbkTable, EveryPairDecodesAsGlibcDecodesIt) {
    Iconv from_gbk("UTF-8", "GBK");
    ASSERT_TRUE(from_gbk.ok());
    Differences diff;
    int assigned = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string_view in = pair;
            std::string glibc;
            bool accepted = from_gbk.convert(in, glibc);
            assigned += accepted;
            if (trail == 0x7F) {
                // Never a second byte here: the lead is a mark, DEL a picture.
                if (accepted) diff.add(hex(pair) + "glibc takes a DEL second byte");
                continue;
            }
            // Refused: one mark, and an ASCII second byte shown on its own.
            std::string want = accepted ? glibc : trail < 0x80 ? mark + pair.substr(1) : mark;
            std::string ours = utf8(pair);
            if (ours != want) diff.add(hex(pair) + "gives " + hex(ours) + "glibc " + hex(want));
        }
    }
    EXPECT_TRUE(diff.found.empty()) << diff.shown();
    EXPECT_GT(assigned, 21000); // glibc really answered
    // The user-defined areas stay refused.
    EXPECT_EQ(utf8("\xA1\x40"), mark + "@");
    EXPECT_EQ(utf8("\xAA\xA1"), mark);
    EXPECT_EQ(utf8("\xF8\xFE"), mark);
}

TEST(GbkTable, EveryBmpCharacterEncodesAsGlibcEncodesIt) {
    Iconv to_gbk("GBK", "UTF-8");
    ASSERT_TRUE(to_gbk.ok());
    Differences diff;
    for (unsigned code = 0; code < 0x10000; ++code) {
        if (code >= 0xD800 && code < 0xE000) continue; // no UTF-8 of their own
        std::string text = utf8_of(code);
        std::string ours = gbk(text), glibc = glibc_gbk(to_gbk, text);
        if (ours != glibc) diff.add(hex(text) + "gives " + hex(ours) + "glibc " + hex(glibc));
    }
    EXPECT_TRUE(diff.found.empty()) << diff.shown();
    EXPECT_EQ(gbk("€"), "\x80"); // GBK's one single byte beyond ASCII
    EXPECT_EQ(gbk("我"), "\xCE\xD2");
}

// Malformed UTF-8 (cut, stray, overlong, surrogates, past U+10FFFF) and
// characters beyond the BMP, tag characters among them, alone and before
// other text.
TEST(GbkTable, MalformedUtf8BecomesQuestionMarksAsWithGlibc) {
    Iconv to_gbk("GBK", "UTF-8");
    ASSERT_TRUE(to_gbk.ok());
    const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                         0xBF, 0xC0, 0xC2, 0xCE, 0xE4, 0xED, 0xF4, 0xFF};
    std::vector<std::string> texts;
    for (unsigned a = 0; a < 0x100; ++a) {
        for (unsigned b = 0; b < 0x100; ++b) {
            texts.push_back({static_cast<char>(a), static_cast<char>(b)});
            if (a < 0xE0) continue;
            for (unsigned char c : interesting) {
                texts.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                if (a < 0xF0) continue;
                for (char d : {'\x41', '\x80', '\xBF'})
                    texts.push_back(
                        {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), d});
            }
        }
        texts.push_back(std::string(1, static_cast<char>(a)) + "我A");
    }
    for (unsigned tag = 0xE0000 - 2; tag <= 0xE007F + 2; ++tag) // flag emoji carry these
        texts.push_back({'\xF3', static_cast<char>(0x80 | (tag >> 12 & 0x3F)),
                         static_cast<char>(0x80 | (tag >> 6 & 0x3F)),
                         static_cast<char>(0x80 | (tag & 0x3F)), 'x'});
    for (const char* s : {"\xF0\x9F\x98\x80我", "\xED\xA0\x80\xED\xB0\x80", "\xC0\xAF\xE0\x80\xAF",
                          "\xF4\x90\x80\x80!", "我\xE6\x88", "a\xC3(b"})
        texts.push_back(s);
    Differences diff;
    for (const auto& text : texts) {
        std::string ours = gbk(text), glibc = glibc_gbk(to_gbk, text);
        if (ours != glibc) diff.add(hex(text) + "gives " + hex(ours) + "glibc " + hex(glibc));
    }
    EXPECT_TRUE(diff.found.empty()) << diff.shown();
}

} // namespace
} // namespace yq::test

#endif
