// The scratch copy of the game folder a replay plays in: just the game's
// files, never a link, and gone at its end with the player back home.
#include "run/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <set>

#include "support/files.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using Scratch = GameTest;

// Every name below the folder, as relative paths.
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(e.path(), folder).generic_string());
    return names;
}

TEST_F(Scratch, AReplayPlaysInACopyOfJustTheGamesFilesAndComesBack) {
    spit(dir() / "strings" / "notice1.rtq", "the notice\n");
    spit(dir() / "file" / "userdata.txt", "7fkn");
    spit(dir() / "file" / "notes.txt", "the player's own");
    spit(dir() / "strings" / "big.bin", std::string(1 << 16, 'x'));
#ifndef _WIN32
    fs::create_symlink(dir() / "strings", dir() / "strings" / "docs");
#endif
    fs::path copy;
    {
        ScratchFolder scratch(platform_save_files());
        ASSERT_TRUE(scratch.ok());
        copy = fs::current_path();
        EXPECT_NE(copy, dir());
        EXPECT_EQ(tree(copy), (std::set<std::string>{".in-use", "strings", "strings/notice1.rtq",
                                                     "file", "file/userdata.txt"}));
        EXPECT_EQ(slurp(copy / "strings" / "notice1.rtq"), "the notice\n");
        EXPECT_EQ(slurp(copy / "file" / "userdata.txt"), "7fkn");
        spit(copy / "file" / "userdata.txt", "xaan"); // the replay's save
    }
    EXPECT_EQ(fs::current_path(), dir());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(slurp(dir() / "file" / "userdata.txt"), "7fkn") << "the player's save untouched";
}

TEST_F(Scratch, AGameFolderWithoutANoticeGivesACopyWithoutOne) {
    // The replay then reads the installed notice, as the live game did.
    spit(dir() / "file" / "userdata.txt", "7fkn");
    ScratchFolder scratch(platform_save_files());
    ASSERT_TRUE(scratch.ok());
    EXPECT_EQ(tree(fs::current_path()),
              (std::set<std::string>{".in-use", "strings", "file", "file/userdata.txt"}));
}

} // namespace
} // namespace yq::test
