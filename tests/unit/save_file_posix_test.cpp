// The save file on a POSIX system: modes, the umask, symbolic links and a
// folder that refuses new files.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include "state/save.hpp"
#include "state/save_file.hpp"
#include "support/files.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using PosixSave = GameTest;

// An old temporary, as a save killed before its rename leaves it.
void leave(const fs::path& p, std::chrono::seconds age) {
    spit(p, "xaan");
    make_old(p, age);
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST_F(PosixSave, ReplacingTheFileKeepsItsMode) {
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

TEST_F(PosixSave, ANewFileTakesTheUmask) {
    fs::remove(dir() / "file" / "userdata.txt");
    mode_t old = ::umask(027);
    bool saved = output("xaan");
    ::umask(old);
    EXPECT_TRUE(saved);
    EXPECT_EQ(mode_of(dir() / "file" / "userdata.txt"), 0640u);
}

TEST_F(PosixSave, ALinkedSaveFileIsReplacedWhereTheLinkPoints) {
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

TEST_F(PosixSave, ALinkThatGoesRoundIsAFailedSave) {
    const fs::path file = dir() / "file" / "userdata.txt";
    fs::create_symlink("other.txt", file);
    fs::create_symlink("userdata.txt", dir() / "file" / "other.txt");
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(names_in(dir() / "file"), (std::set<std::string>{"other.txt", "userdata.txt"}));
}

TEST_F(PosixSave, TemporariesWhereTheLinkPointsAreTheOnesCleared) {
    const fs::path elsewhere = dir() / "saves";
    fs::create_directory(elsewhere);
    fs::create_symlink("../saves/real.txt", dir() / "file" / "userdata.txt");
    leave(elsewhere / ".userdata.Old123", std::chrono::seconds(120));
    remove_stale_temporaries();
    EXPECT_FALSE(fs::exists(elsewhere / ".userdata.Old123"));
}

TEST_F(PosixSave, AnOldLinkOfTheTemporariesNameIsLeftAlone) {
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

TEST_F(PosixSave, AReadOnlyFolderWithAWritableSaveFileTakesTheSaveInPlace) {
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

} // namespace
} // namespace yq::test
