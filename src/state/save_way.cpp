#include "state/save_way.hpp"

#include <string_view>
#include <vector>

namespace yq {
namespace {

// More links than this on one way are taken for a loop, as the kernel does.
constexpr int most_links = 40;
// How far up a folder is looked for inside the game folder.
constexpr int deepest = 256;

class Way {
  public:
    explicit Way(SaveFiles& files) : files_(files) {}

    // The folder a path leads into from `at`, and the path's last name.
    std::optional<SavePlace> to_last_name(std::unique_ptr<Folder> at, std::string_view path) {
        std::size_t root = 0;
        if (auto top = files_.root_of(path, root)) {
            at = std::move(top);
            path.remove_prefix(root);
        }
        std::vector<std::string> names = split(path);
        if (names.empty() || !at) return std::nullopt;
        for (std::size_t i = 0; i + 1 < names.size() && at; ++i)
            at = into(std::move(at), names[i]);
        if (!at) return std::nullopt;
        return SavePlace{std::move(at), names.back(), {}};
    }

    // The folder of that name in `at`, through the links the rule follows.
    std::unique_ptr<Folder> into(std::unique_ptr<Folder> at, const std::string& name) {
        if (name == ".") return at;
        if (name == "..") {
            auto up = at->parent();
            return up ? std::move(up) : std::move(at); // above the top is the top
        }
        Entry e = at->look(name);
        if (e.kind == Entry::Kind::folder) return at->open(name);
        if (e.kind != Entry::Kind::link) return nullptr;
        auto place = follow(*at, name);
        if (!place) return nullptr;
        return into(std::move(place->folder), place->name);
    }

    // Where the link of that name in `at` leads, when the rule lets it be
    // followed.
    std::optional<SavePlace> follow(Folder& at, const std::string& name) {
        if (++links_ > most_links) return std::nullopt;
        std::optional<Link> link = at.read_link(name);
        if (!link || !link->owned || link->text.empty()) return std::nullopt;
        auto from = at.again();
        if (!from) return std::nullopt;
        return to_last_name(std::move(from), link->text);
    }

  private:
    std::vector<std::string> split(std::string_view path) const {
        std::vector<std::string> names;
        std::string_view parts = files_.separators();
        while (!path.empty()) {
            std::size_t end = path.find_first_of(parts);
            std::string_view name = path.substr(0, end);
            if (!name.empty()) names.emplace_back(name);
            if (end == std::string_view::npos) break;
            path.remove_prefix(end + 1);
        }
        return names;
    }

    SaveFiles& files_;
    int links_ = 0;
};

// The game folder, when it is the player's.
std::unique_ptr<Folder> players_game_folder(SaveFiles& files) {
    auto game = files.current();
    if (!game || !game->owned()) return nullptr;
    return game;
}

// Is `at`, or a folder above it, the game folder?
bool inside(Folder& game, std::unique_ptr<Folder> at) {
    for (int i = 0; i < deepest && at; ++i) {
        if (at->same_as(game)) return true;
        at = at->parent();
    }
    return false;
}

} // namespace

std::optional<SavePlace> save_place(SaveFiles& files) {
    auto game = players_game_folder(files);
    if (!game) return std::nullopt;
    // A missing save folder would lose the save without a word: it is made.
    if (game->look(save_folder_name).kind == Entry::Kind::missing &&
        !game->make(save_folder_name, false))
        return std::nullopt;
    Way way(files);
    auto start = game->again();
    if (!start) return std::nullopt;
    std::optional<SavePlace> place =
        SavePlace{way.into(std::move(start), save_folder_name), save_file_name, {}};
    bool through_a_link = false;
    while (place && place->folder) {
        place->entry = place->folder->look(place->name);
        if (place->entry.kind != Entry::Kind::link) break;
        // A link is kept: the file it points to takes the save.
        place = way.follow(*place->folder, place->name);
        through_a_link = true;
    }
    if (!place || !place->folder || !place->folder->owned()) return std::nullopt;
    const Entry& e = place->entry;
    if (e.kind == Entry::Kind::file) return e.owned ? std::move(place) : std::nullopt;
    if (e.kind != Entry::Kind::missing) return std::nullopt;
    // A link to a file not made yet makes it only inside the game folder.
    if (through_a_link && !inside(*game, place->folder->again())) return std::nullopt;
    return place;
}

std::unique_ptr<Folder> own_save_folder(SaveFiles& files) {
    auto game = players_game_folder(files);
    if (!game || game->look(save_folder_name).kind != Entry::Kind::folder) return nullptr;
    auto folder = game->open(save_folder_name);
    if (!folder || !folder->owned()) return nullptr;
    return folder;
}

} // namespace yq
