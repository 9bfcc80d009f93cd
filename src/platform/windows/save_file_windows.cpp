// The game's file system on Windows: CreateFileW, FlushFileBuffers and
// MoveFileExW, which replaces the file and returns only once the move is on
// the disk. Links are reparse points (symbolic links and junctions): opened
// as themselves (FILE_FLAG_OPEN_REPARSE_POINT), their owners read from the
// handle. A folder is held open without FILE_SHARE_DELETE, so that it
// cannot be renamed or replaced while the game works inside it.
#include <aclapi.h>
#include <optional>
#include <utility>
#include <vector>
#include <windows.h>
#include <winioctl.h>

#include "state/save_file.hpp"

namespace yq {
namespace {

// FILETIME counts 100 ns steps.
constexpr std::int64_t filetime_per_second = 10'000'000;

std::wstring wide(std::string_view utf8) {
    std::wstring w;
    int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n > 0) {
        w.resize(static_cast<std::size_t>(n));
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    }
    for (auto& ch : w)
        if (ch == L'/') ch = L'\\';
    return w;
}

std::string narrow(std::wstring_view name) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr,
                                  0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), s.data(), n,
                          nullptr, nullptr);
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

// The player, as Windows names owners: the process's user, and the owner it
// gives what it makes (the Administrators group, for an administrator).
struct Player {
    std::vector<unsigned char> user, default_owner;
    Player() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        user = information(token, TokenUser);
        default_owner = information(token, TokenOwner);
        ::CloseHandle(token);
    }
    static std::vector<unsigned char> information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
        DWORD size = 0;
        ::GetTokenInformation(token, what, nullptr, 0, &size);
        std::vector<unsigned char> bytes(size);
        if (size == 0 || !::GetTokenInformation(token, what, bytes.data(), size, &size))
            bytes.clear();
        return bytes;
    }
    bool is(PSID owner) const {
        if (!user.empty() &&
            ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid))
            return true;
        if (!default_owner.empty() &&
            ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(default_owner.data())->Owner))
            return true;
        // The system itself, as root is on POSIX.
        return ::IsWellKnownSid(owner, WinLocalSystemSid) ||
               ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    }
};

const Player& player() {
    static const Player p;
    return p;
}

bool owned_by_player(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &sd) != ERROR_SUCCESS)
        return false;
    bool mine = owner != nullptr && player().is(owner);
    ::LocalFree(sd);
    return mine;
}

// A link is a reparse point of these kinds; others (a cloud file's
// placeholder, a deduplicated file) are the file or folder they stand for.
bool is_link_tag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

struct Opened {
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    Opened() = default;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    explicit operator bool() const { return h != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(h, INVALID_HANDLE_VALUE); }
};

// The name itself, never what a link points to.
void open_itself(Opened& o, const std::wstring& path, DWORD access, DWORD share) {
    o.h = ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!o) o.error = ::GetLastError();
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held folder may be read and written by others, not renamed or removed.
constexpr DWORD share_but_delete = FILE_SHARE_READ | FILE_SHARE_WRITE;

Entry entry_of(HANDLE h) {
    Entry e;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) {
        e.kind = Entry::Kind::other;
        return e;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                ::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
                is_link_tag(tag.ReparseTag);
    bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.kind = link                                 ? Entry::Kind::link
             : folder                             ? Entry::Kind::folder
             : ::GetFileType(h) == FILE_TYPE_DISK ? Entry::Kind::file
                                                  : Entry::Kind::other;
    e.owned = owned_by_player(h);
    // The read-only attribute is the player's "do not overwrite".
    e.writable =
        e.kind == Entry::Kind::file && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    e.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    e.age_seconds = (as_count(now) - as_count(info.ftLastWriteTime)) / filetime_per_second;
    return e;
}

// A reparse point's data, as FSCTL_GET_REPARSE_POINT gives it (the layout
// Windows documents for symbolic links and mount points).
struct ReparseData {
    ULONG tag;
    USHORT length;
    USHORT reserved;
    USHORT substitute_offset;
    USHORT substitute_length;
    USHORT print_offset;
    USHORT print_length;
    // A symbolic link has flags here; a mount point its path at once.
};

// The path a link holds, as text: relative as written, or absolute as a
// drive's path (C:\...).
std::optional<std::wstring> link_text(HANDLE h) {
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got < sizeof(ReparseData))
        return std::nullopt;
    const auto* data = reinterpret_cast<const ReparseData*>(buffer.data());
    std::size_t paths = sizeof(ReparseData);
    if (data->tag == IO_REPARSE_TAG_SYMLINK)
        paths += sizeof(ULONG);
    else if (data->tag != IO_REPARSE_TAG_MOUNT_POINT)
        return std::nullopt;
    std::size_t from = paths + data->substitute_offset;
    if (from + data->substitute_length > got) return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(buffer.data() + from),
                      data->substitute_length / sizeof(wchar_t));
    // The system's own spelling of a drive path.
    if (text.starts_with(L"\\??\\")) text.erase(0, 4);
    return text;
}

