// The save code, the login screen and the save file.
#include "screens/login.hpp"
#include "state/save.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "screens/screens.hpp"
#include "state/save_file.hpp"
#include "support/files.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using Save = GameTest;

// The platform's file system, with every step of a save written down, and
// folders that can be told to refuse new files.
class RecordedFiles final : public SaveFiles {
  public:
    // When set, every temporary is refused after its call is noted, and the real folder is never
    // asked, so nothing reaches the disk.
    bool refuse_temporaries = false;
    // When set, replace fails without touching either name, which leaves a temporary already
    // written for the save code to remove.
    bool refuse_renames = false;
    // One entry for each call that writes, renames, syncs or removes, in order over all folders
    // reached through this object: the method, then a space and a name, as in "replace
    // userdata.txt". An entry is made before the call is refused or carried out, so it proves an
    // attempt and not a success. Calls that only look, read or hold leave none.
    std::vector<std::string> calls;

    // Each way to get a folder goes through recorded(), here and inside the folder class. One that
    // handed out a real folder would let later calls on it escape both the log and the refusals.
    std::unique_ptr<Folder> current() override { return recorded(real.current()); }
    std::unique_ptr<Folder> open_folder(const std::string& path) override {
        return recorded(real.open_folder(path));
    }
    std::unique_ptr<Folder> root_of(std::string_view path, std::size_t& length) override {
        return recorded(real.root_of(path, length));
    }
    unsigned new_file_mode() override { return real.new_file_mode(); }
    FileRead read_file(const std::string& path, std::size_t limit) override {
        return real.read_file(path, limit);
    }

    // The calls whose name starts with `what`.
    std::vector<std::string> named(std::string_view what) const {
        // The match is by prefix, so "write" finds the temporary, new and in-place writes
        // together, and "remove" also finds remove_folder.
        std::vector<std::string> found;
        for (const auto& c : calls)
            if (c.starts_with(what)) found.push_back(c);
        return found;
    }

  private:
    class RecordedFolder final : public Folder {
      public:
        RecordedFolder(RecordedFiles& files, std::unique_ptr<Folder> real)
            : files_(files), real_(std::move(real)) {}
        bool owned() override { return real_->owned(); }
        bool same_as(const Folder& other) override {
            // The real folder knows nothing of this wrapper, so it is given the real folder inside
            // the other one. A folder that is not wrapped is passed on as it came.
            const auto* o = dynamic_cast<const RecordedFolder*>(&other);
            return real_->same_as(o != nullptr ? *o->real_ : other);
        }
        std::unique_ptr<Folder> again() override { return files_.recorded(real_->again()); }
        std::unique_ptr<Folder> parent() override { return files_.recorded(real_->parent()); }
        Entry look(const std::string& name) override { return real_->look(name); }
        std::unique_ptr<Folder> open(const std::string& name) override {
            return files_.recorded(real_->open(name));
        }
        bool make(const std::string& name, bool private_one) override {
            files_.calls.push_back("make " + name);
            return real_->make(name, private_one);
        }
        std::optional<Link> read_link(const std::string& name) override {
            return real_->read_link(name);
        }
        Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                                  unsigned mode) override {
            files_.calls.push_back("write_temporary " + prefix);
            // An empty Temporary stands for the failure, as the save code would meet it in a
            // folder that takes no new files.
            if (files_.refuse_temporaries) return {};
            return real_->write_temporary(prefix, bytes, mode);
        }
        bool write_new(const std::string& name, std::string_view bytes, unsigned mode) override {
            files_.calls.push_back("write_new " + name);
            return real_->write_new(name, bytes, mode);
        }
        bool write_in_place(const std::string& name, std::string_view bytes) override {
            files_.calls.push_back("write_in_place " + name);
            return real_->write_in_place(name, bytes);
        }
        bool replace(const std::string& from, const std::string& to) override {
            // Only the target is noted, so a test can look for "replace userdata.txt" without
            // knowing what the temporary was called.
            files_.calls.push_back("replace " + to);
            if (files_.refuse_renames) return false;
            return real_->replace(from, to);
        }
        bool sync() override {
            files_.calls.push_back("sync");
            return real_->sync();
        }
        void remove(const std::string& name) override {
            files_.calls.push_back("remove " + name);
            real_->remove(name);
        }
        bool remove_folder(const std::string& name) override {
            files_.calls.push_back("remove_folder " + name);
            return real_->remove_folder(name);
        }
        std::vector<FolderEntry> list() override { return real_->list(); }
        std::unique_ptr<Held> hold(const std::string& name) override { return real_->hold(name); }

