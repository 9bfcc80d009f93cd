// What the command line asks of plays: --record, --replay, --speed, --cast.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/words.hpp"

namespace yq {

struct PlayOptions {
    std::optional<std::string> record;
    std::optional<std::string> replay;
    std::optional<std::string> cast;
    std::optional<double> speed; // replay only: 1 the recorded pace, 0 no waits
};

// A speed as --speed takes it: 0 (no waits), or a plain decimal number from
// slowest_speed to fastest_speed.
inline constexpr double slowest_speed = 0.01;
inline constexpr double fastest_speed = 1000;
std::optional<double> parse_speed(std::string_view text);
// Options that do not go together, said in the player's language; empty
// when they do.
std::string check_play_options(const PlayOptions& options, Language language);

} // namespace yq
