// The notice board: reading the notice file and drawing its markup.
#include <algorithm>
#include <map>
#include <vector>

#include "frame/screen_size.hpp"
#include "screens/screens.hpp"
#include "state/save_file.hpp"

#include "support/support.hpp"

namespace yq::test {
namespace {

class Notice : public GameTest {
  protected:
    // Writes the notice file from raw bytes (GBK).
    void file(const std::string& bytes) {
        std::filesystem::create_directories(dir() / "strings");
        std::ofstream(dir() / "strings" / "notice1.rtq", std::ios::binary) << bytes;
    }
    // The notice file that ships with the game.
    void file_the_shipped_notice() {
        // Named by the build, as the tests' platform reaches the sources.
        const std::filesystem::path shipped = YANQING_SHIPPED_NOTICE;
        std::ifstream in(shipped, std::ios::binary);
        ASSERT_TRUE(in) << shipped;
        std::stringstream bytes;
        bytes << in.rdbuf();
        file(bytes.str());
    }
    // Opens the board once and gives what it drew before its key wait.
    Frame show() {
        ScriptBackend fresh;
        set_console(&fresh);
        fresh.tap();
        notice(&fresh);
        set_console(&con);
        EXPECT_EQ(fresh.pauses(), 1);
        EXPECT_EQ(fresh.attribute(), white);
        return fresh.frames().at(0);
    }
};

const std::string closing = "\n按任意键返回首页\n"_gbk;
const std::string heading16 = "砚青棠梨坊公告栏"_gbk; // eight glyphs

TEST_F(Notice, ReadingJoinsLinesWithOneLineFeedEach) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"empty file", "", ""},
        {"one line with its end", "ab\n", "ab\n"},
        {"last line without an end", "ab\ncd", "ab\ncd\n"},
        {"CR LF ends", "ab\r\ncd\r\n", "ab\ncd\n"},
        {"mixed ends", "ab\r\ncd\nef", "ab\ncd\nef\n"},
        {"empty lines", "\n\r\n\n", "\n\n\n"},
        {"a CR not before a LF stays", "a\rb\r", "a\rb\r\n"},
        {"only the CR right before the LF goes", "a\r\r\n", "a\r\n"},
        {"other bytes as they are", std::string("x\0y\x1a\xff\n", 6),
         std::string("x\0y\x1a\xff\n", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file(c.bytes);
        EXPECT_EQ(notice_in(), c.text);
    }
}

TEST_F(Notice, NoFileOrAnUnreadableOneGivesTheEmptyText) {
    EXPECT_EQ(notice_in(), "");
    // A folder where the file should be cannot be read either.
    std::filesystem::create_directories(dir() / "strings" / "notice1.rtq");
    EXPECT_EQ(notice_in(), "");
}

TEST_F(Notice, WithoutAFileTheBoardShowsOnlyItsClosingLine) {
    Frame f = show();
    EXPECT_EQ(f.gbk(), "\n" + closing);
    EXPECT_EQ(f.attribute_of("按任意键返回首页"), white);
}

TEST_F(Notice, AShortFileIsAllHeading) {
    // Sixteen bytes with the LF: heading only, blanks and markup letters kept.
    file("L D E ab\nxy");
    Frame f = show();
    EXPECT_EQ(f.gbk(), "L D E ab\nxy\n\n" + closing);
    EXPECT_EQ(f.attribute_of("L D E ab"), bright_blue);
    EXPECT_EQ(f.attribute_of("xy"), bright_blue);
}

TEST_F(Notice, AFirstLineOfEightGlyphsIsAHeadingOfItsOwn) {
    file(heading16 + "\n" + "公告"_gbk + "\n");
    Frame f = show();
    auto lines = f.lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "砚青棠梨坊公告栏");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "公告");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "按任意键返回首页");
    EXPECT_EQ(f.attribute_of("砚青棠梨坊公告栏"), bright_blue);
    EXPECT_EQ(f.attribute_of("公告", 1), white);
}

