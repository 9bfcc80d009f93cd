// The file-system operations that a save needs, one implementation per
// platform (save_file_posix.cpp, save_file_windows.cpp). They do what they
// are told and say whether it worked; what makes a save fail, when to write
// in place and what is written are decided once, in save.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yq {

// What a path holds, once links are followed.
struct FileState {
    bool exists = false;   // something stands at the path
    bool writable = false; // a plain file that its mode (or attribute) lets be written
    unsigned mode = 0;     // its permission bits, for its replacement (POSIX)
};

// The result of writing a fresh temporary file.
struct Temporary {
    enum class Outcome {
        written, // made, written whole and flushed to the disk
        refused, // the folder would not take a new file
        failed,  // made but not written (and removed again)
    };
    Outcome outcome = Outcome::refused;
    std::string path;
};

// One name in a folder.
struct FolderEntry {
    std::string name;
    bool regular = false;         // a plain file: no folder, no link
    std::int64_t age_seconds = 0; // since it was last written
};

class SaveFiles {
  public:
    virtual ~SaveFiles() = default;

    // Makes the folder when it is missing; true when a folder stands there.
    virtual bool make_folder(const std::string& folder) = 0;
    // The path of the file that `path` names once symbolic links are
    // followed (itself when it is no link, or missing); nothing when the
    // links go round.
    virtual std::optional<std::string> resolve(const std::string& path) = 0;
    virtual FileState state_of(const std::string& path) = 0;
    // The permission bits a newly made file gets.
    virtual unsigned new_file_mode() = 0;
    // Makes a new file named `prefix` and six letters or digits, writes the
    // bytes into it with the given mode and flushes it to the disk.
    virtual Temporary write_temporary(const std::string& prefix, std::string_view bytes,
                                      unsigned mode) = 0;
    // Writes the bytes over an existing file from its start, cuts it there
    // and flushes it to the disk.
    virtual bool write_in_place(const std::string& path, std::string_view bytes) = 0;
    // Puts `from` in the place of `to` in one step, replacing it.
    virtual bool replace(const std::string& from, const std::string& to) = 0;
    // Flushes the folder's names to the disk, so that a replace survives a
    // power cut.
    virtual bool sync_folder(const std::string& folder) = 0;
    virtual void remove(const std::string& path) = 0;
    virtual std::vector<FolderEntry> list(const std::string& folder) = 0;
};

// This platform's file system (each platform's own save files define it).
SaveFiles& platform_save_files();

// The file system that saves use: the one the platform's start names (or a
// test's own); none until then, and every save fails.
SaveFiles& save_files();
void set_save_files(SaveFiles* files);

} // namespace yq