class Lock final : public Held {
  public:
    explicit Lock(HANDLE h) : h_(h) {}
    ~Lock() override { ::CloseHandle(h_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    HANDLE h_;
};

class WindowsFolder final : public Folder {
  public:
    WindowsFolder(HANDLE h, std::wstring path) : h_(h), path_(std::move(path)) {}
    ~WindowsFolder() override { ::CloseHandle(h_); }
    WindowsFolder(const WindowsFolder&) = delete;
    WindowsFolder& operator=(const WindowsFolder&) = delete;

    // Holds the folder at the path, when a folder (and no link) is there.
    static std::unique_ptr<Folder> at(std::wstring path) {
        while (path.size() > 3 && path.back() == L'\\')
            path.pop_back();
        Opened o;
        open_itself(o, path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                    share_but_delete);
        if (!o || entry_of(o.h).kind != Entry::Kind::folder) return nullptr;
        return std::make_unique<WindowsFolder>(o.release(), std::move(path));
    }

    bool owned() override { return owned_by_player(h_); }

    bool same_as(const Folder& other) override {
        const auto* o = dynamic_cast<const WindowsFolder*>(&other);
        BY_HANDLE_FILE_INFORMATION a{}, b{};
        return o != nullptr && ::GetFileInformationByHandle(h_, &a) &&
               ::GetFileInformationByHandle(o->h_, &b) &&
               a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
               a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    }

    std::unique_ptr<Folder> again() override {
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!::DuplicateHandle(::GetCurrentProcess(), h_, ::GetCurrentProcess(), &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS))
            return nullptr;
        return std::make_unique<WindowsFolder>(copy, path_);
    }

    std::unique_ptr<Folder> parent() override {
        auto slash = path_.find_last_of(L'\\');
        // A drive's root ("C:\") is the top.
        if (slash == std::wstring::npos || path_.size() <= 3) return nullptr;
        std::wstring up = path_.substr(0, slash);
        if (up.size() == 2 && up[1] == L':') up += L'\\';
        return at(up);
    }

    Entry look(const std::string& name) override {
        Opened o;
        open_itself(o, child(name), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all);
        if (!o) {
            Entry e;
            if (o.error != ERROR_FILE_NOT_FOUND && o.error != ERROR_PATH_NOT_FOUND)
                e.kind = Entry::Kind::other;
            return e;
        }
        return entry_of(o.h);
    }

    std::unique_ptr<Folder> open(const std::string& name) override { return at(child(name)); }

    bool make(const std::string& name, bool) override {
        // A new folder takes its parent's permissions: the player's own
        // folder under %LOCALAPPDATA% is theirs alone already.
        if (!::CreateDirectoryW(child(name).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        return look(name).kind == Entry::Kind::folder;
    }

    std::optional<Link> read_link(const std::string& name) override {
        Opened o;
        open_itself(o, child(name), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all);
        if (!o || entry_of(o.h).kind != Entry::Kind::link) return std::nullopt;
        std::optional<std::wstring> text = link_text(o.h);
        if (!text) return std::nullopt;
        return Link{narrow(*text), owned_by_player(o.h)};
    }

    Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                              unsigned) override {
        Temporary t;
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int i = 0; i < temporary_name_tries && file == INVALID_HANDLE_VALUE; ++i) {
            t.name = temporary_name(prefix);
            file = ::CreateFileW(child(t.name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (file == INVALID_HANDLE_VALUE) return t;
        bool ok = write_all(file, bytes) && ::FlushFileBuffers(file);
        ok = ::CloseHandle(file) && ok;
        if (!ok) ::DeleteFileW(child(t.name).c_str());
        t.outcome = ok ? Temporary::Outcome::written : Temporary::Outcome::failed;
        return t;
    }

    bool write_new(const std::string& name, std::string_view bytes, unsigned) override {
        HANDLE file = ::CreateFileW(child(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bool ok = write_all(file, bytes);
        return ::CloseHandle(file) && ok;
    }

    bool write_in_place(const std::string& name, std::string_view bytes) override {
        Opened o;
        open_itself(o, child(name), GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0);
        if (!o) return false;
        Entry e = entry_of(o.h);
        if (e.kind != Entry::Kind::file || !e.owned) return false;
        // Written over the old code before the rest is cut off, so that the
        // file is never empty on the way.
        return write_all(o.h, bytes) && ::SetEndOfFile(o.h) && ::FlushFileBuffers(o.h);
    }

    bool replace(const std::string& from, const std::string& to) override {
        return ::MoveFileExW(child(from).c_str(), child(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }

    // MOVEFILE_WRITE_THROUGH has already put the folder's change on the disk.
    bool sync() override { return true; }

    void remove(const std::string& name) override {
        std::wstring path = child(name);
        if (!::DeleteFileW(path.c_str())) ::RemoveDirectoryW(path.c_str()); // a folder's link
    }

    bool remove_folder(const std::string& name) override {
        return ::RemoveDirectoryW(child(name).c_str()) != 0;
    }

    std::vector<FolderEntry> list() override {
        std::vector<FolderEntry> names;
        WIN32_FIND_DATAW found;
        HANDLE search = ::FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            std::wstring_view n = found.cFileName;
            if (n == L"." || n == L"..") continue;
            std::string name = narrow(n);
            names.push_back({name, look(name)});
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

    std::unique_ptr<Held> hold(const std::string& name) override {
        // Shared with nobody: a second hold fails while the first lives,
        // and the folder cannot be removed under it.
        HANDLE h = ::CreateFileW(child(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<Lock>(h);
    }

  private:
    std::wstring child(const std::string& name) const {
        std::wstring p = path_;
        if (!p.ends_with(L'\\')) p += L'\\';
        return p + wide(name);
    }

    HANDLE h_;
    std::wstring path_;
};

// The path the system gives a folder once every link on the way is
// followed.
std::optional<std::wstring> final_path(const std::wstring& path) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring name(32768, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(h);
    if (n == 0 || n >= name.size()) return std::nullopt;
    name.resize(n);
    if (name.starts_with(L"\\\\?\\") && name.size() > 6 && name[5] == L':') name.erase(0, 4);
    return name;
}

// "C:\", "C:/" or "\\?\C:\": the length of that beginning, or 0.
std::size_t drive_root_length(std::string_view path) {
    if (path.starts_with("\\\\?\\")) {
        std::size_t rest = drive_root_length(path.substr(4));
        return rest == 0 ? 0 : rest + 4;
    }
    bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? 3 : 0;
}

class WindowsFiles final : public SaveFiles {
  public:
    std::unique_ptr<Folder> current() override {
        DWORD n = ::GetCurrentDirectoryW(0, nullptr);
        std::wstring here(n, L'\0');
        n = ::GetCurrentDirectoryW(n, here.data());
        if (n == 0 || n >= here.size()) return nullptr;
        here.resize(n);
        return open_wide(here);
    }

    std::unique_ptr<Folder> open_folder(const std::string& path) override {
        return open_wide(wide(path));
    }

    std::unique_ptr<Folder> root_of(std::string_view path, std::size_t& length) override {
        length = drive_root_length(path);
        if (length == 0) return nullptr;
        std::wstring root = wide(path.substr(length - 3, 2)) + L"\\";
        return WindowsFolder::at(root);
    }

    std::string_view separators() override { return "/\\"; }

    // A new file takes its folder's permissions; there are no mode bits.
    unsigned new_file_mode() override { return 0; }

    FileRead read_file(const std::string& path, std::size_t limit) override {
        FileRead r;
        std::wstring w = wide(path);
        DWORD attributes = ::GetFileAttributesW(w.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD e = ::GetLastError();
            if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
                r.outcome = FileRead::Outcome::missing;
            return r;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            r.outcome = FileRead::Outcome::not_a_file;
            return r;
        }
        HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return r;
        // A device (NUL, CON) or a pipe is not read.
        if (::GetFileType(h) != FILE_TYPE_DISK) {
            ::CloseHandle(h);
            r.outcome = FileRead::Outcome::not_a_file;
            return r;
        }
        r.bytes.resize(limit + 1);
        std::size_t got = 0;
        bool ok = true;
        while (got < r.bytes.size()) {
            DWORD n = 0;
            ok = ::ReadFile(h, r.bytes.data() + got, static_cast<DWORD>(r.bytes.size() - got), &n,
                            nullptr) != 0;
            if (!ok || n == 0) break;
            got += n;
        }
        ::CloseHandle(h);
        if (!ok) return FileRead{};
        r.cut = got > limit;
        r.bytes.resize(r.cut ? limit : got);
        r.outcome = FileRead::Outcome::read;
        return r;
    }

  private:
    static std::unique_ptr<Folder> open_wide(const std::wstring& path) {
        std::optional<std::wstring> real = final_path(path);
        return real ? WindowsFolder::at(*real) : nullptr;
    }
};

} // namespace

SaveFiles& platform_save_files() {
    static WindowsFiles files;
    return files;
}

} // namespace yq
