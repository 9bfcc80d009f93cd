// The four-character save code that carries progress between runs, and the
// writer of the save file.
#pragma once

#include <string>
#include <string_view>

namespace yq {

// Builds a save code: coin symbol, progress symbol, achievement letter,
// reserved letter.
std::string out(int coin, int progress, int achievement, int reserved);
// The coin value of a code's first character (0 when it is none of ours).
int in_coin(std::string code);

// What a typed code loads, or which error refuses it.
struct Loaded {
    int error = 0; // 0 loaded, 1 bad position 1, 2 bad position 2
    int coin = 0;
    int progress = 0;
    int achievement = 0;
};
Loaded decode(std::string_view code);

// Writes the code to ./file/userdata.txt, whole or not at all. Returns
// false when the save could not be written.
bool output(std::string code);

// Saves the game as it stands: the code of coin, cs[1], ac[0] and cs[0],
// written by `output`. The home screen's key 0, a level's first win and
// level 4's achievement save this way.
struct Saved {
    std::string code;
    bool written = false;
};
Saved save_progress();

// Removes the temporary files that saves killed before their rename left
// beside the save file (only those, and only once they are a minute old).
void remove_stale_temporaries();

inline constexpr const char* save_path = "./file/userdata.txt";

} // namespace yq
