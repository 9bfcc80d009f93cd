/*
 * Moves the process into its executable's folder when the current one lacks the notice and that
 * one has it; false means the current folder was kept, whether by choice or after a failure.
 */
#include "state/exe_folder.hpp"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace yq {

bool enter_exe_folder() {
    namespace fs = std::filesystem;
    const fs::path notice = fs::path("strings") / "notice1.rtq";
    std::error_code ec;
    if (fs::is_regular_file(notice, ec)) return false;
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) return false;
        // A path cut short reports the whole buffer size, so 260 characters in the first 260-wide
        // buffer mean another try with 520.
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2); // a long path: try again with more room
    }
    fs::path folder = fs::path(exe).parent_path();
    if (!fs::is_regular_file(folder / notice, ec)) return false;
    fs::current_path(folder, ec);
    return !ec;
}

} // namespace yq
