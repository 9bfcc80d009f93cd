/*
 * Looks for the notice file in the current folder, then beside the program, and moves there only
 * on the second; a failed lookup counts as absent.
 */
#include "platform/windows/exe_folder.hpp"

#include <filesystem>
#include <system_error>

#include "state/game_folder.hpp"

namespace yq {

bool enter_exe_folder(const std::optional<std::filesystem::path>& exe) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(notice_file, ec)) return false;
    if (!exe) return false;
    fs::path folder = exe->parent_path();
    if (!fs::is_regular_file(folder / notice_file, ec)) return false;
    // Success clears ec, so an error left by the lookups above cannot spoil the result.
    fs::current_path(folder, ec);
    return !ec;
}

} // namespace yq
