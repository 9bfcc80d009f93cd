#include "state/save.hpp"

#include <algorithm>
#include <cctype>

#include "state/chapter.hpp"
#include "state/save_file.hpp"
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

constexpr const char* save_dir = "./file";
// A save writes a temporary file of this name and six letters or digits
// beside the save file, then renames it over.
constexpr std::string_view temporary_prefix = ".userdata.";
constexpr int temporary_letters = 6;
// A temporary this old belongs to no save still running.
constexpr std::int64_t stale_seconds = 60;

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

// The folder part of a path, "." when it has none.
std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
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
    bool make_folder(const std::string&) override { return false; }
    std::optional<std::string> resolve(const std::string&) override { return std::nullopt; }
    FileState state_of(const std::string&) override { return {}; }
    unsigned new_file_mode() override { return 0; }
    Temporary write_temporary(const std::string&, std::string_view, unsigned) override {
        return {};
    }
    bool write_in_place(const std::string&, std::string_view) override { return false; }
    bool replace(const std::string&, const std::string&) override { return false; }
    bool sync_folder(const std::string&) override { return false; }
    void remove(const std::string&) override {}
    std::vector<FolderEntry> list(const std::string&) override { return {}; }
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
    // A missing folder would lose the save without a word: make it.
    if (!fs.make_folder(save_dir)) return false;
    // A link is kept: the file it points to takes the save.
    std::optional<std::string> target = fs.resolve(save_path);
    if (!target) return false;
    // A save file the player made read-only stays as it is, even for root:
    // its mode bits decide.
    FileState now = fs.state_of(*target);
    if (now.exists && !now.writable) return false;

    // Write a fresh file beside the old one and rename it over, so that the
    // save file always holds one whole code, whenever the game dies.
    std::string folder = folder_of(*target);
    Temporary temp = fs.write_temporary(folder + "/" + std::string(temporary_prefix), code,
                                        now.exists ? now.mode : fs.new_file_mode());
    if (temp.outcome == Temporary::Outcome::refused)
        // A folder that takes no new file may still hold a save file that
        // can be written: the plain overwrite then keeps the save.
        return now.exists && fs.write_in_place(*target, code);
    if (temp.outcome != Temporary::Outcome::written) return false;
    if (!fs.replace(temp.path, *target)) {
        fs.remove(temp.path);
        return false;
    }
    return fs.sync_folder(folder);
}

Saved save_progress() {
    Saved s;
    s.code = out(coin, cs[1], ac[0], cs[0]);
    s.written = output(s.code);
    return s;
}

void remove_stale_temporaries() {
    SaveFiles& fs = save_files();
    std::optional<std::string> target = fs.resolve(save_path);
    if (!target) return;
    std::string folder = folder_of(*target);
    for (const FolderEntry& e : fs.list(folder))
        if (e.regular && is_temporary_name(e.name) && e.age_seconds > stale_seconds)
            fs.remove(folder + "/" + e.name);
}

} // namespace yq
