// The save code, the login screen and the save file.
#include "screens/login.hpp"
#include "state/save.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#else
#include <windows.h>
#endif

#include "screens/screens.hpp"
#include "state/save_file.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using Save = GameTest;

// The platform's file system, with every call written down, and a folder
// that can be told to refuse new files.
class RecordedFiles final : public SaveFiles {
  public:
    bool refuse_temporaries = false;
    std::vector<std::string> calls;

    bool make_folder(const std::string& folder) override {
        calls.push_back("make_folder " + folder);
        return real.make_folder(folder);
    }
    std::optional<std::string> resolve(const std::string& path) override {
        calls.push_back("resolve " + path);
        return real.resolve(path);
    }
    FileState state_of(const std::string& path) override {
        calls.push_back("state_of " + path);
        return real.state_of(path);
    }
    unsigned new_file_mode() override { return real.new_file_mode(); }
    Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                              unsigned mode) override {
        calls.push_back("write_temporary " + prefix);
        if (refuse_temporaries) return {};
        return real.write_temporary(prefix, bytes, mode);
    }
    bool write_in_place(const std::string& path, std::string_view bytes) override {
        calls.push_back("write_in_place " + path);
        return real.write_in_place(path, bytes);
    }
    bool replace(const std::string& from, const std::string& to) override {
        calls.push_back("replace " + to);
        return real.replace(from, to);
    }
    bool sync_folder(const std::string& folder) override {
        calls.push_back("sync_folder " + folder);
        return real.sync_folder(folder);
    }
    void remove(const std::string& path) override {
        calls.push_back("remove " + path);
        real.remove(path);
    }
    std::vector<FolderEntry> list(const std::string& folder) override {
        calls.push_back("list " + folder);
        return real.list(folder);
    }

    // The calls whose name starts with `what`.
    std::vector<std::string> named(std::string_view what) const {
        std::vector<std::string> found;
        for (const auto& c : calls)
            if (c.starts_with(what)) found.push_back(c);
        return found;
    }

  private:
    SaveFiles& real = platform_save_files();
};

class RecordedSave : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        set_save_files(&files);
    }
    void TearDown() override {
        set_save_files(nullptr);
        GameTest::TearDown();
    }
    fs::path save() const { return dir() / "file" / "userdata.txt"; }

    RecordedFiles files;
};

// The names in a folder.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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
        // ... and after the end, on the player's own screen.
        ASSERT_EQ(fresh.kept_after_exit().chunks.size(), 1u) << c.line;
        EXPECT_EQ(fresh.kept_after_exit().text(), c.message);
        EXPECT_EQ(fresh.kept_after_exit().attribute_of(c.message), bright_red);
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

TEST_F(RecordedSave, TheFolderIsSyncedAfterTheRename) {
    // So that a power cut right after a save keeps it.
    EXPECT_TRUE(output("xaan"));
    auto& calls = files.calls;
    auto renamed = std::find(calls.begin(), calls.end(), "replace ./file/userdata.txt");
    ASSERT_NE(renamed, calls.end());
    EXPECT_EQ(calls.back(), "sync_folder ./file");
    EXPECT_EQ(files.named("sync_folder").size(), 1u);
    EXPECT_EQ(slurp(save()), "xaan");
}

