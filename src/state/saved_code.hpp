// --continue: the login takes the code of the save file, as if the player
// had typed it, instead of waiting for one.
#pragma once

#include <optional>
#include <string>

#include "console/backend.hpp"

namespace yq {

// Turns --continue on or off for the login of this run.
void continue_from_save(bool on);

// The code the login reads. Under --continue it is the save file's, shown
// after the prompt as if typed; when the file holds no code the login can
// load, a grey line says so and the player types one, as without it.
std::string login_code(Handle h);

// The code in the save file at the path, when the file can be read and
// holds one that loads: its first token, printable ASCII only.
std::optional<std::string> saved_code(const char* path);

} // namespace yq
