// The code kept in the save file, as --continue and a recorded play read it.
#pragma once

#include <optional>
#include <string>

namespace yq {

// The code in the save file at the path, when the file can be read and
// holds one that loads: its first token, printable ASCII only.
std::optional<std::string> saved_code(const char* path);

} // namespace yq
