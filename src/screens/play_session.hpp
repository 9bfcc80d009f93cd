// A run of the game as the play options ask: recorded into a play file
// (--record), played back from one (--replay, --speed), and written as an
// asciicast as well (--cast). Without them, just the game.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "plays/play_file.hpp"
#include "screens/play_options.hpp"

namespace yq {

// The files the options name, opened (and the play read) before the game
// takes the terminal, so that a bad file is told plainly.
class PlaySession {
  public:
    // Its messages are in the player's language.
    explicit PlaySession(Language language) : language_(language) {}
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;
    // False with `message` and `status` set when a file cannot be used.
    // `resume`: --continue, the login takes the saved code.
    bool open(const PlayOptions& options, bool resume);

    // Runs the game on the platform's console. Returns how it ended; a
    // message to show once the terminal is given back may come with it.
    struct End {
        GameExit exit;
        std::string message;
    };
    // What the output goes to: a terminal (a replay echoes typed lines
    // there) and its size (the cast's).
    struct Shown {
        bool terminal = false;
        int width = 80;
        int height = 25;
    };
    End run(Backend& platform, const Shown& shown);

    std::string message;
    int status = 0;

  private:
    End record(Backend& platform);
    End replay(Backend& platform);
    GameExit play_shown(Backend& b);

    Language language_;
    PlayOptions options_;
    bool resume_ = false;
    Shown shown_;
    std::optional<Play> play_;
    std::FILE* record_file_ = nullptr;
    std::FILE* cast_file_ = nullptr;
};

} // namespace yq
