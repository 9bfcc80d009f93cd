// The login screen, the first screen of every run: the player types a save
// code (or --continue takes the saved one) and the game state is set from
// it, or the run ends with the code's error.
#pragma once

#include <string>

#include "console/console.hpp"

namespace yq {

// Reads a code and sets coin, cs[1] and ac[0], or shows the error and ends
// the run with its number as exit status.
void read(Handle h);

// Turns --continue on or off for the login of this run.
void continue_from_save(bool on);

// The code the login reads. Under --continue it is the save file's, shown
// after the prompt as if typed; when the file holds no code the login can
// load, a grey line says so and the player types one, as without it.
std::string login_code(Handle h);

} // namespace yq
