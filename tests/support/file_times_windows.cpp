// File times on Windows: the library sets them with _wutime, which cannot
// open a folder, so the handle is opened here with backup semantics.
#include <windows.h>

#include "support/files.hpp"

namespace yq::test {

void make_old(const std::filesystem::path& p, std::chrono::seconds age) {
    HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::filesystem::filesystem_error(
            "make_old", p,
            std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(age.count()) * 10'000'000; // 100 ns steps
    FILETIME then{t.LowPart, t.HighPart};
    BOOL set = SetFileTime(h, nullptr, nullptr, &then);
    CloseHandle(h);
    if (!set)
        throw std::filesystem::filesystem_error(
            "make_old", p,
            std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

} // namespace yq::test
