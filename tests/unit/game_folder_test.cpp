// Which folder the game plays in: --dir, the current folder when it holds
// a notice, else the player's own (XDG_DATA_HOME, then HOME), and what each
// refusal says.
#include "state/game_folder.hpp"

#include <gtest/gtest.h>

#include "console/backend.hpp"
#include "support/files.hpp"
#include "support/support.hpp"
#include "support/variable.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using GameFolderRule = GameTest;

// Each row fills in lower-ranked sources too, so a pass shows the order and not just that one
// source works. In the first row the current folder holds a notice and both data and home are set,
// yet --dir wins.
TEST_F(GameFolderRule, TheFirstThatAppliesIsTheGameFolder) {
    const fs::path with_notice = dir() / "with-notice";
    const fs::path bare = dir() / "bare";
    const fs::path notice_folder = dir() / "notice-is-a-folder";
    spit(with_notice / notice_file, "notice");
    fs::create_directories(bare);
    // The notice's own name is made a folder here, so a check for mere existence would wrongly
    // choose this one. Its row expects the player's own folder instead.
    fs::create_directories(notice_folder / notice_file);
    spit(dir() / "a-file", "");
    // This test does not create data or home: the player's own folder may be picked before it
    // exists, while a --dir that does not exist is refused.
    const std::string data = (dir() / "data").string();
    const std::string home = (dir() / "home").string();

    using Source = GameFolder::Source;
    struct Case {
        const char* name;
        // In order: --dir, the current folder, XDG_DATA_HOME, HOME; {} means not given.
        Surroundings around;
        Source source;
        fs::path path; // empty: refused
        int status;
        // A piece of the message, looked for only in rows with an empty path.
        const char* why; // in English
    };
    // A bad --dir is refused outright, with no fall back to the notice or to data. A relative
    // variable counts as unset: "data" leads on to home/.local/share/yanqing, and with "home"
    // relative as well nothing is left, so the status is cant_create_status.
    const Case cases[] = {
        {"--dir names a folder",
         {bare.string(), with_notice, data, home},
         Source::given,
         bare,
         0,
         ""},
        {"--dir names nothing",
         {(dir() / "none").string(), with_notice, data, home},
         Source::given,
         {},
         usage_status,
         "does not exist"},
        {"--dir names a file",
         {(dir() / "a-file").string(), with_notice, data, home},
         Source::given,
         {},
         usage_status,
         "is not a folder"},
        {"the current folder holds a notice",
         {{}, with_notice, data, home},
         Source::current,
         with_notice,
         0,
         ""},
        {"a folder where the notice would be",
         {{}, notice_folder, data, home},
         Source::own,
         fs::path(data) / "yanqing",
         0,
         ""},
        {"XDG_DATA_HOME", {{}, bare, data, home}, Source::own, fs::path(data) / "yanqing", 0, ""},
        {"a relative XDG_DATA_HOME is passed over",
         {{}, bare, "data", home},
         Source::own,
         fs::path(home) / ".local" / "share" / "yanqing",
         0,
         ""},
        {"HOME",
         {{}, bare, {}, home},
         Source::own,
         fs::path(home) / ".local" / "share" / "yanqing",
         0,
         ""},
        {"neither",
         {{}, bare, {}, "home"},
         Source::own,
         {},
         cant_create_status,
         "neither XDG_DATA_HOME nor HOME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder f = pick_game_folder(c.around);
        // Checked for refusals too: a refused --dir still reports Source::given.
        EXPECT_EQ(f.source, c.source);
        EXPECT_EQ(f.status, c.status);
        if (c.path.empty()) {
            EXPECT_NE(f.error.english.find(c.why), std::string::npos) << f.error.english;
            EXPECT_FALSE(f.error.chinese.empty());
        } else {
            EXPECT_TRUE(f.error.empty()) << f.error.english;
            EXPECT_EQ(f.path, c.path);
        }
    }
}

TEST_F(GameFolderRule, TheProcessesSurroundingsAreItsFolderAndVariables) {
    const std::string data = (dir() / "data").string();
    const std::string home = (dir() / "home").string();
    const std::string fallback = (dir() / "local").string();
    {
        Variable xdg("XDG_DATA_HOME", data), h("HOME", home);
        Surroundings s = surroundings_of_this_process(std::string("elsewhere"));
        // Handed on as it came, though relative; whether the folder exists is for pick_game_folder
        // to find out.
        EXPECT_EQ(s.dir, "elsewhere");
        EXPECT_EQ(s.current, fs::current_path());
        EXPECT_EQ(s.xdg_data_home, data);
        EXPECT_EQ(s.home, home);
    }
    {
        // Without XDG_DATA_HOME, the platform's own variable stands in.
        Variable xdg("XDG_DATA_HOME", ""), h("HOME", home), l("YANQING_TEST_LOCAL", fallback);
        Surroundings s = surroundings_of_this_process(std::nullopt, "YANQING_TEST_LOCAL");
        EXPECT_EQ(s.dir, std::nullopt);
        EXPECT_EQ(s.xdg_data_home, fallback);
        EXPECT_EQ(s.home, home);
        // With no second name nothing stands in. The value is then absent, which sends
        // pick_game_folder on to HOME.
        EXPECT_EQ(surroundings_of_this_process(std::nullopt).xdg_data_home, std::nullopt);
    }
}

TEST_F(GameFolderRule, ThePlayersOwnFolderIsMadeOnFirstUseAndEntered) {
    GameFolder own = pick_game_folder({{}, dir(), (dir() / "data").string(), {}});
    // Entering changes the current folder of the whole process, which the next check reads.
    ASSERT_TRUE(enter_game_folder(own));
    EXPECT_EQ(fs::current_path(), dir() / "data" / "yanqing");
    EXPECT_TRUE(fs::is_directory(dir() / "data" / "yanqing" / "file"));
#ifndef _WIN32
    // The parent made on the way, data, is closed to everyone but its owner as well. The mask
    // keeps just the read, write and execute bits, so a set-group bit taken from the folder above
    // would not matter.
    EXPECT_EQ(fs::status(dir() / "data").permissions() & fs::perms::all, fs::perms::owner_all);
#endif

    // A file where the folder should be is said, with the way out.
    spit(dir() / "blocked", "");
    // The folder wanted is blocked/yanqing, which cannot be made beneath a plain file. The failed
    // entry leaves its status and message in the same GameFolder.
    GameFolder blocked = pick_game_folder({{}, dir(), (dir() / "blocked").string(), {}});
    EXPECT_FALSE(enter_game_folder(blocked));
    EXPECT_EQ(blocked.status, cant_create_status);
    EXPECT_NE(blocked.error.english.find("--dir=DIR"), std::string::npos) << blocked.error.english;
}

} // namespace
} // namespace yq::test
