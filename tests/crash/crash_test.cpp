// The save file must hold one whole code whatever moment the game dies at.
// This starts the real game many times in scratch game folders, feeds it a
// login and a stream of save keys ("0": a save, then a 1 s wait) through a
// pipe, and kills it with SIGKILL at a random moment, from a few ms after
// the start to about 1.5 s. After every kill file/userdata.txt must be
// absent (no save yet) or hold exactly a code that was saved.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "state/save.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int lanes = 6;                     // games running side by side
constexpr auto budget = milliseconds(18000); // no new game starts after this
constexpr int shortest_ms = 2, longest_ms = 1500;

// One scratch game folder and the game running in it.
struct Lane {
    fs::path dir;
    pid_t pid = -1;
    int keys = -1; // the write end of the game's standard input
    Clock::time_point kill_at;
    std::string code;                 // the code this run logs in with, and saves
    std::optional<std::string> saved; // what the save file held after the last kill
};

struct Tally {
    int kills = 0;
    int bad = 0;
    int temporaries = 0; // write-in-progress files a kill left behind
    int saves_seen = 0;  // kills after which the file held this run's code
    std::vector<std::string> problems;
};

std::optional<std::string> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void start(Lane& lane, std::mt19937& rng) {
    std::uniform_int_distribution<int> coins(0, 25), progress(0, 5), flag(0, 1);
    lane.code = out(10 * coins(rng), progress(rng), flag(rng), 0);
    // The login, then enough save keys for the longest run.
    std::string typed = lane.code + "\n" + std::string(64, '0');

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Into the pipe before the game exists: a game that died at once (a
    // failed exec) must not leave a write to a pipe nobody reads.
    ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (::chdir(lane.dir.c_str()) != 0 || ::dup2(fds[0], 0) < 0 || ::dup2(null, 1) < 0 ||
            ::dup2(null, 2) < 0)
            ::_exit(126);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(null);
        // The lane's folder is the game folder, though it holds no notice.
        ::execl(YANQING_BINARY, YANQING_BINARY, "--dir=.", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    lane.pid = pid;
    lane.keys = fds[1]; // kept open: the game waits for more keys, never sees the end

    // A third of the kills come within the first 50 ms (start, login, first
    // save); the rest anywhere up to 1.5 s.
    std::uniform_int_distribution<int> early(shortest_ms, 50), late(50, longest_ms), pick(0, 2);
    int ms = pick(rng) == 0 ? early(rng) : late(rng);
    lane.kill_at = Clock::now() + milliseconds(ms);
}

void problem(Tally& t, const Lane& lane, const std::string& what) {
    ++t.bad;
    t.problems.push_back(lane.dir.filename().string() + ": " + what);
}

// Kills the lane's game and looks at what it left in file/.
void kill_and_check(Lane& lane, Tally& t) {
    ::kill(lane.pid, SIGKILL);
    int status = 0;
    ::waitpid(lane.pid, &status, 0);
    ::close(lane.keys);
    lane.pid = -1;
    ++t.kills;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        problem(t, lane,
                "the game ended by itself before the kill, status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));

    static const std::regex temporary(R"(\.userdata\.[A-Za-z0-9]{6})");
    std::optional<std::string> now;
    for (const auto& entry : fs::directory_iterator(lane.dir / "file")) {
        std::string name = entry.path().filename().string();
        if (name == "userdata.txt") {
            now = slurp(entry.path());
        } else if (std::regex_match(name, temporary)) {
            ++t.temporaries; // the game never reads these; count them once
            fs::remove(entry.path());
        } else {
            problem(t, lane, "unexpected file " + name);
        }
    }
    if (!now) {
        if (lane.saved) problem(t, lane, "the save file is gone");
        return;
    }
    if (now->size() != 4 || decode(*now).error != 0) {
        problem(t, lane, "a broken save file of " + std::to_string(now->size()) + " bytes");
    } else if (*now != lane.code && now != lane.saved) {
        problem(t, lane, "a code that was never saved: " + *now);
    } else if (*now == lane.code) {
        ++t.saves_seen;
    }
    lane.saved = now;
}

TEST(CrashSafety, SaveFileSurvivesSigkillAtAnyMoment) {
    ASSERT_TRUE(fs::exists(YANQING_BINARY)) << YANQING_BINARY;
    unsigned seed = std::random_device{}();
    if (const char* s = std::getenv("YANQING_CRASH_SEED")) seed = std::stoul(s);
    std::mt19937 rng(seed);

    char name[] = "/tmp/yanqing-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path root = name;
    std::vector<Lane> games(lanes);
    for (int i = 0; i < lanes; ++i) {
        games[i].dir = root / ("game" + std::to_string(i));
        fs::create_directories(games[i].dir / "file");
    }

    Tally t;
    const auto end = Clock::now() + budget;
    for (auto& lane : games)
        start(lane, rng);
    for (;;) {
        Lane* next = nullptr;
        for (auto& lane : games)
            if (lane.pid > 0 && (next == nullptr || lane.kill_at < next->kill_at)) next = &lane;
        if (next == nullptr) break;
        std::this_thread::sleep_until(next->kill_at);
        kill_and_check(*next, t);
        if (Clock::now() < end) start(*next, rng);
    }
    fs::remove_all(root);

    std::cout << "seed " << seed << ": " << t.kills << " kills, " << t.bad << " bad files, "
              << t.saves_seen << " kills after a save of that run, " << t.temporaries
              << " temporary files left by a kill\n";
    for (const auto& p : t.problems)
        std::cout << "  " << p << "\n";
    EXPECT_EQ(t.bad, 0);
    EXPECT_GE(t.kills, 50);
    // The kills must have met the game after it saved, or this proves nothing.
    EXPECT_GT(t.saves_seen, t.kills / 4);
}

} // namespace
} // namespace yq::test
