// The game folder: where the game reads strings/notice1.rtq and writes
// file/userdata.txt. One rule picks it, in this order: the folder given with
// --dir; the current folder when it holds strings/notice1.rtq (an unpacked
// copy of the game); otherwise the player's own folder,
// $XDG_DATA_HOME/yanqing or ~/.local/share/yanqing, made on first use, whose
// notice comes from the installed game's data folder unless the player put
// one there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "console/words.hpp"

namespace yq {

// What the rule looks at, gathered in one place so that every case can be
// tried without the process around it.
struct Surroundings {
    std::optional<std::string> dir; // --dir
    std::filesystem::path current;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
};

struct GameFolder {
    enum class Source { given, current, own };
    Source source = Source::current;
    std::filesystem::path path;
    Words error;    // why the folder cannot be used; empty when it can
    int status = 0; // the exit status that goes with the error
};

// This process's surroundings: its current folder and its environment.
// `own_folder_fallback`: a variable that names the folder under which the
// player's own folder lies when XDG_DATA_HOME is not set (Windows:
// LOCALAPPDATA, for a player without HOME).
Surroundings surroundings_of_this_process(const std::optional<std::string>& dir,
                                          const char* own_folder_fallback = nullptr);

// Applies the rule; makes nothing.
GameFolder pick_game_folder(const Surroundings& around);
// Makes the player's own folder (and its file/) on first use and goes into
// the folder, so that the game's relative paths lead there. On failure
// sets the folder's error and status and returns false.
bool enter_game_folder(GameFolder& folder);

// The notice file of the installed game, found beside the executable, when
// the platform can name it (<prefix>/games/../share/games/yanqing), else
// where the build put it.
std::filesystem::path installed_notice(const std::optional<std::filesystem::path>& executable);

inline constexpr const char* notice_file = "strings/notice1.rtq";

} // namespace yq
