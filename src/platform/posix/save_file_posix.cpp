// The save's file system on POSIX: mkstemp, fsync and rename.
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/save_file.hpp"

namespace yq {
namespace {

// More links than this in a row are taken for a loop, as the kernel does.
constexpr int most_links = 40;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int open_retrying(const char* path, int flags) {
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

class PosixFiles final : public SaveFiles {
  public:
    bool make_folder(const std::string& folder) override {
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat st {};
        return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::optional<std::string> resolve(const std::string& path) override {
        std::string at = path;
        for (int i = 0; i < most_links; ++i) {
            struct stat st {};
            if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
            std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
            ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
            if (n < 0 || static_cast<std::size_t>(n) >= to.size()) return std::nullopt;
            to.resize(static_cast<std::size_t>(n));
            // A relative link is read from the folder that holds it.
            auto slash = at.rfind('/');
            if (to.starts_with('/') || slash == std::string::npos) {
                at = to;
            } else {
                at.resize(slash + 1);
                at += to;
            }
        }
        return std::nullopt;
    }

    FileState state_of(const std::string& path) override {
        FileState s;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return s;
        s.exists = true;
        s.mode = st.st_mode & 07777;
        // root may write whatever access() says: the mode bits decide too.
        s.writable = S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                     ::access(path.c_str(), W_OK) == 0;
        return s;
    }

    unsigned new_file_mode() override {
        // As a plain open() would make it: 0666 less the umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~static_cast<unsigned>(mask);
    }

    Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                              unsigned mode) override {
        Temporary t;
        std::string name = prefix + "XXXXXX";
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return t;
        t.path = name;
        bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, bytes) &&
                  ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) ::unlink(name.c_str());
        t.outcome = ok ? Temporary::Outcome::written : Temporary::Outcome::failed;
        return t;
    }

    bool write_in_place(const std::string& path, std::string_view bytes) override {
        int fd = open_retrying(path.c_str(), O_WRONLY);
        if (fd < 0) return false;
        // Written over the old code before the rest is cut off, so that the
        // file is never empty on the way.
        bool ok = write_all(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
                  ::fsync(fd) == 0;
        return ::close(fd) == 0 && ok;
    }

    bool replace(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0;
    }

    bool sync_folder(const std::string& folder) override {
        int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
        ::close(fd);
        return ok; // a file system that cannot sync a folder has nothing to sync
    }

    void remove(const std::string& path) override { ::unlink(path.c_str()); }

    std::vector<FolderEntry> list(const std::string& folder) override {
        std::vector<FolderEntry> names;
        DIR* d = ::opendir(folder.c_str());
        if (d == nullptr) return names;
        std::time_t now = std::time(nullptr);
        while (const dirent* e = ::readdir(d)) {
            FolderEntry entry;
            entry.name = e->d_name;
            struct stat st {};
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entry.regular = S_ISREG(st.st_mode);
            entry.age_seconds = static_cast<std::int64_t>(now - st.st_mtime);
            names.push_back(std::move(entry));
        }
        ::closedir(d);
        return names;
    }
};

} // namespace

SaveFiles& platform_save_files() {
    static PosixFiles files;
    return files;
}

} // namespace yq
