// The command line: every form an option may take, every way to get one
// wrong, the language it all is said in, and --help as a new player reads it
// in an 80-column terminal.
#include "run/options.hpp"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace yq::test {
namespace {

// The program name goes in front as argv[0], so each case lists only what the player types, and
// the count handed to parse_options includes that name. The vector is taken by value, so the
// insertion leaves the caller's list, such as a row of a case table, as it was.
CommandLine parse(std::vector<const char*> args, Language l = Language::english) {
    args.insert(args.begin(), "yanqing");
    return parse_options(static_cast<int>(args.size()), args.data(), l);
}

// The code points of a UTF-8 text.
std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone tells the length: 0x41 is below 0x80 and stands alone, 0xE6 lies
        // from 0xE0 to 0xEF and begins three bytes. The text must be well-formed UTF-8, since a
        // continuation byte met here would be taken for a lead byte.
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte, 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E6 88 91 that is 6, and the loop below shifts in 8 and 0x11 to give
        // 0x6211.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        // The size check keeps a character cut off at the end of the text from being read past it.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Columns on a terminal: CJK characters and full-width punctuation take two,
// and so does the middle dot, as the Chinese console drew it.
std::size_t columns(std::string_view line) {
    std::size_t n = 0;
    // Counting goes by code point, not by byte: "按键" is six bytes but four columns, and "yanqing"
    // is seven of both. From 0x1100 up everything counts as two, so a symbol that some terminals
    // draw narrow is measured at its widest.
    for (char32_t c : code_points(line))
        n += (c >= 0x1100 || c == 0xB7) ? 2 : 1;
    return n;
}

bool has_cjk(std::string_view s) {
    // The limit is higher than the one in columns: a dash or an arrow below 0x2E80 may be counted
    // as wide there, yet it does not make a line Chinese here.
    for (char32_t c : code_points(s))
        if (c >= 0x2E80) return true;
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline, and a text that ends in one gives no extra empty line at the end.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Options, EachFormSetsItsOption) {
    EXPECT_EQ(parse({"--dir=/tmp/g"}).options.dir, "/tmp/g");
    EXPECT_EQ(parse({"--dir", "/tmp/g"}).options.dir, "/tmp/g");
    EXPECT_EQ(parse({"-C", "g"}).options.dir, "g");
    EXPECT_EQ(parse({"-C", "--continue"}).options.dir, "--continue"); // a folder may look odd
    EXPECT_TRUE(parse({"--continue"}).options.resume);
    EXPECT_FALSE(parse({}).options.resume);
    // Without the option the folder stays unset, which is different from being set to an empty
    // name.
    EXPECT_FALSE(parse({}).options.dir.has_value());
    EXPECT_TRUE(parse({"-h"}).options.help);
    EXPECT_TRUE(parse({"--version"}).options.version);
    EXPECT_EQ(parse({"--keyboard=legacy"}).options.keys, Options::Keys::legacy);
    EXPECT_EQ(parse({"--keyboard", "kitty"}).options.keys, Options::Keys::kitty);
    // The spelling without the hyphen is accepted too, though the refusal below names only utf-8.
    EXPECT_EQ(parse({"--encoding=utf8"}).options.encoding, Options::Encoding::utf8);
    EXPECT_EQ(parse({"--encoding=gbk"}).options.encoding, Options::Encoding::gbk);
    // 0.5 has an exact binary form, so comparing for equality holds.
    EXPECT_EQ(parse({"--speed=0.5", "--replay=p"}).options.plays.speed, 0.5);
    // The last of two wins.
    EXPECT_EQ(parse({"--dir=a", "-C", "b"}).options.dir, "b");
    // Here -C takes just the one argument after it, so the option that follows is still read as an
    // option.
    CommandLine all = parse({"--continue", "-C", "g", "--encoding=gbk"});
    // An empty error is how the parser says that it accepted the whole line.
    EXPECT_EQ(all.error, "");
    EXPECT_TRUE(all.options.resume);
    EXPECT_EQ(all.options.dir, "g");
}

// Each refusal says what is wrong, in the player's language only, and ends
// with where help is.
TEST(Options, WhatIsRefusedSaysWhyInThePlayersLanguage) {
    // The two texts are only the middle of the message. The "yanqing: " in front and the pointer
    // to --help behind are the same for all rows and are added where the rows are checked.
    struct Case {
        std::vector<const char*> args;
        const char* english;
        const char* chinese;
    };
    // The rows pair forms that must fail alike: a value missing at the end of the line, empty
    // after "=", or empty as an argument of its own. 1e-30 is a well-formed number, refused
    // because it lies below 0.01 without being 0.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'", "没有 '--bogus' 这个选项"},
        {{"--continuex"}, "unknown option '--continuex'", "没有 '--continuex' 这个选项"},
        {{"-Cdir"}, "unknown option '-Cdir'", "没有 '-Cdir' 这个选项"},
        {{"x0an"},
         "'x0an' is not an option; type the save code at the login",
         "'x0an' 不是选项;读档码请在登录画面输入"},
        {{"--dir"}, "--dir needs a value", "--dir 需要一个值"},
        {{"--dir="}, "--dir needs a value", "--dir 需要一个值"},
        {{"-C"}, "-C needs a value", "-C 需要一个值"},
        {{"-C", ""}, "-C needs a value", "-C 需要一个值"},
        {{"--record="}, "--record needs a value", "--record 需要一个值"},
        {{"--keyboard"}, "--keyboard needs a value", "--keyboard 需要一个值"},
        {{"--encoding="}, "--encoding needs a value", "--encoding 需要一个值"},
        {{"--keyboard=fast"},
         "--keyboard takes auto, kitty or legacy, not 'fast'",
         "--keyboard 的值只能是 auto、kitty 或 legacy,不能是 'fast'"},
        {{"--encoding", "latin1"},
         "--encoding takes auto, utf-8 or gbk, not 'latin1'",
         "--encoding 的值只能是 auto、utf-8 或 gbk,不能是 'latin1'"},
        {{"--speed=fast"},
         "--speed takes 0, or a number from 0.01 to 1000 (1 the recorded pace, 0 no waits), "
         "not 'fast'",
         "--speed 的值只能是 0 或 0.01 到 1000 之间的数(1 为原速,0 不等待),不能是 'fast'"},
        {{"--speed=1e-30"},
         "--speed takes 0, or a number from 0.01 to 1000 (1 the recorded pace, 0 no waits), "
         "not '1e-30'",
         "--speed 的值只能是 0 或 0.01 到 1000 之间的数(1 为原速,0 不等待),不能是 '1e-30'"},
        {{"--continue=yes"}, "--continue takes no value", "--continue 不带值"},
        {{"--help=me"}, "--help takes no value", "--help 不带值"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        // The whole message is compared, not searched for a part, so a word of the other language
        // or a second complaint would fail the row.
        EXPECT_EQ(parse(c.args).error,
                  std::string("yanqing: ") + c.english + " (try yanqing --help)");
        std::string chinese = parse(c.args, Language::chinese).error;
        EXPECT_EQ(chinese, std::string("yanqing: ") + c.chinese + "(帮助:yanqing --help)");
    }
}

TEST(Options, PlayOptionsThatDoNotGoTogetherSayWhy) {
    struct Case {
        std::vector<const char*> args;
        const char* english; // empty: they go together
        const char* chinese;
    };
    // Each pair is refused whatever the values are, and the last two rows show the combinations
    // that must pass: --cast beside either of its partners, and --speed=0 as a proper speed beside
    // --replay.
    const Case cases[] = {
        {{"--record=a", "--replay=b"},
         "--record and --replay do not go together",
         "--record 和 --replay 不能同时使用"},
        {{"--speed=2"}, "--speed goes only with --replay", "--speed 只能与 --replay 一起使用"},
        {{"--speed=2", "--record=a"},
         "--speed goes only with --replay",
         "--speed 只能与 --replay 一起使用"},
        {{"--cast=c"},
         "--cast goes only with --record or --replay",
         "--cast 只能与 --record 或 --replay 一起使用"},
        {{"--cast=c", "--record=a"}, "", ""},
        {{"--cast=c", "--replay=b", "--speed=0"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Only the play options are taken from the parse. Whether they go together is judged by
        // check_play_options, which is told the language itself, so one parse serves both checks
        // below.
        PlayOptions plays = parse(c.args).options.plays;
        auto expected = [](const char* what, Language l) {
            // No complaint means an empty string, without the program's name or the pointer to
            // --help around it.
            if (*what == '\0') return std::string();
            return l == Language::english
                       ? std::string("yanqing: ") + what + " (try yanqing --help)"
                       : std::string("yanqing: ") + what + "(帮助:yanqing --help)";
        };
        EXPECT_EQ(check_play_options(plays, Language::english),
                  expected(c.english, Language::english));
        EXPECT_EQ(check_play_options(plays, Language::chinese),
                  expected(c.chinese, Language::chinese));
    }
}

TEST(Options, TheFirstLocaleVariableSetDecidesTheLanguage) {
    constexpr Language zh = Language::chinese, en = Language::english;
    // An empty string stands for a variable that is not set.
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        bool system_chinese;
        Language language;
    };
    // The order is LC_ALL, LC_MESSAGES, LANG, then the system. With LC_MESSAGES at en_GB.UTF-8 and
    // LANG at zh_CN.UTF-8 the first one set is English, so the answer is English and LANG does not
    // count. The encoding after the dot and the region make no difference to Chinese.
    const Case cases[] = {
        {"", "", "", false, en},
        {"", "", "", true, zh}, // Windows with a Chinese display language
        {"", "", "zh_CN.UTF-8", false, zh},
        {"", "", "zh_TW.Big5", false, zh},
        {"", "", "zh_CN.GBK", false, zh},
        {"", "", "zh", false, zh},
        {"", "", "en_US.UTF-8", false, en},
        {"", "", "C.UTF-8", true, en}, // a variable set speaks before the system
        {"", "", "C", false, en},
        {"", "zh_CN.UTF-8", "en_US.UTF-8", false, zh},
        {"", "en_GB.UTF-8", "zh_CN.UTF-8", false, en},
        {"C.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", false, en},
        {"zh_CN.UTF-8", "C", "C", false, zh},
        {"POSIX", "", "zh_CN.UTF-8", false, en},
        {"de_DE.UTF-8", "", "", true, en},
        {"ja_JP.UTF-8", "", "", false, en}, // CJK, but not Chinese
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all) + "|" + c.lc_messages + "|" + c.lang);
        EXPECT_EQ(language_from(c.lc_all, c.lc_messages, c.lang, c.system_chinese), c.language);
    }
}