      private:
        // A plain reference to the log and the switches: the RecordedFiles must outlive every
        // folder it hands out.
        RecordedFiles& files_;
        std::unique_ptr<Folder> real_;
    };

    std::unique_ptr<Folder> recorded(std::unique_ptr<Folder> folder) {
        // Null has to stay null. Wrapped, it would look like an opened folder and crash at the
        // first call passed on to it.
        if (!folder) return nullptr;
        return std::make_unique<RecordedFolder>(*this, std::move(folder));
    }

    // Borrowed, not owned: the tests work on real files, and only the log and the refusals are
    // added.
    SaveFiles& real = platform_save_files();
};

class RecordedSave : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The save code is given the address of a member of this fixture, so it must be taken back
        // before the fixture is destroyed.
        set_save_files(&files);
    }
    void TearDown() override {
        // Done before the base class tears down, so that none of its work is recorded or refused
        // by `files`.
        set_save_files(nullptr);
        GameTest::TearDown();
    }
    fs::path save() const { return dir() / "file" / "userdata.txt"; }

    RecordedFiles files;
};

TEST_F(Save, EveryCodeWrittenLoadsBackTheSameState) {
    // 26 coin counts, 6 progress values and 2 achievement values make 312 codes, each written by
    // out() and read back by decode().
    for (int coins = 0; coins <= 250; coins += 10)
        for (int progress = 0; progress <= 5; ++progress)
            for (int achievement = 0; achievement <= 1; ++achievement) {
                std::string code = out(coins, progress, achievement, 0);
                // Stops the test here if the code is short, before a fixed position in it is read.
                ASSERT_EQ(code.size(), 4u);
                EXPECT_EQ(code[3], 'n');
                Loaded l = decode(code);
                EXPECT_EQ(l.error, 0) << code;
                EXPECT_EQ(l.coin, coins) << code;
                // in_coin() reads the coin symbol by itself, and has to agree with what decode()
                // finds in the whole code.
                EXPECT_EQ(in_coin(code), coins) << code;
                EXPECT_EQ(l.progress, progress) << code;
                EXPECT_EQ(l.achievement, achievement) << code;
            }
}

TEST_F(Save, CodeLettersAreFixed) {
    // The progress symbols, from no level passed to the whole chapter.
    std::string progress_symbols;
    // Position 1 holds the progress. Using at() makes a code that is too short throw instead of
    // being read past its end.
    for (int progress = 0; progress <= 5; ++progress)
        progress_symbols += out(0, progress, 0, 0).at(1);
    EXPECT_EQ(progress_symbols, "0abcpf");
    // substr(1) drops the coin symbol, leaving progress, achievement and the last letter: 'p' for
    // progress 4, 'a' for no achievement, 'n' for a last argument of 0. The next line has 'k' and
    // 'm' for ones in the last two places.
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
    // Position 1 takes 0, `, a, b, c, d, p and f, where ` loads like 0, and d like p, though out()
    // writes only 0 and p for these. Position 2 takes a or k, in lower case only. Nothing after it
    // is needed or checked: "xfa" and "xfk123456" both load. A missing symbol counts as a wrong
    // one, so "x" gives error 1 and "xa" error 2.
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
        // The progress and achievement in the rows with an error are fillers and are not compared.
        if (c.error == 0) {
            EXPECT_EQ(l.progress, c.progress) << c.code;
            EXPECT_EQ(l.achievement, c.achievement) << c.code;
        }
    }
}

// The coin symbol is never a reason to refuse a code: an unknown or missing one counts as 0 coins,
// and only positions 1 and 2 can make an error.
TEST_F(Save, ForeignCoinSymbolLoadsAsNoCoins) {
    EXPECT_EQ(in_coin("#0an"), 0);
    EXPECT_EQ(in_coin(""), 0);
    EXPECT_EQ(decode("#fan").error, 0);
}