TEST_F(RecordedSave, AFolderThatRefusesTheTemporaryFallsBackToThePlainOverwrite) {
    struct Case {
        const char* name;
        std::optional<std::string> before; // the save file, or none
        bool read_only;
        bool saved;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"writable file", "7fkn", false, true, "xaan"},
        {"longer file", "7fkn and a line the player added\n", false, true, "xaan"},
        {"no file", std::nullopt, false, false, std::nullopt},
        {"read-only file", "7fkn", true, false, "7fkn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(save());
        files.calls.clear();
        if (c.before) spit(save(), *c.before);
        if (c.read_only)
            fs::permissions(
                save(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        files.refuse_temporaries = true;
        EXPECT_EQ(output("xaan"), c.saved);
        EXPECT_EQ(save_file(), c.after);
        // The read-only file is refused before any temporary is tried.
        EXPECT_EQ(files.named("write_in_place").size(), c.before && !c.read_only ? 1u : 0u);
        EXPECT_TRUE(files.named("replace").empty());
        EXPECT_EQ(names_in(dir() / "file").size(), c.before ? 1u : 0u);
        if (c.read_only) fs::permissions(save(), fs::perms::owner_write, fs::perm_options::add);
    }
}

// An old temporary, as a save killed before its rename leaves it.
void leave(const fs::path& p, std::chrono::seconds age) {
    spit(p, "xaan");
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

// Makes a folder look as old as `age`.
void age_folder(const fs::path& folder, std::chrono::seconds age) {
#ifdef _WIN32
    // The library sets times with _wutime, which cannot open a folder.
    HANDLE h = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(age.count()) * 10'000'000; // 100 ns steps
    FILETIME then{t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
    CloseHandle(h);
#else
    fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
#endif
}

TEST_F(Save, OldTemporariesAreRemovedAndNothingElse) {
    using std::chrono::seconds;
    const fs::path folder = dir() / "file";
    struct Left {
        const char* name;
        seconds age;
        bool removed;
    };
    const Left files[] = {
        {".userdata.AbC123", seconds(120), true},   {".userdata.zzzzzz", seconds(3600 * 24), true},
        {".userdata.Fresh1", seconds(0), false},    // a save may be writing it
        {".userdata.Young9", seconds(30), false},   // under a minute
        {".userdata.abc12", seconds(120), false},   // five letters
        {".userdata.abc1234", seconds(120), false}, // seven
        {".userdata.ab-123", seconds(120), false},  {".userdata.txt123", seconds(120), true},
        {"userdata.txt", seconds(120), false},      {".userdata.txt", seconds(120), false},
        {"userdata.AbC123", seconds(120), false},   {"notes.txt", seconds(120), false},
    };
    for (const auto& f : files)
        leave(folder / f.name, f.age);
    // A folder of the pattern is no temporary of ours.
    fs::create_directory(folder / ".userdata.Dir123");
    age_folder(folder / ".userdata.Dir123", seconds(120));

    remove_stale_temporaries();
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(folder / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(folder / ".userdata.Dir123"));
}

TEST_F(Save, TheGameStartsByClearingOldTemporaries) {
    leave(dir() / "file" / ".userdata.Qx7d2K", std::chrono::seconds(120));
    leave(dir() / "file" / ".userdata.Fresh1", std::chrono::seconds(0));
    con.type("x0an");
    play(run); // to the home screen's key wait
    EXPECT_EQ(names_in(dir() / "file"), (std::set<std::string>{".userdata.Fresh1"}));
}

TEST_F(Save, NoSaveFolderNoCleanup) {
    fs::remove_all(dir() / "file");
    remove_stale_temporaries();
    EXPECT_FALSE(fs::exists(dir() / "file")); // made by a save, not by the cleanup
}

#ifndef _WIN32
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST_F(Save, ReplacingTheFileKeepsItsMode) {
    const fs::path file = dir() / "file" / "userdata.txt";
    for (mode_t mode : {0600, 0640, 0660, 0604, 0666, 0200}) {
        spit(file, "7fkn");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_TRUE(output("xaan")) << std::oct << mode;
        EXPECT_EQ(mode_of(file), mode) << std::oct << mode;
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(save_file().value_or(""), "xaan");
    }
}

TEST_F(Save, ANewFileTakesTheUmask) {
    fs::remove(dir() / "file" / "userdata.txt");
    mode_t old = ::umask(027);
    bool saved = output("xaan");
    ::umask(old);
    EXPECT_TRUE(saved);
    EXPECT_EQ(mode_of(dir() / "file" / "userdata.txt"), 0640u);
}

TEST_F(Save, ALinkedSaveFileIsReplacedWhereTheLinkPoints) {
    const fs::path file = dir() / "file" / "userdata.txt";
    const fs::path elsewhere = dir() / "saves";
    fs::create_directory(elsewhere);
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, fs::path>> links; // link, what it holds
        fs::path real;                                    // the file that takes the save
        bool existed;
    };
    const Case cases[] = {
        {"relative", {{file, "../saves/real.txt"}}, elsewhere / "real.txt", true},
        {"absolute", {{file, elsewhere / "real.txt"}}, elsewhere / "real.txt", true},
        {"link to a link",
         {{file, "chain.txt"}, {dir() / "file" / "chain.txt", "../saves/real.txt"}},
         elsewhere / "real.txt",
         true},
        {"to a file not made yet", {{file, "../saves/new.txt"}}, elsewhere / "new.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(dir() / "file"))
            fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(elsewhere))
            fs::remove(e.path());
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, link);
        if (c.existed) {
            spit(c.real, "7fkn");
            ::chmod(c.real.c_str(), 0600);
        }
        EXPECT_TRUE(output("xaan"));
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), to) << link;
        }
        EXPECT_EQ(slurp(c.real), "xaan");
        if (c.existed) {
            EXPECT_EQ(mode_of(c.real), 0600u);
        }
        // The temporary went where the file is, and was renamed.
        EXPECT_EQ(names_in(elsewhere).size(), 1u);
    }
}