// The folders --help may name, as on a player's machine.
std::vector<FolderShown> folders() {
    // The three states are a folder in use, one not made yet with a notice installed elsewhere,
    // and none at all with the reason instead of a path. The tests below pick the first two by
    // index, so keep the order.
    return {
        {"/home/player/games/yanqing-0.4.0", "", false, ""},
        {"/home/player/.local/share/yanqing", "", true,
         "/usr/share/games/yanqing/strings/notice1.rtq"},
        {"", "the game folder '/tmp/nowhere' does not exist", false, ""},
    };
}

TEST(Help, EveryLineFitsAnEightyColumnTerminal) {
    for (Language l : {Language::chinese, Language::english})
        for (const FolderShown& f : folders()) {
            std::string text = usage(l, f);
            // This has to stop the test, because back() on an empty string is undefined.
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n');
            int number = 0;
            for (const std::string& line : lines_of(text)) {
                ++number;
                EXPECT_LE(columns(line), 80u) << "line " << number << ": " << line;
                // A tab's width depends on where it stands, and columns counts it as one, so the
                // limit above means something only without tabs.
                EXPECT_EQ(line.find('\t'), std::string::npos) << line;
                // Empty lines are let through first, as they have no last character to look at.
                EXPECT_TRUE(line.empty() || line.back() != ' ') << "line " << number;
            }
        }
}

