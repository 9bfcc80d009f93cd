// The start every platform's main shares, as a player's --help shows it.
#include "run/start.hpp"

#include <gtest/gtest.h>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/files.hpp"
#include "support/support.hpp"
#include "support/variable.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

// A run of the game in the test's folder, on a scripted console that types
// `typed` at the login and ends at the first key wait after it.
class Start : public GameTest {
  protected:
    static constexpr int script_ended = -1;
    struct Run {
        int status;
        std::string told; // what the player's terminal was told besides
    };
    // Whatever the tester's own locale, the game speaks English here.
    Variable lc_all{"LC_ALL", "C.UTF-8"};

    Run run(std::vector<const char*> args, const std::string& typed = "", bool on_terminal = true,
            bool hint = true) {
        Run r{0, {}};
        Platform platform;
        platform.tell = [&](std::FILE*, const std::string& text, const Options&) {
            r.told += text;
        };
        platform.surroundings = [&](const std::optional<std::string>& given) {
            // --dir as given, else this test's folder.
            return Surroundings{given ? *given : dir().string(), dir(), std::nullopt, std::nullopt};
        };
        platform.save_files = &platform_save_files();
        platform.console = [&](const Options&) {
            auto console = std::make_unique<ScriptBackend>();
            console->type(typed).hold("");
            return console;
        };
        platform.shown = [&](Backend&) { return PlaySession::Shown{on_terminal, 80, 25}; };
        if (!hint) platform.hint_after_refusal = false; // the page's own end box
        args.insert(args.begin(), "yanqing");
        try {
            r.status =
                start(static_cast<int>(args.size()), const_cast<char**>(args.data()), platform);
        } catch (const ScriptEnd&) {
            r.status = script_ended; // still playing: the game waits for a key
        }
        return r;
    }
};

TEST_F(Start, HelpNamesThePlayersOwnFolderWithoutAWarning) {
    Run r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    const std::string& help = r.told;
    EXPECT_NE(help.find(dir().string()), std::string::npos) << help;
    EXPECT_EQ(help.find("another user's"), std::string::npos) << help;
    EXPECT_EQ(help.find("别的用户的文件夹"), std::string::npos) << help;
}

TEST_F(Start, HelpSaysWhyAGameFolderCannotBeUsed) {
    const std::string missing = (dir() / "none").string();
    const std::string dir_option = "--dir=" + missing;
    Run r = run({"--help", dir_option.c_str()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.told.find("Now:\n  the game folder '" + missing + "' does not exist\n"),
              std::string::npos)
        << r.told;
}

TEST_F(Start, NoTemporaryFolderMeansNoCleanUpOfReplays) {
#ifndef _WIN32
    Variable tmpdir("TMPDIR", (dir() / "none").string());
    Run r = run({}, "hello");
    EXPECT_EQ(r.status, 1) << "the game plays without one";
#endif
}

TEST_F(Start, HelpWarnsOfAGameFolderOfAnotherUser) {
#ifdef _WIN32
    GTEST_SKIP() << "folders of another user are made by root";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder away";
    constexpr uid_t nobody = 65534;
    ASSERT_EQ(::chown(dir().c_str(), nobody, nobody), 0);
    Run r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.told.find(dir().string() + " (another user's: saves here fail)\n"),
              std::string::npos)
        << r.told;
#endif
}

TEST_F(Start, ARefusedCodeOnATerminalEndsWithHowToBegin) {
    const std::string hint = "For a new game, run it again and type x0an at the login";
    struct Case {
        const char* name;
        bool on_terminal, page_has_its_own;
        bool hinted;
    };
    const Case cases[] = {
        {"a terminal", true, false, true},
        {"a transcript", false, false, false},
        {"a web page", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run r = run({}, "hello", c.on_terminal, !c.page_has_its_own);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.told.find(hint) != std::string::npos, c.hinted) << r.told;
    }
    Run welcomed = run({}, "x0an");
    EXPECT_EQ(welcomed.told.find(hint), std::string::npos) << welcomed.told;
}

TEST_F(Start, TheGameClearsWhatKilledReplaysLeftInTheTemporaryFolder) {
    // Named as a replay names its scratch copy, under this test's own
    // number so that no running replay's can be met.
    const fs::path temp = fs::temp_directory_path();
    const fs::path killed = temp / "yanqing-replay-1000000000000000001";
    const fs::path starting = temp / "yanqing-replay-1000000000000000002";
    spit(killed / "file" / "userdata.txt", "x0an");
    spit(starting / "file" / "userdata.txt", "x0an");
    make_old(killed, std::chrono::seconds(120));
    run({}, "x0an");
    EXPECT_FALSE(fs::exists(killed));
    // A replay just starting has no lock yet, and is left to it.
    EXPECT_TRUE(fs::exists(starting));
    fs::remove_all(starting);
}

using PlayFiles = GameTest;

TEST_F(PlayFiles, APlayThatCannotBeReadIsRefusedWithItsStatus) {
    spit(dir() / "broken.play", "yanqing-play 1\ngame 0\nkeyboard sideways\n");
    struct Case {
        const char* name;
        std::string path;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"no such file", (dir() / "none.play").string(), no_input_status, "cannot read"},
        {"not a play", (dir() / "broken.play").string(), data_error_status,
         "broken.play:3: unknown keyboard mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaySession session(Language::english);
        PlayOptions options;
        options.replay = c.path;
        EXPECT_FALSE(session.open(options, false));
        EXPECT_EQ(session.status, c.status);
        EXPECT_NE(session.message.find(c.says), std::string::npos) << session.message;
    }
}

} // namespace
} // namespace yq::test