TEST_F(Save, ALinkThatGoesRoundIsAFailedSave) {
    const fs::path file = dir() / "file" / "userdata.txt";
    fs::create_symlink("other.txt", file);
    fs::create_symlink("userdata.txt", dir() / "file" / "other.txt");
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(names_in(dir() / "file"), (std::set<std::string>{"other.txt", "userdata.txt"}));
}

TEST_F(Save, TemporariesWhereTheLinkPointsAreTheOnesCleared) {
    const fs::path elsewhere = dir() / "saves";
    fs::create_directory(elsewhere);
    fs::create_symlink("../saves/real.txt", dir() / "file" / "userdata.txt");
    leave(elsewhere / ".userdata.Old123", std::chrono::seconds(120));
    remove_stale_temporaries();
    EXPECT_FALSE(fs::exists(elsewhere / ".userdata.Old123"));
}

TEST_F(Save, AnOldLinkOfTheTemporariesNameIsLeftAlone) {
    const fs::path link = dir() / "file" / ".userdata.Lnk123";
    fs::create_symlink("userdata.txt", link);
    const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    remove_stale_temporaries();
    EXPECT_TRUE(fs::is_symlink(link));
}

// Runs `body` as nobody when root (permission bits bind only then) in a
// child process, and gives its exit status.
template <class F>
int as_unprivileged(F&& body) {
    if (::geteuid() != 0) return body();
    pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(125);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Save, AReadOnlyFolderWithAWritableSaveFileTakesTheSaveInPlace) {
    const fs::path folder = dir() / "file";
    const fs::path file = folder / "userdata.txt";
    spit(file, "7fkn");
    ::chmod(dir().c_str(), 0755);
    ::chmod(file.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // 0 saved, 1 refused; the folder refuses even the temporary.
    EXPECT_EQ(as_unprivileged([] { return output("xaan") ? 0 : 1; }), 0);
    EXPECT_EQ(save_file().value_or(""), "xaan");
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"userdata.txt"}));
    // Without a save file there is nothing to overwrite: a failed save.
    ::chmod(folder.c_str(), 0755);
    fs::remove(file);
    ::chmod(folder.c_str(), 0555);
    EXPECT_EQ(as_unprivileged([] { return output("xaan") ? 0 : 1; }), 1);
    EXPECT_TRUE(names_in(folder).empty());
    ::chmod(folder.c_str(), 0755);
}
#endif

} // namespace
} // namespace yq::test
