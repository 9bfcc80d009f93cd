// The save code, the login screen and the save file.
#include "state/save.hpp"

#include <sys/stat.h>

#include "support.hpp"

namespace yq::test {
namespace {

using Save = GameTest;

TEST_F(Save, EveryCodeWrittenLoadsBackTheSameState) {
    for (int coins = 0; coins <= 250; coins += 10)
        for (int progress = 0; progress <= 5; ++progress)
            for (int achievement = 0; achievement <= 1; ++achievement) {
                std::string code = out(coins, progress, achievement, 0);
                ASSERT_EQ(code.size(), 4u);
                EXPECT_EQ(code[3], 'n');
                Loaded l = decode(code);
                EXPECT_EQ(l.error, 0) << code;
                EXPECT_EQ(l.coin, coins) << code;
                EXPECT_EQ(in_coin(code), coins) << code;
                EXPECT_EQ(l.progress, progress) << code;
                EXPECT_EQ(l.achievement, achievement) << code;
            }
}

TEST_F(Save, CodeLettersAreFixed) {
    EXPECT_EQ(out(0, 4, 0, 0).substr(1), "pan");
    EXPECT_EQ(out(0, 5, 1, 1).substr(1), "fkm");
    EXPECT_EQ(out(0, 0, 0, 0).substr(1), "0an");
    // A coin count outside 0 to 250 leaves the coin symbol out.
    EXPECT_EQ(out(260, 1, 0, 0), "aan");
}

TEST_F(Save, PositionOneAndTwoDecideLoadOrError) {
    struct Case {
        std::string code;
        int error, progress, achievement;
    };
    const Case cases[] = {
        {"x0an", 0, 0, 0},
        {"x`an", 0, 0, 0},
        {"xaan", 0, 1, 0},
        {"xbkn", 0, 2, 1},
        {"xcan", 0, 3, 0},
        {"xdan", 0, 4, 0},
        {"xpan", 0, 4, 0},
        {"xfkn", 0, 5, 1},
        {"xfa", 0, 5, 0},
        {"xfk123456", 0, 5, 1},
        {"xean", 1, 0, 0},
        {"xAan", 1, 0, 0},
        {"x1an", 1, 0, 0},
        {"x9an", 1, 0, 0},
        {"xgan", 1, 0, 0},
        {"x", 1, 0, 0},
        {"", 1, 0, 0},
        {"x\xC7\xBD", 1, 0, 0},
        {"x9Kn", 1, 0, 0}, // wrong at both: position 1
                           // is decided first
        {"xa", 2, 0, 0},
        {"xaKn", 2, 0, 0},
        {"xabn", 2, 0, 0},
        {"x0A", 2, 0, 0},
    };
    for (const auto& c : cases) {
        Loaded l = decode(c.code);
        EXPECT_EQ(l.error, c.error) << c.code;
        if (c.error == 0) {
            EXPECT_EQ(l.progress, c.progress) << c.code;
            EXPECT_EQ(l.achievement, c.achievement) << c.code;
        }
    }
}

TEST_F(Save, ForeignCoinSymbolLoadsAsNoCoins) {
    EXPECT_EQ(in_coin("#0an"), 0);
    EXPECT_EQ(in_coin(""), 0);
    EXPECT_EQ(decode("#fan").error, 0);
}

TEST_F(Save, LoginShowsItsLinesThenLoadsAndClears) {
    con.type(out(120, 3, 1, 0));
    read(&con);
    EXPECT_EQ(coin, 120);
    EXPECT_EQ(cs[1], 3);
    EXPECT_EQ(ac[0], 1);
    EXPECT_EQ(c[1], 2); // the settings keep their start values
    EXPECT_EQ(con.clears(), 1);
    ASSERT_EQ(con.frames().size(), 0u);
}

TEST_F(Save, RefusedCodeShowsItsErrorWaitsAndExitsWithItsNumber) {
    struct Case {
        std::string line;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"x9an", 1, "读入存档码错误,代码:0x01"},
        {"xaKn", 2, "读入存档码错误,代码:0x02"},
        {"x", 1, "读入存档码错误,代码:0x01"},
    };
    for (const auto& c : cases) {
        ScriptBackend fresh;
        set_console(&fresh);
        game_input().reset();
        fresh.type(c.line);
        int status = -1;
        try {
            read(&fresh);
        } catch (const GameExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, c.status) << c.line;
        const Frame& s = fresh.screen();
        EXPECT_EQ(s.attribute_of("离线登录"), grey);
        EXPECT_EQ(s.attribute_of("请输入读档码(./file/userdata.txt)"), bright_green);
        EXPECT_EQ(s.attribute_of(c.message), bright_red) << c.line;
        EXPECT_EQ(fresh.clears(), 0); // the message stays on the screen
        EXPECT_EQ(fresh.now_us(), 1'000'000);
        EXPECT_EQ(fresh.attribute(), white);
        EXPECT_FALSE(save_file().has_value());
    }
}

TEST_F(Save, EndOfInputBeforeAnyTokenIsErrorOne) {
    int status = -1;
    try {
        read(&con);
    } catch (const GameExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 1);
}

TEST_F(Save, TokenSkipsBlanksAndLeavesTheRestOfTheLine) {
    con.type("");
    con.type("   \t");
    con.type("  xbkn  rest of line");
    read(&con);
    EXPECT_EQ(cs[1], 2);
    EXPECT_EQ(ac[0], 1);
    EXPECT_EQ(game_input().pending(), "  rest of line\n");
}

TEST_F(Save, TokenAtEndOfInputWithoutLineEnd) {
    // No line end at all: the token runs to the end of the input.
    LineInput in;
    struct OneShot : Backend {
        bool given = false;
        void write(std::string_view) override {}
        void set_attribute(int) override {}
        void clear() override {}
        void flush() override {}
        void pause() override {}
        bool key_down(int) override { return false; }
        std::int64_t now_us() override { return 0; }
        void sleep_until(std::int64_t) override {}
        std::optional<std::string> read_line() override {
            if (given) return std::nullopt;
            given = true;
            return std::string("  xfa");
        }
        void discard_typeahead() override {}
    } source;
    EXPECT_EQ(in.read_token(source).value_or("?"), "xfa");
    EXPECT_FALSE(in.read_token(source).has_value());
}

TEST_F(Save, SaveFileHoldsTheLastCodeOnly) {
    EXPECT_TRUE(output("xaan"));
    EXPECT_TRUE(output("7fkn"));
    EXPECT_EQ(save_file().value_or(""), "7fkn");
    // Nothing but the file itself is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir() / "file"))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(Save, MissingSaveFolderIsCreated) {
    std::filesystem::remove_all(dir() / "file");
    EXPECT_TRUE(output("xaan"));
    EXPECT_EQ(save_file().value_or(""), "xaan");
}

TEST_F(Save, ReadOnlySaveFileStaysAsItIs) {
    // By its mode bits, so that it holds for root as well.
    auto file = dir() / "file" / "userdata.txt";
    std::ofstream(file) << "7fkn";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(save_file().value_or(""), "7fkn");
    // Made writable again, it takes the next save.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_TRUE(output("xaan"));
    EXPECT_EQ(save_file().value_or(""), "xaan");
}

TEST_F(Save, SaveFolderThatIsAFileFailsAndSaysSo) {
    // Permission bits do not stop root: a plain file where the folder
    // should be stops everyone.
    std::filesystem::remove_all(dir() / "file");
    std::ofstream(dir() / "file") << "not a folder";
    EXPECT_FALSE(output("xaan"));
}

} // namespace
} // namespace yq::test