TEST_F(Notice, LongerOrShorterFirstLinesSpillOver) {
    // Nine glyphs: the last one goes on in white after the heading's line.
    file(heading16 + "啊\n"_gbk);
    Frame a = show();
    EXPECT_EQ(a.lines().at(0), "砚青棠梨坊公告栏\uFFFD");
    // Seven glyphs and the LF: the second line's first two bytes join the
    // heading, the rest goes on in white.
    file("砚青棠梨坊公告\nx y\n"_gbk);
    Frame b = show();
    EXPECT_EQ(b.gbk(), "砚青棠梨坊公告\nx \ny\n"_gbk + closing);
    EXPECT_EQ(b.attribute_of("x "), bright_blue);
    EXPECT_EQ(b.attribute_of("y"), white);
}

TEST_F(Notice, BodyMarkup) {
    struct Case {
        const char* name;
        std::string body; // after the sixteen-byte heading and its LF
        std::string shown;
    };
    const Case cases[] = {
        {"a blank is a line break", "ab cd", "ab\ncd\n"},
        {"two blanks give an empty line", "a  b", "a\n\nb\n"},
        {"D is 54 blanks", "D|", std::string(54, ' ') + "|\n"},
        {"E is 49 blanks", "E|", std::string(49, ' ') + "|\n"},
        {"D then E is 103 blanks", "DE|", std::string(103, ' ') + "|\n"},
        {"lower case letters are themselves", "ldex", "ldex\n"},
        {"a line ending in a blank gives an empty line", "a \nb", "a\n\nb\n"},
        {"a tab is not a blank", "a\tb", "a\tb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = heading16;
        text += '\n';
        text += c.body;
        file(text);
        Frame f = show();
        EXPECT_EQ(f.gbk(), std::string(heading16).append("\n\n").append(c.shown).append(closing));
        EXPECT_EQ(f.attribute_of("砚青棠梨坊公告栏"), bright_blue);
    }
}

TEST_F(Notice, LShowsTheColouredTitleAndWhiteTextGoesOn) {
    file(heading16 + "\nxL" + "欢迎"_gbk + "\n");
    Frame f = show();
    auto lines = f.lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "x新·砚青棠梨坊");
    EXPECT_EQ(lines[3], "欢迎");
    EXPECT_EQ(f.attribute_of("新"), bright_yellow);
    EXPECT_EQ(f.attribute_of("砚", 1), red);
    EXPECT_EQ(f.attribute_of("坊", 1), magenta);
    EXPECT_EQ(f.attribute_of("欢迎"), white);
    EXPECT_EQ(f.attribute_of("x"), white);
}

TEST_F(Notice, MarkupIsTestedByteByByte) {
    // 僁 (GBK 83 44) is torn apart: its second byte is a D.
    file(heading16 + "\n\x83\x44");
    Frame f = show();
    EXPECT_EQ(f.gbk(), heading16 + "\n\n\x83" + std::string(54, ' ') + "\n" + closing);
}

TEST_F(Notice, CrLfAndLfShowAlike) {
    const std::string lines[] = {heading16, "第一行 有空格"_gbk, "", "DxEyL"};
    std::string lf, crlf;
    for (const auto& l : lines) {
        lf += l + "\n";
        crlf += l + "\r\n";
    }
    file(lf);
    Frame a = show();
    file(crlf);
    Frame b = show();
    EXPECT_EQ(a.gbk(), b.gbk());
    ASSERT_EQ(a.chunks.size(), b.chunks.size());
    for (std::size_t i = 0; i < a.chunks.size(); ++i)
        EXPECT_EQ(a.chunks[i].attribute, b.chunks[i].attribute);
    EXPECT_TRUE(a.contains("第一行\n有空格"));
}

TEST_F(Notice, TheFileIsReadAfreshAtEveryOpening) {
    file(heading16 + "\n" + "旧公告"_gbk);
    EXPECT_TRUE(show().contains("旧公告"));
    file(heading16 + "\n" + "新公告"_gbk);
    Frame f = show();
    EXPECT_TRUE(f.contains("新公告"));
    EXPECT_FALSE(f.contains("旧公告"));
    std::filesystem::remove(dir() / "strings" / "notice1.rtq");
    EXPECT_EQ(show().gbk(), "\n" + closing);
}

