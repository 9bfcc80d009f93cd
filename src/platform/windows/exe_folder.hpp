// Windows: the unpacked game folder is where yanqing.exe lies. Started from
// elsewhere (a shortcut, another folder's prompt) the game changes into its
// own folder, so that the notice board and the saves are found there.
#pragma once

#include <filesystem>
#include <optional>

namespace yq {

// When the current folder holds no strings\notice1.rtq and the exe's folder
// does, makes the exe's folder the current one. True when it changed.
bool enter_exe_folder(const std::optional<std::filesystem::path>& executable);

} // namespace yq