TEST(Help, SaysHowToBeginAndEndBeforeAnythingElse) {
    struct Case {
        Language language;
        std::vector<std::string> said; // in this order, near the top
    };
    const Case cases[] = {
        {Language::english, {"To begin", "x0an", "new game", "Ctrl+C", "Usage:"}},
        {Language::chinese, {"开始", "新游戏", "x0an", "退出", "Ctrl+C", "用法:"}},
    };
    for (const auto& c : cases) {
        std::string text = usage(c.language, folders()[0]);
        std::size_t at = 0;
        for (const std::string& words : c.said) {
            // Each search starts behind the words found before, so the list checks the order as
            // well as the presence: "x0an" counts only after "To begin".
            std::size_t found = text.find(words, at);
            // Going on after a miss would add to npos and wrap round to a position near the start,
            // making the next search meaningless.
            ASSERT_NE(found, std::string::npos) << words << " after byte " << at;
            at = found + words.size();
        }
    }
}

TEST(Help, IsWrittenInOneLanguage) {
    std::string english = usage(Language::english, folders()[1]);
    std::vector<std::string> lines = lines_of(english);
    // The game's own name is Chinese in every language; nothing else is.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_FALSE(has_cjk(lines[i])) << "line " << i + 1 << ": " << lines[i];
    // Option names and paths keep their Latin letters in the Chinese help, so the check cannot
    // forbid those letters and looks for a few telling English words instead. The search minds
    // case, and "the " has its space so that it matches only at a word's end.
    std::string chinese = usage(Language::chinese, folders()[1]);
    for (const char* word : {"Usage", "Options", "Keys", "the ", "when", "Now"})
        EXPECT_EQ(chinese.find(word), std::string::npos) << word;
    EXPECT_NE(chinese.find("按键"), std::string::npos);
}