TEST_F(Save, LoginShowsItsLinesThenLoadsAndClears) {
    // read() takes the code from the console and stores the result in the game's globals, which is
    // why the checks below look at coin, cs and ac and not at a return value.
    con.type(out(120, 3, 1, 0));
    read(&con);
    EXPECT_EQ(coin, 120);
    EXPECT_EQ(cs[1], 3);
    EXPECT_EQ(ac[0], 1);
    EXPECT_EQ(settings(), Settings{}); // the settings keep their start values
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
        // Each case needs its own console, since the screen, the scripted clock and the text kept
        // after the exit would otherwise carry over from the case before.
        ScriptBackend fresh;
        set_console(&fresh);
        // Drops input still buffered from the previous case, which would be read ahead of this
        // code.
        game_input().reset();
        fresh.type(c.line);
        // No case expects -1, so a read() that returns without throwing GameExit fails the
        // comparison.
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
        // The scripted clock counts microseconds from 0: the message is held for one second before
        // the exit.
        EXPECT_EQ(fresh.now_us(), 1'000'000);
        // The red of the message must not stay on as the console's colour.
        EXPECT_EQ(fresh.attribute(), white);
        EXPECT_FALSE(save_file().has_value());
    }
}

// With nothing typed there is no token at all, and the exit has the same number as the error
// decode() gives for an empty code.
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
    // The first two lines hold no token, so the reader has to go on to the third one, not stop at
    // an empty line.
    con.type("");
    con.type("   \t");
    con.type("  xbkn  rest of line");
    read(&con);
    EXPECT_EQ(cs[1], 2);
    EXPECT_EQ(ac[0], 1);
    // The token ends at the first blank, and that blank stays in the buffer with the rest of the
    // line and its line end, for whoever reads next.
    EXPECT_EQ(game_input().pending(), "  rest of line\n");
}

TEST_F(Save, TokenAtEndOfInputWithoutLineEnd) {
    // No line end at all: the token runs to the end of the input.
    LineInput in;
    // A console that gives a single line without a line end and then reports the end of input. The
    // other overrides are there only because Backend needs them.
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
    // The end of input closes a token that has begun. If none has, as in the second call, there is
    // no value. The "?" makes a lost token show up as a mismatch.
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
    // A count of one shows that the second save replaced the first and that neither left its
    // temporary behind.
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
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // its mode is changed.
    std::ofstream(file) << "7fkn";
    // Without an options argument this replaces the whole mode: read for everyone, write for no
    // one (0444).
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
    // remove_all comes first because the name has to be free before a plain file can take it.
    std::ofstream(dir() / "file") << "not a folder";
    EXPECT_FALSE(output("xaan"));
}

TEST_F(RecordedSave, TheFolderIsSyncedAfterTheRename) {
    // So that a power cut right after a save keeps it.
    EXPECT_TRUE(output("xaan"));
    auto& calls = files.calls;
    auto renamed = std::find(calls.begin(), calls.end(), "replace userdata.txt");
    ASSERT_NE(renamed, calls.end());
    // The only sync is also the last entry, and the rename is in the list, so the sync must have
    // come after it.
    EXPECT_EQ(calls.back(), "sync");
    EXPECT_EQ(files.named("sync").size(), 1u);
    EXPECT_EQ(slurp(save()), "xaan");
}

