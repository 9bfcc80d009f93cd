// The save's file system on Windows: CreateFileW, FlushFileBuffers and
// MoveFileExW, which replaces the file and returns only once the move is on
// the disk.
#include <random>

#include <windows.h>

#include "state/save_file.hpp"

namespace yq {
namespace {

// Tries at fresh temporary names before the folder counts as refusing.
constexpr int name_tries = 100;
// FILETIME counts 100 ns steps.
constexpr std::int64_t filetime_per_second = 10'000'000;

std::wstring wide(const std::string& path) {
    std::wstring w;
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (n > 0) {
        w.resize(static_cast<std::size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), w.data(), n);
    }
    for (auto& ch : w)
        if (ch == L'/') ch = L'\\';
    return w;
}

std::string narrow(const wchar_t* name) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

std::int64_t as_count(FILETIME t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                     t.dwLowDateTime);
}

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) ||
            wrote == 0)
            return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

std::string random_letters(std::mt19937& rng) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[pick(rng)];
    return s;
}

class WindowsFiles final : public SaveFiles {
  public:
    bool make_folder(const std::string& folder) override {
        std::wstring w = wide(folder);
        if (!::CreateDirectoryW(w.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        DWORD attributes = ::GetFileAttributesW(w.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Links to save files are a POSIX habit; MoveFileExW works on the path.
    std::optional<std::string> resolve(const std::string& path) override { return path; }

    FileState state_of(const std::string& path) override {
        FileState s;
        DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return s;
        s.exists = true;
        // The read-only attribute is the player's "do not overwrite".
        s.writable = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
        return s;
    }

    // A new file takes its folder's permissions; there are no mode bits.
    unsigned new_file_mode() override { return 0; }

    Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                              unsigned) override {
        static std::mt19937 rng{std::random_device{}()};
        Temporary t;
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int i = 0; i < name_tries && file == INVALID_HANDLE_VALUE; ++i) {
            t.path = prefix + random_letters(rng);
            file = ::CreateFileW(wide(t.path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (file == INVALID_HANDLE_VALUE) return t;
        bool ok = write_all(file, bytes) && ::FlushFileBuffers(file);
        ok = ::CloseHandle(file) && ok;
        if (!ok) ::DeleteFileW(wide(t.path).c_str());
        t.outcome = ok ? Temporary::Outcome::written : Temporary::Outcome::failed;
        return t;
    }

    bool write_in_place(const std::string& path, std::string_view bytes) override {
        HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        // Written over the old code before the rest is cut off, so that the
        // file is never empty on the way.
        bool ok = write_all(file, bytes) && ::SetEndOfFile(file) && ::FlushFileBuffers(file);
        return ::CloseHandle(file) && ok;
    }

    bool replace(const std::string& from, const std::string& to) override {
        return ::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }

    // MOVEFILE_WRITE_THROUGH has already put the folder's change on the disk.
    bool sync_folder(const std::string&) override { return true; }

    void remove(const std::string& path) override { ::DeleteFileW(wide(path).c_str()); }

    std::vector<FolderEntry> list(const std::string& folder) override {
        std::vector<FolderEntry> names;
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW(wide(folder + "/*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        FILETIME now_time;
        ::GetSystemTimeAsFileTime(&now_time);
        std::int64_t now = as_count(now_time);
        do {
            FolderEntry e;
            e.name = narrow(found.cFileName);
            e.regular = (found.dwFileAttributes &
                         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
            e.age_seconds = (now - as_count(found.ftLastWriteTime)) / filetime_per_second;
            names.push_back(std::move(e));
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }
};

} // namespace

SaveFiles& platform_save_files() {
    static WindowsFiles files;
    return files;
}

} // namespace yq
