// The save file on Windows: links are reparse points (symbolic links and
// junctions), followed only when the player owns them; a file, folder or
// link of another owner is no way for a save. What Wine cannot make (a
// link, another owner) is skipped, saying so.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include "state/save.hpp"
#include "state/save_file.hpp"
#include "support/files.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using WindowsSave = GameTest;

// A symbolic link to a file, as a player without privileges may make one
// (Windows 10's developer mode), or nothing when the system will not (Wine
// 8 says it made one and has not).
bool link_file(const fs::path& link, const fs::path& to) {
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(link.c_str(), to.c_str(), flags)) return false;
    DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Gives the name itself (a link is not followed) to the Guests group.
bool give_to_guests(const fs::path& p) {
    HANDLE h =
        CreateFileW(p.c_str(), WRITE_OWNER | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    PSID guests = nullptr;
    bool given = ConvertStringSidToSidW(L"S-1-5-32-546", &guests) &&
                 SetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, guests, nullptr,
                                 nullptr, nullptr) == ERROR_SUCCESS;
    if (guests) LocalFree(guests);
    // Given only if the owner now reads back as theirs.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (given && GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                 nullptr, nullptr, &sd) == ERROR_SUCCESS) {
        given = IsWellKnownSid(owner, WinBuiltinGuestsSid);
        LocalFree(sd);
    }
    CloseHandle(h);
    return given;
}

TEST_F(WindowsSave, APlayersOwnLinkTakesTheSaveWhereItPoints) {
    fs::create_directory(dir() / "saves");
    spit(dir() / "saves" / "real.txt", "7fkn");
    if (!link_file(dir() / "file" / "userdata.txt", dir() / "saves" / "real.txt"))
        GTEST_SKIP() << "this system makes no symbolic link";
    EXPECT_TRUE(output("xaan"));
    EXPECT_EQ(slurp(dir() / "saves" / "real.txt"), "xaan");
    EXPECT_TRUE(fs::is_symlink(dir() / "file" / "userdata.txt"));
}

TEST_F(WindowsSave, ALinkOfAnotherOwnerIsAFailedSave) {
    fs::create_directory(dir() / "saves");
    spit(dir() / "saves" / "real.txt", "7fkn");
    if (!link_file(dir() / "file" / "userdata.txt", dir() / "saves" / "real.txt"))
        GTEST_SKIP() << "this system makes no symbolic link";
    if (!give_to_guests(dir() / "file" / "userdata.txt"))
        GTEST_SKIP() << "this system gives no file to another owner";
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(slurp(dir() / "saves" / "real.txt"), "7fkn");
}

TEST_F(WindowsSave, AFolderOrFileOfAnotherOwnerIsAFailedSave) {
    spit(dir() / "file" / "userdata.txt", "7fkn");
    if (!give_to_guests(dir() / "file" / "userdata.txt"))
        GTEST_SKIP() << "this system gives no file to another owner";
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(slurp(dir() / "file" / "userdata.txt"), "7fkn");
    fs::remove(dir() / "file" / "userdata.txt");
    ASSERT_TRUE(give_to_guests(dir() / "file"));
    EXPECT_FALSE(output("xaan"));
    EXPECT_FALSE(fs::exists(dir() / "file" / "userdata.txt"));
}

TEST_F(WindowsSave, TheNoticeReaderTakesOnlyAPlainFile) {
    spit(dir() / "plain.txt", std::string(20, 'x'));
    FileRead r = platform_save_files().read_file((dir() / "plain.txt").string(), 16);
    EXPECT_EQ(r.outcome, FileRead::Outcome::read);
    EXPECT_EQ(r.bytes, std::string(16, 'x'));
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(platform_save_files().read_file("NUL", 16).outcome, FileRead::Outcome::not_a_file);
    EXPECT_EQ(platform_save_files().read_file(dir().string(), 16).outcome,
              FileRead::Outcome::not_a_file);
    EXPECT_EQ(platform_save_files().read_file((dir() / "none.txt").string(), 16).outcome,
              FileRead::Outcome::missing);
}

} // namespace
} // namespace yq::test
