// The file-system operations the game needs, one implementation per
// platform (save_file_posix.cpp, save_file_windows.cpp): reading the few
// files it reads, and the steps of a save. They do what they are told and
// say whether it worked; which way a save may go, when to write in place,
// what is written and what a clean-up removes are decided once, in save.cpp.
//
// A save goes through folders opened once and held (a descriptor, a
// handle): every step happens in the very folder that was looked at, however
// its names are changed meanwhile, and no step follows a link by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace yq {

// A temporary's name: the prefix and six letters or digits, fresh each call;
// a port tries this many names before it gives up.
inline std::string temporary_name(const std::string& prefix) {
    static std::mt19937 rng{std::random_device{}()};
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
        name += letters[pick(rng)];
    return name;
}
inline constexpr int temporary_name_tries = 100;

// What stands at a name in a folder; a link is not followed.
struct Entry {
    enum class Kind { missing, folder, file, link, other };
    Kind kind = Kind::missing;
    // Its owner is the player running the game, or the system itself (root,
    // an administrator), who may change anything anyway.
    bool owned = false;
    bool writable = false; // a plain file that its mode (or attribute) lets be written
    unsigned mode = 0;     // its permission bits, for its replacement (POSIX)
    std::uint64_t size = 0;
    std::int64_t age_seconds = 0; // since it was last written
};

struct FolderEntry {
    std::string name;
    Entry entry;
};

// The text of a symbolic link (or of a Windows reparse point, as the path
// it leads to), and whether the player or the system owns the link itself.
struct Link {
    std::string text;
    bool owned = false;
};

// The result of writing a fresh temporary file.
struct Temporary {
    enum class Outcome {
        written, // made, written whole and flushed to the disk
        refused, // the folder would not take a new file
        failed,  // made but not written (and removed again)
    };
    Outcome outcome = Outcome::refused;
    std::string name;
};

// A file the game reads (the notice, the save that --continue takes): only
// a plain file is read, and no further than the limit.
struct FileRead {
    enum class Outcome {
        read,       // bytes holds the file, or its first `limit` bytes
        missing,    // nothing stands at the path
        not_a_file, // a folder, a FIFO, a device: not opened, or not read
        failed,     // it could not be opened or read
    };
    Outcome outcome = Outcome::failed;
    std::string bytes;
    bool cut = false; // the file holds more than the limit
};

// A lock that a running game holds and a dead one has let go (see hold()).
class Held {
  public:
    virtual ~Held() = default;
};

// A folder, opened and held until the object goes.
class Folder {
  public:
    virtual ~Folder() = default;

    // Its owner is the player or the system.
    virtual bool owned() = 0;
    // The same folder as `other` (both from the same file system object).
    virtual bool same_as(const Folder& other) = 0;
    // Another hold of the same folder.
    virtual std::unique_ptr<Folder> again() = 0;
    // The folder that holds it; nothing at the top.
    virtual std::unique_ptr<Folder> parent() = 0;

    virtual Entry look(const std::string& name) = 0;
    // The folder at the name; nothing when none is there or a link is.
    virtual std::unique_ptr<Folder> open(const std::string& name) = 0;
    // Makes a folder of that name (`private_one`: for the player alone);
    // true when a folder stands there afterwards.
    virtual bool make(const std::string& name, bool private_one) = 0;
    // The link at the name; nothing when no link is there.
    virtual std::optional<Link> read_link(const std::string& name) = 0;

    // Makes a new file named `prefix` and six letters or digits, writes the
    // bytes into it with the given mode and flushes it to the disk.
    virtual Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                                      unsigned mode) = 0;
    // Makes a new file of that name with the bytes (no file, no link may
    // stand there).
    virtual bool write_new(const std::string& name, std::string_view bytes, unsigned mode) = 0;
    // Writes the bytes over the existing plain file of that name, owned by
    // the player or the system, from its start, cuts it there and flushes it
    // to the disk.
    virtual bool write_in_place(const std::string& name, std::string_view bytes) = 0;
    // Puts `from` in the place of `to`, both in this folder, in one step.
    virtual bool replace(const std::string& from, const std::string& to) = 0;
    // Flushes the folder's names to the disk, so that a replace survives a
    // power cut.
    virtual bool sync() = 0;
    // Removes the name (a link itself, never what it points to).
    virtual void remove(const std::string& name) = 0;
    // Removes the empty folder of that name.
    virtual bool remove_folder(const std::string& name) = 0;
    virtual std::vector<FolderEntry> list() = 0;
    // Takes the lock of the file of that name (made when missing) for as
    // long as the result lives; nothing when another run holds it.
    virtual std::unique_ptr<Held> hold(const std::string& name) = 0;
};

class SaveFiles {
  public:
    virtual ~SaveFiles() = default;

    // The current folder: the game folder, once the start has entered it.
    virtual std::unique_ptr<Folder> current() = 0;
    // The folder at a path, found as the system finds it.
    virtual std::unique_ptr<Folder> open_folder(const std::string& path) = 0;
    // Where an absolute path begins ("/", a drive's root) and how many of
    // its bytes name that beginning; nothing for a relative path.
    virtual std::unique_ptr<Folder> root_of(std::string_view path, std::size_t& length) = 0;
    // The bytes that part the names of a path.
    virtual std::string_view separators() { return "/"; }
    // The permission bits a newly made file gets.
    virtual unsigned new_file_mode() = 0;
    // Keeps a save code somewhere of the platform's own as well (a web
    // page's storage), before the save file takes it; false when refused.
    virtual bool keep(std::string_view code) {
        (void)code;
        return true;
    }
    virtual FileRead read_file(const std::string& path, std::size_t limit) = 0;
};

// This platform's file system (each platform's own save files define it).
SaveFiles& platform_save_files();

// The file system that the game uses: the one the platform's start names
// (or a test's own); none until then, and every save fails.
SaveFiles& save_files();
void set_save_files(SaveFiles* files);

} // namespace yq