TEST(Help, NamesEveryOptionKeyAndTheFolderInUse) {
    for (Language l : {Language::chinese, Language::english}) {
        for (const FolderShown& f : folders()) {
            std::string text = usage(l, f);
            // The entry that ends in a newline must also end its line, so the long and short forms
            // of the folder option stand there with nothing after them.
            for (const char* word : {"--keyboard=auto|kitty|legacy",
                                     "--encoding=auto|utf-8|gbk",
                                     "--dir=DIR",
                                     "--dir=DIR, -C DIR\n",
                                     "--continue",
                                     "--record=FILE",
                                     "--replay=FILE",
                                     "--speed=N",
                                     "--cast=FILE",
                                     "--help, -h",
                                     "--version",
                                     "W A S D",
                                     "Ctrl+E",
                                     "Ctrl+Z",
                                     "4 - 8, B",
                                     "enable_kitty_keyboard",
                                     "tmux",
                                     "[-C DIR|--dir=DIR]",
                                     "[-h|--help]",
                                     "[--speed=N]"})
                EXPECT_NE(text.find(word), std::string::npos) << word;
            // When there is no path, the help shows the reason in its place.
            std::string named = f.path.empty() ? f.error : f.path;
            // The folder begins a line of its own, indented by two spaces. Its end is left open,
            // because a note may follow the path, while the notice below must fill its line.
            EXPECT_NE(text.find("\n  " + named), std::string::npos) << named;
            if (!f.installed_notice.empty()) {
                EXPECT_NE(text.find("\n  " + f.installed_notice + "\n"), std::string::npos);
            }
        }
        // A folder not made yet says so.
        std::string text = usage(l, folders()[1]);
        // "yanqing" is the last part of this folder's path, so the note must follow the path
        // directly and close the line.
        EXPECT_NE(text.find(l == Language::english ? "yanqing (made on first use)\n"
                                                   : "yanqing(第一次使用时创建)\n"),
                  std::string::npos);
    }
}

} // namespace
} // namespace yq::test
