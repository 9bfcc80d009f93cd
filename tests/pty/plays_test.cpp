// Plays recorded by the real game in a terminal and played back: level 2
// won under the kitty protocol and in a legacy terminal, and a game killed
// in the middle of a play, whose file replays up to its last key wait.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.hpp"
#include "home_screen.hpp"

namespace yq::pty {
namespace {

constexpr const char* level_list = "开始冒险吧!";
constexpr const char* any_key = "按任意键继续游戏";
constexpr const char* rule3 = "任务3:不要进门!";
constexpr const char* won = "已解锁第三关:我的密码!";

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Replayed {
    int status = -1;
    std::string transcript;
    std::string errors;
};

// The play replayed with no waits into a file: the plain transcript.
Replayed replay(const std::filesystem::path& dir, const char* play) {
    std::string command = "cd '" + dir.string() +
                          "' && LC_ALL=C.UTF-8 '" YANQING_BINARY "' --dir=. --replay=" + play +
                          " --speed=0 </dev/null >replayed.txt 2>replayed.err";
    int r = std::system(command.c_str());
    Replayed out;
    out.status = WIFEXITED(r) ? WEXITSTATUS(r) : -1;
    out.transcript = read_all(dir / "replayed.txt");
    out.errors = read_all(dir / "replayed.err");
    return out;
}

class PtyPlay : public ::testing::TestWithParam<Terminal> {
  protected:
    Game& start(Terminal t) {
        Options o;
        o.terminal = t;
        o.args = {"--record=p.play"};
        game_ = std::make_unique<Game>(o);
        return *game_;
    }
    std::unique_ptr<Game> game_;
};

TEST_P(PtyPlay, LevelTwoWonReplaysToTheSameEnd) {
    Game& g = start(GetParam());
    ASSERT_TRUE(g.wait_for_text("请输入读档码"));
    g.type_line("xaan");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
    ASSERT_TRUE(g.hold_until_drawn('1'));
    ASSERT_TRUE(g.wait_for_text(level_list));
    ASSERT_TRUE(g.hold_until_drawn('5'));
    // Three seconds of the launch screen, then the intro typed out.
    ASSERT_TRUE(g.wait_for_text("游戏将在3秒后开始"));
    ASSERT_TRUE(g.wait_for_text("你的头上出现了一个提示"));
    ASSERT_TRUE(g.wait_for_text(any_key));
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.hold_until_drawn('w')); // the phantom passage; its text waits
    ASSERT_TRUE(g.wait_for_text(any_key));
    ASSERT_TRUE(g.hold_until_drawn('t')); // polled in the same turn: /tp
    ASSERT_TRUE(g.wait_for_text(any_key));
    ASSERT_TRUE(g.hold_until_drawn('x'));
    ASSERT_TRUE(g.wait_for_text(rule3));
    ASSERT_TRUE(g.hold_until_drawn('d'));
    ASSERT_TRUE(g.wait_for_text(home_last_line)); // won, and back home
    g.press(ctrl);
    g.press('c');
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_status(), 130);

