// The save file on a POSIX system: modes, the umask, symbolic links and a
// folder that refuses new files.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>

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
    // Four characters, short enough to pass for a save's contents; the clean-up spares a file with
    // a longer text.
    spit(p, "xaan");
    make_old(p, age);
}

// Gives the permission bits with setuid, setgid and sticky, without the file type. stat follows
// links, so for a link this is the mode of its target. If stat fails, the expectation is recorded
// and the zeroed struct gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST_F(PosixSave, ReplacingTheFileKeepsItsMode) {
    const fs::path file = dir() / "file" / "userdata.txt";
    // Under the common umask 022 a file created with 0666 gets only 0644, and one with 0660 gets
    // 0640, so passing the old mode at creation is not enough to keep these.
    for (mode_t mode : {0600, 0640, 0660, 0604, 0666, 0200}) {
        spit(file, "7fkn");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_TRUE(output("xaan")) << std::oct << mode;
        EXPECT_EQ(mode_of(file), mode) << std::oct << mode;
        ::chmod(file.c_str(), 0644);
        // Read back only after the chmod above, because with 0200 an ordinary owner may write the
        // file but not read it.
        EXPECT_EQ(save_file().value_or(""), "xaan");
    }
}

TEST_F(PosixSave, ANewFileTakesTheUmask) {
    // An existing file would keep its own mode, and the umask would not show.
    fs::remove(dir() / "file" / "userdata.txt");
    // A file asked for with 0666 under umask 027 gets 0640. The umask belongs to the whole
    // process, so it is put back before the results are checked.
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
        // A relative target counts from the folder of the link, not from the working directory:
        // ../saves/real.txt in file/ is saves/real.txt in the game folder.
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
        // Both folders are emptied for each row: create_symlink throws if the name is taken, and
        // the count at the end expects a single file in saves.
        for (const auto& e : fs::directory_iterator(dir() / "file"))
            fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(elsewhere))
            fs::remove(e.path());
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, link);
        // The 0600 is on the target, so the later check shows that the mode is taken from the file
        // at the end of the links.
        if (c.existed) {
            spit(c.real, "7fkn");
            ::chmod(c.real.c_str(), 0600);
        }
        EXPECT_TRUE(output("xaan"));
        for (const auto& [link, to] : c.links) {
            // A rename onto the link's own name would put a plain file in its place, so each link
            // must still be there with its old text.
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
    // userdata.txt leads to other.txt and that back to userdata.txt, so no real file is ever
    // reached. The names are compared afterwards to show that the failed save left no temporary
    // behind.
    fs::create_symlink("other.txt", file);
    fs::create_symlink("userdata.txt", dir() / "file" / "other.txt");
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(names_in(dir() / "file"), (std::set<std::string>{"other.txt", "userdata.txt"}));
}

TEST_F(PosixSave, TheCleanUpFollowsNoLink) {
    // Where a link leads, names like a temporary's may be anybody's.
    const fs::path elsewhere = dir() / "saves";
    fs::create_directory(elsewhere);
    fs::create_symlink("../saves/real.txt", dir() / "file" / "userdata.txt");
    // By name, age and contents this file would be removed if it lay in a real file/ folder, as
    // .userdata.Code12 is in the next test. Only the way to it, through a link, protects it.
    leave(elsewhere / ".userdata.KEEPME", std::chrono::seconds(120));
    remove_stale_temporaries();
    EXPECT_TRUE(fs::exists(elsewhere / ".userdata.KEEPME"));
    // Nor a file/ that is itself a link.
    fs::remove_all(dir() / "file");
    fs::create_symlink("saves", dir() / "file");
    remove_stale_temporaries();
    EXPECT_TRUE(fs::exists(elsewhere / ".userdata.KEEPME"));
}

TEST_F(PosixSave, TheCleanUpTakesOnlyWhatASaveLeaves) {
    // Longer than any code: no temporary of a save.
    const fs::path big = dir() / "file" / ".userdata.Notes1";
    // 18 characters against the 4 that leave() writes. Both files have the same age and the same
    // form of name, so the length alone decides between them.
    spit(big, "the player's notes");
    make_old(big, std::chrono::seconds(120));
    leave(dir() / "file" / ".userdata.Code12", std::chrono::seconds(120));
    remove_stale_temporaries();
    EXPECT_TRUE(fs::exists(big));
    EXPECT_FALSE(fs::exists(dir() / "file" / ".userdata.Code12"));
}

TEST_F(PosixSave, AnOldLinkOfTheTemporariesNameIsLeftAlone) {
    const fs::path link = dir() / "file" / ".userdata.Lnk123";
    fs::create_symlink("userdata.txt", link);
    // The first entry is the access time, left as it is; the second sets the modification time two
    // minutes back. AT_SYMLINK_NOFOLLOW puts it on the link itself and not on the userdata.txt it
    // names.
    const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    remove_stale_temporaries();
    EXPECT_TRUE(fs::is_symlink(link));
}

