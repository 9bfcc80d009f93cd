// The game's file system on POSIX: every step of a save inside a folder
// descriptor (openat, renameat, unlinkat) with O_NOFOLLOW, owners and kinds
// read from the opened descriptors, fsync before a rename is trusted.
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/save_file.hpp"

namespace yq {
namespace {

// A folder held only to work inside it: Linux opens it without reading
// it, so that a folder the player may pass through but not list still
// takes a save, as the kernel's own path walk would.
#if defined(__linux__) && defined(O_PATH)
constexpr int hold_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int hold_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool owned_by_player(const struct stat& st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int open_at(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder's own contents, for reading or syncing (a held folder may be
// open for neither).
int readable(int dir) {
    return open_at(dir, ".", O_RDONLY | O_DIRECTORY);
}

Entry entry_of(const struct stat& st) {
    Entry e;
    e.kind = S_ISDIR(st.st_mode)   ? Entry::Kind::folder
             : S_ISREG(st.st_mode) ? Entry::Kind::file
             : S_ISLNK(st.st_mode) ? Entry::Kind::link
                                   : Entry::Kind::other;
    e.owned = owned_by_player(st);
    e.mode = st.st_mode & 07777;
    e.size = static_cast<std::uint64_t>(st.st_size);
    e.age_seconds = static_cast<std::int64_t>(std::time(nullptr) - st.st_mtime);
    return e;
}

class Lock final : public Held {
  public:
    explicit Lock(int fd) : fd_(fd) {}
    ~Lock() override { ::close(fd_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    int fd_;
};

class PosixFolder final : public Folder {
  public:
    explicit PosixFolder(int fd) : fd_(fd) {}
    ~PosixFolder() override { ::close(fd_); }
    PosixFolder(const PosixFolder&) = delete;
    PosixFolder& operator=(const PosixFolder&) = delete;

    // Takes over the descriptor; nothing for a failed open.
    static std::unique_ptr<Folder> of(int fd) {
        if (fd < 0) return nullptr;
        return std::make_unique<PosixFolder>(fd);
    }

    bool owned() override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 && owned_by_player(st);
    }

    bool same_as(const Folder& other) override {
        const auto* o = dynamic_cast<const PosixFolder*>(&other);
        struct stat a {
        }, b{};
        return o != nullptr && ::fstat(fd_, &a) == 0 && ::fstat(o->fd_, &b) == 0 &&
               a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    std::unique_ptr<Folder> again() override { return of(::fcntl(fd_, F_DUPFD_CLOEXEC, 0)); }

    std::unique_ptr<Folder> parent() override {
        auto up = of(open_at(fd_, "..", hold_flags));
        // The top is its own parent.
        if (up && up->same_as(*this)) return nullptr;
        return up;
    }

    Entry look(const std::string& name) override {
        struct stat st {};
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
        Entry e = entry_of(st);
        // root may write whatever access() says: the mode bits decide too.
        e.writable = e.kind == Entry::Kind::file && (e.mode & 0222) != 0 &&
                     ::faccessat(fd_, name.c_str(), W_OK, AT_EACCESS) == 0;
        return e;
    }

    std::unique_ptr<Folder> open(const std::string& name) override {
        return of(open_at(fd_, name.c_str(), hold_flags | O_NOFOLLOW));
    }

    bool make(const std::string& name, bool private_one) override {
        if (::mkdirat(fd_, name.c_str(), private_one ? 0700 : 0755) != 0 && errno != EEXIST)
            return false;
        return look(name).kind == Entry::Kind::folder;
    }

    std::optional<Link> read_link(const std::string& name) override {
        struct stat st {};
        std::string text(PATH_MAX, '\0');
        ssize_t n = -1;
#if defined(__linux__) && defined(O_PATH)
        // The link itself, held: its owner and its text are the same link's.
        int link = open_at(fd_, name.c_str(), O_PATH | O_NOFOLLOW);
        if (link < 0) return std::nullopt;
        if (::fstat(link, &st) == 0 && S_ISLNK(st.st_mode))
            n = ::readlinkat(link, "", text.data(), text.size());
        ::close(link);
#else
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            n = ::readlinkat(fd_, name.c_str(), text.data(), text.size());
#endif
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return std::nullopt;
        text.resize(static_cast<std::size_t>(n));
        return Link{text, owned_by_player(st)};
    }

    Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                              unsigned mode) override {
        Temporary t;
        int fd = -1;
        for (int i = 0; i < temporary_name_tries && fd < 0; ++i) {
            t.name = temporary_name(prefix);
            fd = open_at(fd_, t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return t;
        bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, bytes) &&
                  ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) ::unlinkat(fd_, t.name.c_str(), 0);
        t.outcome = ok ? Temporary::Outcome::written : Temporary::Outcome::failed;
        return t;
    }

    bool write_new(const std::string& name, std::string_view bytes, unsigned mode) override {
        int fd = open_at(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                         static_cast<mode_t>(mode));
        if (fd < 0) return false;
        bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, bytes);
        return ::close(fd) == 0 && ok;
    }

    bool write_in_place(const std::string& name, std::string_view bytes) override {
        // Not blocking on a FIFO put there meanwhile, which is no save file.
        int fd = open_at(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        struct stat st {};
        // Written over the old code before the rest is cut off, so that the
        // file is never empty on the way.
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && owned_by_player(st) &&
                  write_all(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                  ::fsync(fd) == 0;
        return ::close(fd) == 0 && ok;
    }

    bool replace(const std::string& from, const std::string& to) override {
        return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
    }

    bool sync() override {
        int fd = readable(fd_);
        if (fd < 0) return false;
        bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
        ::close(fd);
        return ok; // a file system that cannot sync a folder has nothing to sync
    }

    void remove(const std::string& name) override {
        ::unlinkat(fd_, name.c_str(), 0);
    }

    bool remove_folder(const std::string& name) override {
        return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
    }

    std::vector<FolderEntry> list() override {
        std::vector<FolderEntry> names;
        int fd = readable(fd_);
        DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
        if (d == nullptr) {
            if (fd >= 0) ::close(fd);
            return names;
        }
        while (const dirent* e = ::readdir(d)) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            names.push_back({std::string(name), entry_of(st)});
        }
        ::closedir(d);
        return names;
    }

    std::unique_ptr<Held> hold(const std::string& name) override {
        int fd = open_at(fd_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
        if (fd < 0) return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<Lock>(fd);
    }

  private:
    int fd_;
};

// Reads at most `limit` bytes, and one more to tell whether there is more.
FileRead read_regular(int fd, std::size_t limit) {
    FileRead r;
    r.bytes.resize(limit + 1);
    std::size_t got = 0;
    while (got < r.bytes.size()) {
        ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.bytes.clear();
            return r; // failed
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    r.cut = got > limit;
    r.bytes.resize(r.cut ? limit : got);
    r.outcome = FileRead::Outcome::read;
    return r;
}

class PosixFiles final : public SaveFiles {
  public:
    std::unique_ptr<Folder> current() override {
        return PosixFolder::of(open_at(AT_FDCWD, ".", hold_flags));
    }

    std::unique_ptr<Folder> open_folder(const std::string& path) override {
        return PosixFolder::of(open_at(AT_FDCWD, path.c_str(), hold_flags));
    }

    std::unique_ptr<Folder> root_of(std::string_view path, std::size_t& length) override {
        if (!path.starts_with('/')) return nullptr;
        length = 1;
        return PosixFolder::of(open_at(AT_FDCWD, "/", hold_flags));
    }

    unsigned new_file_mode() override {
        // As a plain open() would make it: 0666 less the umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~static_cast<unsigned>(mask);
    }

    FileRead read_file(const std::string& path, std::size_t limit) override {
        FileRead r;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) r.outcome = FileRead::Outcome::missing;
            return r;
        }
        // A device is not even opened: opening some does something.
        if (!S_ISREG(st.st_mode)) {
            r.outcome = FileRead::Outcome::not_a_file;
            return r;
        }
        // Not waiting for a writer, should a FIFO stand there by now.
        int fd = open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return r;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            r.outcome = FileRead::Outcome::not_a_file;
            return r;
        }
        r = read_regular(fd, limit);
        ::close(fd);
        return r;
    }
};

} // namespace

SaveFiles& platform_save_files() {
    static PosixFiles files;
    return files;
}

} // namespace yq
