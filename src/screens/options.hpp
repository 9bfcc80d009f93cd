// The command line: what a player can ask of the game when starting it. One
// table of options serves the parser and --help alike.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "screens/play_options.hpp"

namespace yq {

struct Options {
    // The terminal's encoding, when the locale does not tell it.
    enum class Encoding { automatic, utf8, gbk };
    // How held keys are known: ask the terminal, or force the choice.
    enum class Keys { automatic, kitty, legacy };
    Encoding encoding = Encoding::automatic;
    Keys keys = Keys::automatic;
    std::optional<std::string> dir; // --dir: the game folder, chosen by hand
    bool resume = false;            // --continue: log in with the saved code
    bool help = false;
    bool version = false;
    PlayOptions plays; // --record, --replay, --speed, --cast
};

// What the command line asked for, or why it cannot be followed.
struct CommandLine {
    Options options;
    std::string error; // empty when every argument was understood
};

CommandLine parse_options(int argc, const char* const* argv);

// --help: the options, the game's keys and the game folder the game would use.
void usage(std::FILE* to, std::string_view game_folder);

} // namespace yq