    std::string file = read_all(g.dir() / "p.play");
    bool kitty = GetParam() == Terminal::kitty;
    EXPECT_NE(file.find(kitty ? "\nkeyboard exact\n" : "\nkeyboard approximate\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("login "), std::string::npos) << file;
    EXPECT_EQ(file.find("release") != std::string::npos, kitty) << file;
    ASSERT_TRUE(file.ends_with(" end 130\n")) << file;

    std::string save = g.save_file().value_or("");
    Replayed r = replay(g.dir(), "p.play");
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.transcript.find(won), std::string::npos) << r.transcript;
    // Back on the home screen after the win, where Ctrl+C came.
    EXPECT_TRUE(r.transcript.ends_with(std::string(home_last_line) + "\n")) << r.transcript;
    EXPECT_EQ(g.save_file().value_or(""), save) << "the replay saved into the player's folder";
    // A second replay writes the same transcript, byte for byte.
    EXPECT_EQ(replay(g.dir(), "p.play").transcript, r.transcript);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PtyPlay, ::testing::Values(Terminal::kitty, Terminal::legacy),
                         [](const auto& test) {
                             return test.param == Terminal::kitty ? "Kitty" : "Legacy";
                         });

TEST(PtyPlayCut, AKilledGameLeavesAPlayUpToItsLastKeyWait) {
    Options o;
    o.args = {"--record=p.play"};
    Game g(o);
    ASSERT_TRUE(g.wait_for_text("请输入读档码"));
    g.type_line("x0an");
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    ASSERT_TRUE(g.wait_for([&] { return g.focus_reports(); }, "key mode"));
    std::size_t mark = g.output().size();
    g.press('1');
    ASSERT_TRUE(g.wait_for_frame(mark));
    ASSERT_TRUE(g.wait_for_text(level_list));
    g.release('1');
    // The list's key wait has begun when its frame is out; the file holds
    // the key wait that ended on the home screen.
    ASSERT_TRUE(g.wait_for(
        [&] {
            std::string f = read_all(g.dir() / "p.play");
            return f.find(" go\n") != std::string::npos && f.find("release 1") != std::string::npos;
        },
        "the home screen's key wait in the file"));
    g.signal(SIGKILL);
    ASSERT_TRUE(g.wait_for_exit());
    EXPECT_EQ(g.exit_signal(), SIGKILL);

    std::string file = read_all(g.dir() / "p.play");
    EXPECT_EQ(file.find(" end "), std::string::npos) << "a killed game writes no end";
    Replayed r = replay(g.dir(), "p.play");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    // The last frame is the level list, where the game was killed.
    EXPECT_TRUE(r.transcript.ends_with("小贴士:单击按键B即可返回首页!\n\n")) << r.transcript;
    EXPECT_NE(r.transcript.find(level_list), std::string::npos) << r.transcript;
}

TEST(PtyPlayBack, AReplayInATerminalIgnoresKeysAndGivesTheTerminalBack) {
    // Two seconds on the home screen, then 9 (the achievements), then
    // Ctrl+C; played twice as fast.
    // A folder of this run's own: the same test may run beside it elsewhere.
    char folder[] = "/tmp/yanqing-pty-replay-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    auto play = std::filesystem::path(folder) / "replayed.play";
    std::ofstream(play) << "yanqing-play 1\ngame " YANQING_VERSION "\nkeyboard exact\n"
                        << "login 100 x0an\\n\n"
                        << "2100 press 9\n2100 go\n2200 release 9\n"
                        << "3000 press Ctrl\n3000 press C ctrl\n3000 end 130\n";
    Options o;
    o.args = {"--replay=" + play.string(), "--speed=2"};
    Game g(o);
    ASSERT_TRUE(g.wait_for_text(home_last_line));
    // The player's keys are not the play's: 1 opens no level list.
    g.press('1');
    g.release('1');
    // Looked for in all the game sent: the list is up for less than half a
    // second, the play's own.
    ASSERT_TRUE(g.wait_for_output("成就列表(2)"));
    ASSERT_TRUE(g.wait_for_exit());
    std::filesystem::remove_all(folder);
    EXPECT_EQ(g.exit_status(), 130);
    EXPECT_EQ(g.output().find("开始冒险吧"), std::string::npos) << "a key of the player's counted";
    EXPECT_TRUE(g.terminal_given_back());
    EXPECT_EQ(g.errors(), "");
}

// Every name under a folder, as paths relative to it, links not followed;
// a link is marked "->".
std::set<std::string> tree_of(const std::filesystem::path& top) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        std::string name = fs::relative(it->path(), top).string();
        names.insert(it->is_symlink() ? name + " ->" : name);
    }
    return names;
}