TEST_F(RecordedSave, AFolderThatRefusesTheTemporaryFallsBackToThePlainOverwrite) {
    struct Case {
        const char* name;
        // save_file() gives the same type, so "no file" can be compared directly with nullopt.
        std::optional<std::string> before; // the save file, or none
        bool read_only;
        bool saved;
        std::optional<std::string> after;
    };
    // The fallback overwrites a file that is already there and writable. The longer file shows
    // that no tail of the old text survives. Without a file nothing is created and the save fails,
    // and a read-only file keeps its text.
    const Case cases[] = {
        {"writable file", "7fkn", false, true, "xaan"},
        {"longer file", "7fkn and a line the player added\n", false, true, "xaan"},
        {"no file", std::nullopt, false, false, std::nullopt},
        {"read-only file", "7fkn", true, false, "7fkn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the last case's file. On the first round there is none, and fs::remove then
        // just returns false.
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
        // Without a temporary there is nothing to rename.
        EXPECT_TRUE(files.named("replace").empty());
        EXPECT_EQ(names_in(dir() / "file").size(), c.before ? 1u : 0u);
        // Made writable again because some platforms will not delete a read-only file when the
        // folder is cleared.
        if (c.read_only) fs::permissions(save(), fs::perms::owner_write, fs::perm_options::add);
    }
}

TEST_F(RecordedSave, ARenameThatFailsKeepsTheOldSaveAndLeavesNoTemporary) {
    spit(save(), "7fkn");
    // Temporaries still work here, so one is really written before the rename fails. The save must
    // then remove it and report failure, with the old code left as it was.
    files.refuse_renames = true;
    EXPECT_FALSE(output("xaan"));
    EXPECT_EQ(save_file(), "7fkn");
    EXPECT_EQ(names_in(dir() / "file"), (std::set<std::string>{"userdata.txt"}));
}

// An old temporary, as a save killed before its rename leaves it.
void leave(const fs::path& p, std::chrono::seconds age) {
    spit(p, "xaan");
    // Has to follow the write, which would set the file's time back to now.
    make_old(p, age);
}

TEST_F(Save, OldTemporariesAreRemovedAndNothingElse) {
    using std::chrono::seconds;
    const fs::path folder = dir() / "file";
    struct Left {
        const char* name;
        seconds age;
        bool removed;
    };
    // A name is taken as a temporary's when ".userdata." is followed by exactly six letters or
    // digits. So "txt123" fits, while "ab-123" fails on its hyphen. The file must be old enough
    // too: 30 seconds is kept and 120 is removed.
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
    // A file of the pattern holding more than a code (a line end, as an
    // editor leaves), and a folder of it, are no temporaries of ours.
    spit(folder / ".userdata.Big123", "xaan\n");
    // Old enough and rightly named, so only its size of five bytes, against the four of a code,
    // can save it.
    make_old(folder / ".userdata.Big123", seconds(120));
    fs::create_directory(folder / ".userdata.Dir123");
    // Aged like the others, so that the folder is kept for being a folder and not for being new.
    make_old(folder / ".userdata.Dir123", seconds(120));

    remove_stale_temporaries();
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(folder / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(folder / ".userdata.Dir123"));
    EXPECT_TRUE(fs::exists(folder / ".userdata.Big123"));
}

TEST_F(Save, TheCleanUpLeavesAnotherUsersSaveFolderAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "folders of another user are made by root";
#else
    // Only root can give a folder away. Root could also delete inside it afterwards, so a file
    // that survives was left alone by choice and not for lack of permission.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder away";
    const fs::path folder = dir() / "file";
    leave(folder / ".userdata.AbC123", std::chrono::seconds(120));
    // If this failed, the folder would still be the tester's own and the check below would mean
    // nothing.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    remove_stale_temporaries();
    EXPECT_TRUE(fs::exists(folder / ".userdata.AbC123"));
#endif
}

TEST_F(Save, TheGameStartsByClearingOldTemporaries) {
    leave(dir() / "file" / ".userdata.Qx7d2K", std::chrono::seconds(120));
    leave(dir() / "file" / ".userdata.Fresh1", std::chrono::seconds(0));
    con.type("x0an");
    play(run); // to the home screen's key wait
    // Comparing the whole folder also shows that starting a new game has not written a save file
    // by this point.
    EXPECT_EQ(names_in(dir() / "file"), (std::set<std::string>{".userdata.Fresh1"}));
}

TEST_F(Save, NoSaveFolderNoCleanup) {
    fs::remove_all(dir() / "file");
    // A missing folder is no error for the clean-up: it has to return without throwing.
    remove_stale_temporaries();
    EXPECT_FALSE(fs::exists(dir() / "file")); // made by a save, not by the cleanup
}

} // namespace
} // namespace yq::test
