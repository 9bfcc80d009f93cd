#include "state/save.hpp"

#include <algorithm>
#include <cctype>

#include "state/chapter.hpp"
#include "state/save_file.hpp"
#include "state/save_way.hpp"
#include "state/state.hpp"

namespace yq {
namespace {

// The coin alphabet: the character at index i stands for 10 x i coins.
const std::string C_O_I_N = "x7Qm2Kd9ZrT4wBf6NjH8sLc3Vg";

// The progress alphabet, "0abcpf": the character at index p stands for
// progress p, the symbol each level of the chapter is written by.
std::string progress_alphabet() {
    std::string symbols(1, no_progress_symbols[0]);
    for (const ChapterLevel& level : chapter1)
        symbols += level.progress_symbols[0];
    return symbols;
}
const std::string CN1 = progress_alphabet();

// A save writes a temporary file of this name and six letters or digits
// beside the save file, then renames it over.
constexpr std::string_view temporary_prefix = ".userdata.";
constexpr int temporary_letters = 6;
// A temporary this old belongs to no save still running.
constexpr std::int64_t stale_seconds = 60;
// A temporary holds a code, or the part of one that was written.
constexpr std::uint64_t longest_code = 4;

SaveFiles* files_in_use = nullptr;

// Position 1 of a typed code: the progress whose symbols hold the byte,
// -1 when none does.
int progress_of(char ch) {
    if (no_progress_symbols.find(ch) != std::string_view::npos) return 0;
    for (std::size_t n = 0; n < chapter1.size(); ++n)
        if (chapter1[n].progress_symbols.find(ch) != std::string_view::npos)
            return static_cast<int>(n) + 1;
    return -1;
}

bool is_temporary_name(std::string_view name) {
    if (!name.starts_with(temporary_prefix)) return false;
    name.remove_prefix(temporary_prefix.size());
    return name.size() == temporary_letters && std::all_of(name.begin(), name.end(), [](char ch) {
               return std::isalnum(static_cast<unsigned char>(ch)) != 0;
           });
}

} // namespace

std::string out(int coin_count, int progress, int achievement, int reserved) {
    std::string code;
    int k = coin_count / 10;
    if (k >= 0 && k < static_cast<int>(C_O_I_N.size()))
        code += C_O_I_N[static_cast<std::size_t>(k)];
    code += CN1.at(static_cast<std::size_t>(progress));
    code += achievement != achievement_locked ? 'k' : 'a';
    code += reserved != reserved_clear ? 'm' : 'n';
    return code;
}

int in_coin(std::string code) {
    if (code.empty()) return 0;
    auto i = C_O_I_N.find(code[0]);
    return i == std::string::npos ? 0 : 10 * static_cast<int>(i);
}

Loaded decode(std::string_view code) {
    Loaded l;
    l.coin = in_coin(std::string(code));
    int p = code.size() > 1 ? progress_of(code[1]) : -1;
    if (p < 0) {
        l.error = 1;
        return l;
    }
    l.progress = p;
    char a = code.size() > 2 ? code[2] : '\0';
    if (a != 'a' && a != 'k') {
        l.error = 2;
        return l;
    }
    l.achievement = a == 'k' ? achievement_unlocked : achievement_locked;
    return l;
}

// A file system that takes no save at all, until the platform names its
// own: a save is then reported as failed, never lost in silence.
class NoFiles final : public SaveFiles {
  public:
    std::unique_ptr<Folder> current() override { return nullptr; }
    std::unique_ptr<Folder> open_folder(const std::string&) override { return nullptr; }
    std::unique_ptr<Folder> root_of(std::string_view, std::size_t&) override { return nullptr; }
    unsigned new_file_mode() override { return 0; }
    FileRead read_file(const std::string&, std::size_t) override { return {}; }
};

SaveFiles& save_files() {
    static NoFiles none;
    return files_in_use != nullptr ? *files_in_use : none;
}

void set_save_files(SaveFiles* files) {
    files_in_use = files;
}

// The code by value, as the game has always taken it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool output(std::string code) {
    SaveFiles& fs = save_files();
    std::optional<SavePlace> place = save_place(fs);
    if (!place) return false;
    Folder& folder = *place->folder;
    // A save file the player made read-only stays as it is, even for root:
    // its mode bits decide.
    const Entry& now = place->entry;
    bool exists = now.kind == Entry::Kind::file;
    if (exists && !now.writable) return false;
    if (!fs.keep(code)) return false;

    // Write a fresh file beside the old one and rename it over, so that the
    // save file always holds one whole code, whenever the game dies.
    Temporary temp = folder.write_temporary(std::string(temporary_prefix), code,
                                            exists ? now.mode : fs.new_file_mode());
    if (temp.outcome == Temporary::Outcome::refused)
        // A folder that takes no new file may still hold a save file that
        // can be written: the plain overwrite then keeps the save.
        return exists && folder.write_in_place(place->name, code);
    if (temp.outcome != Temporary::Outcome::written) return false;
    if (!folder.replace(temp.name, place->name)) {
        folder.remove(temp.name);
        return false;
    }
    return folder.sync();
}

Saved save_progress() {
    Saved s;
    s.code = out(coin, cs[1], ac[0], cs[0]);
    s.written = output(s.code);
    return s;
}

void remove_stale_temporaries() {
    // Only in the game folder's own file/: a link is never followed, and
    // only what a save of the player's leaves is taken away.
    std::unique_ptr<Folder> folder = own_save_folder(save_files());
    if (!folder) return;
    for (const FolderEntry& f : folder->list()) {
        const Entry& e = f.entry;
        if (e.kind == Entry::Kind::file && e.owned && e.size <= longest_code &&
            is_temporary_name(f.name) && e.age_seconds > stale_seconds)
            folder->remove(f.name);
    }
}

} // namespace yq