std::vector<std::filesystem::path> scratch_folders_in(const std::filesystem::path& temp) {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(temp))
        if (e.path().filename().string().starts_with("yanqing-replay-")) found.push_back(e.path());
    return found;
}

// A replay plays in a copy of just what a game folder holds for the game
// (no link, no other file), and the copy a killed replay leaves is removed
// at the next start, whoever else's folders stand beside it.
TEST(PtyPlayBack, AKilledReplaysCopyHoldsOnlyTheGamesFilesAndTheNextStartRemovesIt) {
    namespace fs = std::filesystem;
    char base_name[] = "/tmp/yanqing-pty-scratch-XXXXXX";
    ASSERT_NE(::mkdtemp(base_name), nullptr);
    const fs::path base = base_name;
    struct Gone {
        fs::path p;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } gone{base};
    const fs::path temp = base / "tmp", game = base / "game";
    fs::create_directories(temp);
    fs::create_directories(game / "strings");
    fs::create_directories(game / "file");
    std::ofstream(game / "strings/notice1.rtq") << "the notice\n";
    std::ofstream(game / "file/userdata.txt") << "7fkn";
    std::ofstream(game / "file/notes.txt") << "not the game's";
    std::ofstream(game / "strings/big.bin") << std::string(1 << 20, 'x');
    fs::create_symlink("/usr/share/doc", game / "strings/docs");
    // A play that waits a minute on the home screen.
    const fs::path play = base / "waits.play";
    std::ofstream(play) << "yanqing-play 1\ngame " YANQING_VERSION "\nkeyboard exact\n"
                        << "login 0 x0an\\n\n60000 press 9\n60000 go\n";
    // Beside ours: a folder of another user's, and a link of that name.
    const bool root = ::geteuid() == 0;
    if (root) {
        fs::create_directory(temp / "yanqing-replay-1");
        ASSERT_EQ(::chown((temp / "yanqing-replay-1").c_str(), 65534, 65534), 0);
    }
    fs::create_directory(base / "kept");
    std::ofstream(base / "kept/keep.txt") << "kept";
    fs::create_symlink(base / "kept", temp / "yanqing-replay-2");

    const std::set<std::string> copied = {".in-use", "strings", "strings/notice1.rtq", "file",
                                          "file/userdata.txt"};
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        Options o;
        o.folder_option = false;
        o.args = {"--dir=" + game.string(), "--replay=" + play.string()};
        o.environment = {"TMPDIR=" + temp.string()};
        Game g(o);
        ASSERT_TRUE(g.wait_for_text(home_last_line));
        std::vector<fs::path> ours;
        for (const auto& f : scratch_folders_in(temp))
            if (!f.filename().string().ends_with("-1") && !f.filename().string().ends_with("-2"))
                ours.push_back(f);
        // The next start removed what the kill before left.
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_EQ(tree_of(ours[0]), copied);
        std::ifstream notice(ours[0] / "strings/notice1.rtq");
        std::string text((std::istreambuf_iterator<char>(notice)), {});
        EXPECT_EQ(text, "the notice\n");
        g.signal(SIGKILL);
        ASSERT_TRUE(g.wait_for_exit());
    }
    ASSERT_EQ(scratch_folders_in(temp).size(), root ? 3u : 2u);
    // Any start: here one whose input ends at the login.
    std::string command = "cd '" + base.string() + "' && TMPDIR='" + temp.string() +
                          "' LC_ALL=C.UTF-8 '" YANQING_BINARY "' --dir=game </dev/null >/dev/null";
    std::system(command.c_str());
    std::set<std::string> left;
    for (const auto& f : scratch_folders_in(temp))
        left.insert(f.filename().string());
    std::set<std::string> expected = {"yanqing-replay-2"};
    if (root) expected.insert("yanqing-replay-1");
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::is_symlink(temp / "yanqing-replay-2"));
    EXPECT_TRUE(fs::exists(base / "kept/keep.txt"));
}

} // namespace
} // namespace yq::pty
