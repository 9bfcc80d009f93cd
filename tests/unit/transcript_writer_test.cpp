// The transcript a file or a pipe gets: the game's text alone, a clear as
// one empty line, and with colours the colour sequences by the screen's
// rule and a reset at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/gbk.hpp"
#include "frame/transcript_writer.hpp"

namespace yq {
namespace {

TEST(TranscriptWriter, HasNoSequencesAndOneEmptyLinePerRunOfClears) {
    struct Case {
        const char* name;
        std::vector<std::string> calls; // "" is a clear, anything else a write
        std::string bytes;
    };
    const Case cases[] = {
        {"lines end in LF", {"a\nb\n"}, "a\nb\n"},
        {"a clear after a line", {"a\n", "", "b\n"}, "a\n\nb\n"},
        {"a clear inside a line ends it first", {"a", "", "b"}, "a\n\nb"},
        {"clears in a row give one empty line", {"a\n", "", "", "", "b\n"}, "a\n\nb\n"},
        {"a clear at the start", {"", "a\n"}, "\na\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptWriter w({});
        for (const auto& call : c.calls) {
            w.set_attribute(12);
            if (call.empty())
                w.clear();
            else
                w.write(call);
        }
        EXPECT_EQ(w.flush(), c.bytes);
    }
}

TEST(TranscriptWriter, WithColoursKeepsTheScreensRuleAndEndsInNone) {
    TranscriptWriter w({.colours = true});
    w.set_attribute(12);
    w.write("  "); // blanks wait for visible text
    w.write("a\n");
    w.write("b");
    w.set_attribute(16 + 13); // the bits beyond the four are dropped
    w.write("\xd0");          // a glyph's first byte waits for its second
    w.write("\xc2\n");
    EXPECT_EQ(w.flush(), "  \x1b[91ma\nb\x1b[95m" + std::string("新") + "\n");
    EXPECT_EQ(w.restore(), "\x1b[0m");
    EXPECT_EQ(w.restore(), "") << "ended once";

    TranscriptWriter plain({});
    plain.write("a\n");
    plain.flush();
    EXPECT_EQ(plain.restore(), "") << "no colour told, none to reset";
}

TEST(TranscriptWriter, RestoreEndsAGlyphCutOffByTheEnd) {
    TranscriptWriter w({.target = GbkDecoder::Target::utf8});
    w.write("ok");
    EXPECT_EQ(w.flush(), "ok");
    w.write("\xd0"); // a glyph cut off by the end of the run
    EXPECT_EQ(w.flush(), "");
    EXPECT_EQ(w.restore(), "\xef\xbf\xbd");

    TranscriptWriter gbk({.target = GbkDecoder::Target::gbk});
    gbk.write("离线登录\n"_gbk);
    EXPECT_EQ(gbk.flush(), "离线登录\n"_gbk) << "a GBK terminal's bytes as the game's";
}

} // namespace
} // namespace yq
