// The command line: what a player can ask of the game when starting it. One
// table of options serves the parser and --help alike, in the player's
// language.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/words.hpp"
#include "run/play_options.hpp"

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
    bool colours = false;           // --colours: a transcript keeps the colours
    bool help = false;
    bool version = false;
    PlayOptions plays; // --record, --replay, --speed, --cast
};

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// decides: a name beginning with "zh" is Chinese, any other English. When
// none is set, `system_chinese` does (Windows: the user's display language).
Language language_from(std::string_view lc_all, std::string_view lc_messages, std::string_view lang,
                       bool system_chinese);
// The player's: this process's environment, else what the system says
// (Windows: the user's display language).
Language user_language(bool system_chinese);

// What the game cannot do, as its shell sees it: "yanqing: " and why, in
// the player's language.
std::string complaint(Language language, const Words& why);
// A complaint about the command line: what is wrong, then how to get help.
std::string refusal(Language language, const Words& why);

// What the command line asked for, or why it cannot be followed.
struct CommandLine {
    Options options;
    std::string error; // empty when every argument was understood
};

CommandLine parse_options(int argc, const char* const* argv, Language language);

// The game folder as --help names it.
struct FolderShown {
    std::string path;
    std::string error; // why no folder can be used; the path is empty then
    bool made_on_first_use = false;

    // The player's own folder: the notice shown while it has none.
    std::string installed_notice;
    bool another_users = false; // saves there fail
};

// --help: how to begin and end, the options, the game's keys and the game
// folder the game would use, as UTF-8 text whose lines fit 80 columns.
std::string usage(Language language, const FolderShown& folder);

} // namespace yq