const std::string cut_line = "公告太长,只显示了前16KB\n"_gbk;
const std::string not_a_file_line = "公告文件不是普通文件,没有读取\n"_gbk;
constexpr std::size_t limit = std::size_t{16} * 1024;

TEST_F(Notice, AFileOfUpToSixteenKilobytesIsShownWholeAndALongerOneSaysItIsCut) {
    // Lines of text with markup all through, each 20 bytes with its LF.
    const std::string piece = "公告栏的一行 二行!"_gbk + "D\n";
    ASSERT_EQ(piece.size(), 20u);
    auto lines_of = [&](std::size_t n) {
        std::string body;
        for (std::size_t i = 0; i < n; ++i)
            body += piece;
        return body;
    };
    struct Case {
        const char* name;
        std::string file;
        std::string shown_body; // the file's part that the board shows
        bool cut;
    };
    const std::string full = heading16 + "\n" + lines_of((limit - 17) / 20) + "末尾";
    ASSERT_LE(full.size(), limit);
    const std::string exactly = full + std::string(limit - full.size(), 'x');
    const std::string one_long_line(1 << 20, 'x');
    const Case cases[] = {
        {"just under the limit", full, full, false},
        {"exactly the limit", exactly, exactly, false},
        {"one byte more: the last whole line", exactly + "y",
         heading16 + "\n" + lines_of((limit - 17) / 20), true},
        {"a megabyte of lines", heading16 + "\n" + lines_of(50'000),
         heading16 + "\n" + lines_of((limit - 17) / 20), true},
        {"one long line: the first 16 KiB", one_long_line, one_long_line.substr(0, limit), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file(c.file);
        Frame f = show();
        // What a file of just the shown part shows, and then the line.
        file(c.shown_body);
        Frame whole = show();
        std::string expected = whole.gbk();
        ASSERT_TRUE(expected.ends_with(closing));
        if (c.cut) expected.insert(expected.size() - closing.size() + 1, cut_line);
        EXPECT_EQ(f.gbk(), expected);
        if (c.cut) {
            EXPECT_EQ(f.attribute_of("公告太长"), grey);
        }
        EXPECT_EQ(f.attribute_of("按任意键返回首页"), white);
    }
}

// The notice reader asks the file system for no more than it shows, and
// tells apart what it was given.
class FakeNotice final : public SaveFiles {
  public:
    std::map<std::string, FileRead> files;
    std::vector<std::pair<std::string, std::size_t>> asked;

    std::unique_ptr<Folder> current() override { return nullptr; }
    std::unique_ptr<Folder> open_folder(const std::string&) override { return nullptr; }
    std::unique_ptr<Folder> root_of(std::string_view, std::size_t&) override { return nullptr; }
    unsigned new_file_mode() override { return 0; }
    FileRead read_file(const std::string& path, std::size_t most) override {
        asked.emplace_back(path, most);
        auto f = files.find(path);
        if (f == files.end()) return {FileRead::Outcome::missing, {}, false};
        return f->second;
    }
};

TEST_F(Notice, TheBoardSaysWhatItWasGiven) {
    using O = FileRead::Outcome;
    const std::string own = "./strings/notice1.rtq";
    const std::string installed = "/usr/share/games/yanqing/strings/notice1.rtq";
    struct Case {
        const char* name;
        std::map<std::string, FileRead> files;
        std::string shown;
        std::vector<std::string> asked;
    };
    const std::string text = heading16 + "\n" + "公告"_gbk;
    const std::string board = heading16 + "\n\n" + "公告\n"_gbk + "\n";
    const Case cases[] = {
        {"the game folder's notice",
         {{own, {O::read, text, false}}},
         board + closing.substr(1),
         {own}},
        {"cut by the reader",
         {{own, {O::read, text + "\n" + "半行"_gbk, true}}},
         board + cut_line + closing.substr(1),
         {own}},
        {"not a file: no second notice instead",
         {{own, {O::not_a_file, {}, false}}, {installed, {O::read, text, false}}},
         "\n\n" + not_a_file_line + closing.substr(1),
         {own}},
        {"missing: the installed notice",
         {{installed, {O::read, text, false}}},
         board + closing.substr(1),
         {own, installed}},
        {"unreadable: the installed notice",
         {{own, {O::failed, {}, false}}, {installed, {O::read, text, false}}},
         board + closing.substr(1),
         {own, installed}},
        {"the installed notice not a file",
         {{installed, {O::not_a_file, {}, false}}},
         "\n\n" + not_a_file_line + closing.substr(1),
         {own, installed}},
        {"neither", {}, "\n" + closing, {own, installed}},
    };
    set_second_notice(installed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNotice fake;
        fake.files = c.files;
        set_save_files(&fake);
        Frame f = show();
        set_save_files(&platform_save_files());
        EXPECT_EQ(f.gbk(), c.shown);
        ASSERT_EQ(fake.asked.size(), c.asked.size());
        for (std::size_t i = 0; i < c.asked.size(); ++i) {
            EXPECT_EQ(fake.asked[i].first, c.asked[i]);
            EXPECT_EQ(fake.asked[i].second, limit);
        }
    }
    set_second_notice("");
}

} // namespace
} // namespace yq::test