// Runs `body` as nobody when root (permission bits bind only then) in a
// child process, and gives its exit status.
template <class F>
int as_unprivileged(F&& body) {
    // Without root the body runs right here in the test process. In the child, only the exit
    // status comes back: a failed expectation there would not reach the parent, so the body must
    // return its result.
    if (::geteuid() != 0) return body();
    pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t nobody = 65534;
        // The user is changed last, because after setuid the process may no longer change its
        // groups. 125 marks a failed change of user, apart from the 0 and 1 the bodies return.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(125);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, so a crash is not taken for a refused save.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PosixSave, AReadOnlyFolderWithAWritableSaveFileTakesTheSaveInPlace) {
    const fs::path folder = dir() / "file";
    const fs::path file = folder / "userdata.txt";
    // The game folder must let nobody pass and the file must let them write, while 0555 on file/
    // stops new names and renames. What remains is writing into the existing file.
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
    // Removing a name needs write permission on the folder, so it is opened for this step and
    // closed again before the second save.
    fs::remove(file);
    ::chmod(folder.c_str(), 0555);
    EXPECT_EQ(as_unprivileged([] { return output("xaan") ? 0 : 1; }), 1);
    EXPECT_TRUE(names_in(folder).empty());
    ::chmod(folder.c_str(), 0755);
}

// Files, folders and links of another user: made by root and given away,
// so these need root; an ordinary run of the tests skips them.
constexpr uid_t nobody = 65534;
// Any number other than root's and nobody's will do; lchown needs no account for it.
constexpr uid_t someone_else = 4242;

void give(const fs::path& p, uid_t to) {
    // lchown changes a link itself and not what it points to. A failed ASSERT here returns from
    // give only; the calling test goes on, marked as failed.
    ASSERT_EQ(::lchown(p.c_str(), to, to), 0) << p;
}

class ForeignSave : public PosixSave {
  protected:
    void SetUp() override {
        PosixSave::SetUp();
        // The skip leaves SetUp before victim is set. TearDown still runs then, which is why it
        // tests for an empty path.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make files of another user";
        // Beside the game folder, not in it: another player's home.
        victim = dir().string() + "-victim";
        fs::create_directory(victim);
        spit(victim / ".bashrc", "alias ls='ls -F'\n");
    }
    void TearDown() override {
        std::error_code ec;
        if (!victim.empty()) fs::remove_all(victim, ec);
        PosixSave::TearDown();
    }
    // The victim's folder as a link in file/ names it.
    std::string from_the_save_folder() const { return "../../" + victim.filename().string(); }
    fs::path save() const { return dir() / "file" / "userdata.txt"; }
    // The victim's file as it was, and nothing new beside it.
    void expect_victim_untouched() {
        EXPECT_EQ(slurp(victim / ".bashrc"), "alias ls='ls -F'\n");
        EXPECT_EQ(names_in(victim), (std::set<std::string>{".bashrc"}));
    }
    fs::path victim;
};

