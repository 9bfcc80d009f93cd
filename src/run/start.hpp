// The start every platform's main shares: the command line, the play files,
// the game folder, the game itself on the platform's console, and the end.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/backend.hpp"
#include "run/options.hpp"
#include "run/play_session.hpp"
#include "state/game_folder.hpp"
#include "state/save_file.hpp"

namespace yq {

// What a platform's main tells the start.
struct Platform {
    // Whether the game picks and enters a game folder (a web page has only
    // its own).
    bool game_folder = true;
    // The system says the player reads Chinese (when no locale says).
    bool system_chinese = false;
    // Writes --help or a complaint (UTF-8) as the player's terminal shows
    // it.
    std::function<void(std::FILE*, const std::string&, const Options&)> tell;
    // The process's surroundings for the game folder rule.
    std::function<Surroundings(const std::optional<std::string>& dir)> surroundings;
    // The running executable, when the platform can tell.
    std::optional<std::filesystem::path> executable;
    // Just before the game folder is picked.
    std::function<void(const Options&)> before_folder;
    // Where saves are written.
    SaveFiles* save_files = nullptr;
    // Just before the game is played.
    std::function<void(const Options&)> before_play;
    // The console the game plays on: the platform's own, made when the
    // play files are open and the game folder entered.
    std::function<std::unique_ptr<Backend>(const Options&)> console;
    // Where the output goes: a terminal, and its size.
    std::function<PlaySession::Shown(Backend&)> shown;
    // After a refused code, a line in the player's terminal on how to
    // begin (a web page has an end of its own).
    bool hint_after_refusal = true;
};

// Runs the game as the command line asks and returns the exit status. A
// run that a signal ended dies by that signal, once the console is given
// back.
int start(int argc, char** argv, const Platform& platform);

} // namespace yq
