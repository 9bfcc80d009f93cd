#include "run/scratch_folder.hpp"

#include <chrono>
#include <system_error>

#include "screens/screens.hpp"
#include "state/game_folder.hpp"
#include "state/save.hpp"
#include "state/save_way.hpp"

namespace yq {
namespace {

constexpr std::string_view scratch_prefix = "yanqing-replay-";
// Held by the running replay; a replay killed lets it go with its process.
constexpr const char* lock_name = ".in-use";
// A folder of ours without its lock yet is a replay just starting, unless
// it is this old.
constexpr std::int64_t starting_seconds = 60;
// The scratch folder is two deep; nothing of ours is deeper.
constexpr int deepest = 4;
// The save file is four bytes; a longer one is copied no further.
constexpr std::size_t longest_save = 4096;

std::filesystem::path temporary_path() {
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : temp;
}

std::unique_ptr<Folder> temporary_folder(SaveFiles& files) {
    std::filesystem::path temp = temporary_path();
    if (temp.empty()) return nullptr;
    return files.open_folder(temp.string());
}

// Removes the name in the folder and, when it is a folder of the player's
// (not a link to one), everything in it first. A link goes as itself.
void remove_tree(Folder& in, const std::string& name, int depth) {
    Entry e = in.look(name);
    if (e.kind != Entry::Kind::folder) {
        if (e.kind != Entry::Kind::missing) in.remove(name);
        return;
    }
    std::unique_ptr<Folder> sub = in.open(name);
    if (!sub || !sub->owned() || depth > deepest) return;
    for (const FolderEntry& f : sub->list())
        remove_tree(*sub, f.name, depth + 1);
    sub.reset();
    in.remove_folder(name);
}

// A name nobody has: the clock and a counter, tried until one is free.
std::string fresh_name(int attempt) {
    auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return std::string(scratch_prefix) + std::to_string(now + 7919ull * attempt);
}

} // namespace

ScratchFolder::ScratchFolder(SaveFiles& files) : files_(files) {
    std::error_code ec;
    home_ = std::filesystem::current_path(ec);
    temporary_ = temporary_folder(files_);
    if (ec || !temporary_) return;
    for (int i = 0; i < 100 && !folder_; ++i) {
        std::string name = fresh_name(i);
        if (temporary_->look(name).kind != Entry::Kind::missing) continue;
        if (!temporary_->make(name, true)) continue;
        folder_ = temporary_->open(name);
        if (folder_ && folder_->owned()) {
            name_ = name;
            break;
        }
        folder_.reset();
    }
    if (!folder_) return;
    // A file system with no locks (a web page's) has no other replay
    // either: the folder is then one of a replay just starting, for a while.
    in_use_ = folder_->hold(lock_name);
    if (!in_use_) folder_->remove(lock_name);

    // Only what a game folder holds for the game, as the game reads it.
    folder_->make("strings", false);
    folder_->make(save_folder_name, false);
    std::unique_ptr<Folder> strings = folder_->open("strings");
    FileRead notice = files_.read_file(notice_file, notice_limit + 1);
    if (strings && notice.outcome == FileRead::Outcome::read)
        strings->write_new("notice1.rtq", notice.bytes, 0644);
    else if (strings && notice.outcome == FileRead::Outcome::not_a_file)
        strings->make("notice1.rtq", false); // no file there either
    std::unique_ptr<Folder> saves = folder_->open(save_folder_name);
    FileRead save = files_.read_file(save_path, longest_save);
    if (saves && save.outcome == FileRead::Outcome::read && !save.cut) {
        // A save file the player made read-only stays so in the copy.
        auto perms = std::filesystem::status(save_path, ec).permissions();
        unsigned mode = ec ? 0644 : static_cast<unsigned>(perms) & 0777;
        saves->write_new(save_file_name, save.bytes, mode);
    }
    std::filesystem::current_path(std::filesystem::path(temporary_path()) / name_, ec);
    if (ec) folder_.reset();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    if (name_.empty() || !temporary_) return;
    folder_.reset();
    in_use_.reset();
    remove_tree(*temporary_, name_, 0);
}

void remove_stale_scratch_folders(SaveFiles& files) {
    std::unique_ptr<Folder> temporary = temporary_folder(files);
    if (!temporary) return;
    for (const FolderEntry& f : temporary->list()) {
        if (!f.name.starts_with(scratch_prefix) || f.entry.kind != Entry::Kind::folder ||
            !f.entry.owned)
            continue;
        std::unique_ptr<Folder> scratch = temporary->open(f.name);
        if (!scratch || !scratch->owned()) continue;
        if (scratch->look(lock_name).kind == Entry::Kind::missing) {
            if (f.entry.age_seconds <= starting_seconds) continue;
        } else {
            // Still held: a replay is playing in it.
            if (!scratch->hold(lock_name)) continue;
        }
        scratch.reset();
        remove_tree(*temporary, f.name, 0);
    }
}

} // namespace yq
