// A run of the game as the play options ask: recorded into a play file
// (--record), played back from one (--replay, --speed), and written as an
// asciicast as well (--cast). Without them, just the game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.hpp"
#include "plays/play_file.hpp"
#include "run/play_options.hpp"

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

    // A play or a cast being written. Each piece reaches the file at once,
    // so that a play cut short keeps what came before; a piece that cannot
    // be written whole (a full disk) is taken back, so that the file ends
    // with its last whole line and stays readable, and nothing more is
    // written to it.
    struct Output {
        std::FILE* file = nullptr;
        std::string path;
        std::uintmax_t kept = 0; // bytes written whole
        bool lost = false;
        std::string why; // the system's word for it
        void write(std::string_view bytes);
    };

  private:
    End record(Backend& platform);
    End replay(Backend& platform);
    GameExit play_shown(Backend& b);
    // The game ended as it did, unless a play or a cast was lost: then it
    // ends with EX_IOERR and says which.
    End ended(GameExit exit, std::string message = {});

    Language language_;
    PlayOptions options_;
    bool resume_ = false;
    Shown shown_;
    std::optional<Play> play_;
    Output record_;
    Output cast_;
};

} // namespace yq
