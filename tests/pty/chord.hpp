// Keys a hand presses together, played on level 1's first cells by the pty
// and the Wine suites alike. From the start (1,1): S, then D some
// milliseconds later. Together, in one turn, D goes first and S then finds a
// wall: (1,2). Apart, S goes down to (2,1) and D finds a wall there. The
// game records the play (`--record=chord.play` in the game folder), which
// says how far apart it saw the two presses: a machine too busy to keep the
// gap makes a try void, and it is tried again.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "harness.hpp"
#include "input/keyboard.hpp"

namespace yq::pty {

using Cell = std::pair<int, int>; // (row, column) of a level's map

// Where "我" stands on the map, which begins below the status line and an
// empty line; every cell is two columns wide.
inline Cell player_on(const Game& g) {
    for (int row = 0; row < 15; ++row)
        for (int col = 0; col < 30; ++col)
            if (g.cell(2 + row, 2 * col) == "我") return {row, col};
    return {-1, -1};
}

inline constexpr const char* chord_play = "--record=chord.play";

// The gap between the last presses of S and D in the play so far; -1
// before both.
inline std::int64_t s_to_d_ms(const Game& g) {
    std::ifstream play(g.dir() / "chord.play");
    std::string line;
    std::int64_t s = -1, d = -1;
    while (std::getline(play, line)) {
        std::istringstream words(line);
        std::int64_t ms = 0;
        std::string what, key;
        if (!(words >> ms >> what >> key) || what != "press") continue;
        if (key == "S") s = ms;
        if (key == "D") d = ms;
    }
    return s < 0 || d < 0 ? -1 : d - s;
}

struct ChordHand {
    std::function<void(Game&, char)> strike; // a key pressed (and let go) by hand
    std::function<::testing::AssertionResult(Game&, char)> step; // a move, drawn
};

// S, then D `apart_ms` later; where the player stands once both turns (or
// the one) are drawn, and the gap the game saw.
inline std::pair<Cell, std::int64_t> s_then_d(Game& g, const ChordHand& hand, int apart_ms) {
    using namespace std::chrono;
    std::size_t mark = g.output().size();
    auto start = steady_clock::now();
    hand.strike(g, 's');
    if (apart_ms > 0) std::this_thread::sleep_until(start + milliseconds(apart_ms));
    hand.strike(g, 'd');
    EXPECT_TRUE(g.wait_for([&] { return s_to_d_ms(g) >= 0; }, "both presses heard"));
    std::int64_t gap = s_to_d_ms(g);
    for (int frames = gap < Keyboard::chord_window_us / 1000 ? 1 : 2; frames > 0; --frames) {
        EXPECT_TRUE(g.wait_for_frame(mark));
        mark = g.output().find("\x1b[?2026l", g.output().find("\x1b[H", mark));
    }
    return {player_on(g), gap};
}

// From level 1's first turn: presses 0, 15 and 30 ms apart are one turn,
// 250 ms apart two.
inline void expect_presses_count_as_a_hand_means(Game& g, const ChordHand& hand) {
    const std::int64_t window_ms = Keyboard::chord_window_us / 1000;
    auto back_to_the_start = [&] {
        ASSERT_TRUE(hand.step(g, player_on(g) == Cell{2, 1} ? 'w' : 'a'));
        ASSERT_EQ(player_on(g), (Cell{1, 1}));
    };
    for (int apart : {0, 15, 30}) {
        SCOPED_TRACE(std::to_string(apart) + " ms apart");
        for (int tries = 0;; ++tries) {
            auto [cell, gap] = s_then_d(g, hand, apart);
            if (gap < window_ms - 5) {
                EXPECT_EQ(cell, (Cell{1, 2})) << "seen " << gap << " ms apart: one turn";
                ASSERT_NO_FATAL_FAILURE(back_to_the_start());
                break;
            }
            // Too busy to keep the gap: try again, a few times.
            ASSERT_LT(tries, 5) << "the machine never kept a gap of " << apart << " ms";
            ASSERT_NO_FATAL_FAILURE(back_to_the_start());
        }
    }
    auto [cell, gap] = s_then_d(g, hand, 250);
    EXPECT_GT(gap, window_ms);
    EXPECT_EQ(cell, (Cell{2, 1})) << "a quarter of a second apart: two turns";
}

} // namespace yq::pty