TEST_F(ForeignSave, AWayThroughAnotherUsersFolderOrLinkIsAFailedSave) {
    const std::string up = from_the_save_folder();
    struct Case {
        const char* name;
        // Sets up one foreign owner on the way to the save, starting from an empty file/ folder
        // owned by root.
        std::function<void(const fs::path& dir, const fs::path& victim)> plant;
    };
    const Case cases[] = {
        {"their link at the save file",
         [](const fs::path& d, const fs::path& v) {
             fs::create_symlink(v / ".bashrc", d / "file/userdata.txt");
             give(d / "file/userdata.txt", nobody);
         }},
        {"their relative link at the save file",
         [&up](const fs::path& d, const fs::path&) {
             fs::create_symlink(up + "/.bashrc", d / "file/userdata.txt");
             give(d / "file/userdata.txt", nobody);
         }},
        {"their save folder", [](const fs::path& d, const fs::path&) { give(d / "file", nobody); }},
        {"their link as the save folder",
         [](const fs::path& d, const fs::path& v) {
             fs::remove(d / "file");
             fs::create_symlink(v, d / "file");
             give(d / "file", nobody);
         }},
        {"their link on the way a link of ours takes",
         [](const fs::path& d, const fs::path& v) {
             // The first link is root's own and acceptable; the foreign one is hop, met only while
             // following it. Checking just the link at the save file would miss this.
             fs::create_symlink("../hop/.bashrc", d / "file/userdata.txt");
             fs::create_symlink(v, d / "hop");
             give(d / "hop", nobody);
         }},
        {"their game folder",
         [](const fs::path& d, const fs::path&) {
             fs::remove(d / "file");
             give(d, nobody);
         }},
        {"their save file in our folder",
         [](const fs::path& d, const fs::path&) {
             spit(d / "file/userdata.txt", "7fkn");
             give(d / "file/userdata.txt", nobody);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row for their game folder gives dir() away, so each row first takes it back.
        give(dir(), 0);
        std::error_code ec;
        // remove_all on a symbolic link deletes the link alone, so the victim's folder survives
        // the row where file/ points to it.
        for (const char* name : {"file", "hop"})
            fs::remove_all(dir() / name, ec);
        fs::create_directory(dir() / "file");
        c.plant(dir(), victim);
        auto before =
            fs::exists(dir() / "file") ? names_in(dir() / "file") : std::set<std::string>{};
        EXPECT_FALSE(output("x0an"));
        expect_victim_untouched();
        // Nothing made on the way, nothing of theirs replaced.
        if (fs::is_directory(dir() / "file") && !fs::is_symlink(dir() / "file")) {
            EXPECT_EQ(names_in(dir() / "file"), before);
        }
        // is_regular_file follows links, so a link to .bashrc would pass it; the second test
        // leaves just the row that planted a real file.
        if (fs::is_regular_file(dir() / "file/userdata.txt") &&
            !fs::is_symlink(dir() / "file/userdata.txt")) {
            EXPECT_EQ(slurp(dir() / "file/userdata.txt"), "7fkn");
        }
    }
}

TEST_F(ForeignSave, ADanglingLinkMakesItsFileOnlyInsideTheGameFolder) {
    struct Case {
        const char* name;
        std::string to;
        // Where the save must appear; nullopt means that the save must fail and make nothing.
        std::optional<fs::path> made; // under the game folder
    };
    // Where the path ends is what counts, not the way there: the fourth row climbs out through the
    // victim's folder, returns to saves/ and is allowed. In the last row the surplus .. steps stay
    // at the root, so the path ends in /tmp however deep the game folder lies.
    const Case cases[] = {
        {"beside the save", "new.txt", fs::path("file/new.txt")},
        {"in another folder of the game", "../saves/new.txt", fs::path("saves/new.txt")},
        {"out of the game folder", from_the_save_folder() + "/.profile", std::nullopt},
        {"out and back in",
         from_the_save_folder() + "/../" + dir().filename().string() + "/saves/new.txt",
         fs::path("saves/new.txt")},
        {"an absolute path out of it", (fs::temp_directory_path() / "yanqing-made.txt").string(),
         std::nullopt},
        {"up from the top", "../../../../../../../../../../tmp/yanqing-made.txt", std::nullopt},
    };
    fs::create_directory(dir() / "saves");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(save(), ec);
        fs::remove(fs::temp_directory_path() / "yanqing-made.txt", ec);
        fs::create_symlink(c.to, save());
        EXPECT_EQ(output("x0an"), c.made.has_value());
        if (c.made) {
            EXPECT_EQ(slurp(dir() / *c.made), "x0an");
        }
        EXPECT_FALSE(fs::exists(victim / ".profile"));
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "yanqing-made.txt"));
        EXPECT_TRUE(fs::is_symlink(save()));
        // Two rows make the same saves/new.txt. Left in place, it would turn the later link from a
        // dangling one into a link to an existing file.
        fs::remove(dir() / "saves" / "new.txt", ec);
        fs::remove(dir() / "file" / "new.txt", ec);
    }
}

TEST_F(ForeignSave, AnOrdinaryPlayerFollowsOnlyTheirOwnLinks) {
    // The player is nobody: their game folder, and a link of someone else
    // beside a link of their own.
    fs::create_directory(dir() / "saves");
    spit(dir() / "saves/mine.txt", "7fkn");
    spit(dir() / "saves/theirs.txt", "7fkn");
    // Everything on the way belongs to the player here, so a refusal can come only from the owner
    // of the link or of the target.
    for (const fs::path& p : {dir(), dir() / "file", dir() / "saves", dir() / "saves/mine.txt"})
        give(p, nobody);
    give(dir() / "saves/theirs.txt", someone_else);
    struct Case {
        const char* name;
        std::string to;
        uid_t link_owner;
        bool saved;
    };
    // Besides the player's own links, root's are followed too. The last row shows that an own link
    // does not help when the file behind it is someone else's.
    const Case cases[] = {
        {"my link to my file", "../saves/mine.txt", nobody, true},
        {"a link of someone else to my file", "../saves/mine.txt", someone_else, false},
        {"root's link to my file", "../saves/mine.txt", 0, true},
        {"my link to someone else's file", "../saves/theirs.txt", nobody, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(save(), ec);
        fs::create_symlink(c.to, save());
        give(save(), c.link_owner);
        // The first and third rows end with x0an in this file, so its contents are reset for each
        // row.
        spit(dir() / "saves/mine.txt", "7fkn");
        give(dir() / "saves/mine.txt", nobody);
        // The links are planted as root, but the save runs as nobody, so it is nobody's ownership
        // that the links and files are compared with.
        EXPECT_EQ(as_unprivileged([] { return output("x0an") ? 0 : 1; }), c.saved ? 0 : 1);
        EXPECT_EQ(slurp(dir() / "saves/mine.txt"), c.saved ? "x0an" : "7fkn");
        EXPECT_EQ(slurp(dir() / "saves/theirs.txt"), "7fkn");
    }
    give(dir(), 0);
}

} // namespace
} // namespace yq::test