namespace yq::test {
namespace {

// The notice file that ships with the game, as the board draws it.
TEST_F(Notice, TheShippedNoticeReadsWell) {
    ASSERT_NO_FATAL_FAILURE(file_the_shipped_notice());

    std::string text = notice_in();
    ASSERT_GT(text.size(), 17u);
    // Eight glyphs and their LF make the heading a line of its own.
    EXPECT_EQ(text.find('\n'), 16u);
    std::string body = text.substr(17);
    for (char markup : {'L', 'D', 'E'})
        EXPECT_NE(body.find(markup), std::string::npos) << markup;
    // No glyph is torn by the markup: every pair stays within GB 2312.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) continue;
        ASSERT_LT(i + 1, text.size());
        EXPECT_GE(b, 0xA1) << "byte " << i;
        EXPECT_GE(static_cast<unsigned char>(text[i + 1]), 0xA1) << "byte " << i + 1;
        ++i;
    }

    Frame f = show();
    auto lines = f.lines();
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines[0], "砚青棠梨坊公告栏");
    EXPECT_EQ(f.attribute_of("砚青棠梨坊公告栏"), bright_blue);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "新·砚青棠梨坊");
    EXPECT_EQ(f.attribute_of("新"), bright_yellow);
    // What a new player needs: the chapter and its levels, how to play,
    // save and start anew, what is to come, and who wrote it.
    for (const char* said :
         {"第一章节:矩阵探秘(已开放)", "1.初探矩阵", "2.千万别手欠!", "3.我的密码!", "4.两面夹击",
          "5.天黑请闭眼", "机关", "按数字1进入本章", "按4到8", "ＷＡＳＤ", "Ctrl+C", "按数字0存档",
          "./file/userdata.txt", "输入读档码并回车", "x0an", "第二章节:敬请期待", "大逃亡",
          "祝你玩得开心!", "----砚青棠梨坊制作组"})
        EXPECT_TRUE(f.contains(said)) << said;
    EXPECT_EQ(lines[lines.size() - 2], "按任意键返回首页");
    EXPECT_FALSE(f.text().find("\uFFFD") != std::string::npos);
}

// The board the game ships fits the usual window, 80x24, whole: measured as
// the game measures every frame for its too-small notice (its widest line,
// a glyph two columns; its lines and the cursor's).
TEST_F(Notice, TheShippedNoticeFitsAnEightyByTwentyFourWindow) {
    ASSERT_NO_FATAL_FAILURE(file_the_shipped_notice());
    FrameMeasure m;
    m.feed(show().gbk());
    ScreenSize needs = m.needs();
    EXPECT_LE(needs.columns, 80);
    EXPECT_LE(needs.rows, 24);
    // Not so small that the text was lost on the way.
    EXPECT_GE(needs.columns, 60);
    EXPECT_GE(needs.rows, 16);
    std::printf("the shipped notice board needs %dx%d\n", needs.columns, needs.rows);
}

} // namespace
} // namespace yq::test
