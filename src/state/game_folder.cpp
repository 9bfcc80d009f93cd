/*
 * Settles which folder the game runs in, then moves the process there. The current folder and the
 * environment are gathered into a Surroundings, pick_game_folder turns that into a GameFolder
 * without touching the disk's contents, and enter_game_folder makes what is missing and changes
 * the current folder. A failure travels inside the GameFolder as an error with its exit status,
 * and a folder that already carries one is not entered.
 */
#include "state/game_folder.hpp"

#include <cstdlib>
#include <system_error>

#include "console/backend.hpp"

#ifndef YANQING_DATA_DIR
#define YANQING_DATA_DIR "/usr/local/share/games/yanqing"
#endif
#ifndef YANQING_DATA_FROM_BIN
#define YANQING_DATA_FROM_BIN "../share/games/yanqing"
#endif

namespace yq {
namespace {

namespace fs = std::filesystem;

GameFolder failed(GameFolder folder, Words why, int status) {
    folder.error = std::move(why);
    folder.status = status;
    return folder;
}

// The player's own folder. Relative values of these variables are ignored,
// as the XDG base directory rules ask.
GameFolder own_folder(const Surroundings& around) {
    GameFolder folder;
    folder.source = GameFolder::Source::own;
    // A relative value falls through to HOME instead of failing: XDG_DATA_HOME=data with
    // HOME=/home/me gives /home/me/.local/share/yanqing.
    if (around.xdg_data_home && fs::path(*around.xdg_data_home).is_absolute()) {
        folder.path = fs::path(*around.xdg_data_home) / "yanqing";
    } else if (around.home && fs::path(*around.home).is_absolute()) {
        folder.path = fs::path(*around.home) / ".local" / "share" / "yanqing";
    } else {
        return failed(folder,
                      {"没有存档的文件夹:没有 XDG_DATA_HOME 也没有 HOME(用 --dir=目录 指定)",
                       "no folder for saves: neither XDG_DATA_HOME nor HOME names one "
                       "(choose a game folder with --dir=DIR)"},
                      cant_create_status);
    }
    return folder;
}

// Makes the missing folders of the path, each for the player alone, as the
// XDG rules ask; folders that exist are left as they are.
bool make_private_folders(const fs::path& path, std::error_code& ec) {
    if (fs::is_directory(path, ec)) return true;
    if (fs::exists(path, ec)) {
        ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    // Parents come first: in a bare home, .local is made, then share, yanqing and file. The
    // recursion ends at the first folder that exists; a root, being its own parent, goes no
    // higher.
    if (path.has_parent_path() && path.parent_path() != path &&
        !make_private_folders(path.parent_path(), ec))
        return false;
    if (fs::create_directory(path, ec)) {
        fs::permissions(path, fs::perms::owner_all, ec);
        ec.clear();
        return true;
    }
    // Not made: made meanwhile by another run of the game, or an error.
    return !ec && fs::is_directory(path, ec);
}

// A variable set to an empty text counts as not set.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

} // namespace

Surroundings surroundings_of_this_process(const std::optional<std::string>& dir,
                                          const char* own_folder_fallback) {
    Surroundings around;
    around.dir = dir;
    std::error_code ec;
    around.current = fs::current_path(ec);
    around.xdg_data_home = variable("XDG_DATA_HOME");
    around.home = variable("HOME");
    // The fallback's value takes the place of XDG_DATA_HOME, so own_folder puts it through the
    // same absolute-path test and adds "yanqing" to it.
    if (!around.xdg_data_home && own_folder_fallback != nullptr)
        around.xdg_data_home = variable(own_folder_fallback);
    return around;
}

GameFolder pick_game_folder(const Surroundings& around) {
    std::error_code ec;
    if (around.dir) {
        GameFolder folder;
        folder.source = GameFolder::Source::given;
        // Made absolute so that the path keeps its meaning if the current folder changes; the
        // errors below still quote --dir as it was given.
        folder.path = fs::absolute(*around.dir, ec);
        if (ec) folder.path = *around.dir;
        auto st = fs::status(folder.path, ec);
        const std::string named = in_quotes(*around.dir);
        if (!fs::exists(st))
            return failed(
                folder,
                {"游戏文件夹 " + named + " 不存在", "the game folder " + named + " does not exist"},
                usage_status);
        if (!fs::is_directory(st))
            return failed(folder,
                          {"游戏文件夹 " + named + " 不是文件夹",
                           "the game folder " + named + " is not a folder"},
                          usage_status);
        return folder;
    }
    // The current folder is empty when the system could not name it; joining the notice's name to
    // that would give a relative path.
    if (!around.current.empty() && fs::is_regular_file(around.current / notice_file, ec)) {
        GameFolder folder;
        folder.source = GameFolder::Source::current;
        folder.path = around.current;
        return folder;
    }
    return own_folder(around);
}

bool enter_game_folder(GameFolder& folder) {
    if (!folder.error.empty()) return false;
    std::error_code ec;
    // Asking for file/ makes the game folder on the way, as its parent. A given or current folder
    // is entered as it stands, and nothing is made in it.
    if (folder.source == GameFolder::Source::own &&
        !make_private_folders(folder.path / "file", ec)) {
        const std::string named = in_quotes(folder.path.string());
        folder =
            failed(folder,
                   {"建不了游戏文件夹 " + named + ":" + ec.message() + "(用 --dir=目录 另选一个)",
                    "cannot make the game folder " + named + ": " + ec.message() +
                        " (choose one with --dir=DIR)"},
                   cant_create_status);
        return false;
    }
    fs::current_path(folder.path, ec);
    if (ec) {
        // A --dir that cannot be entered counts as wrong usage, as in pick_game_folder.
        int status = folder.source == GameFolder::Source::given ? usage_status : cant_create_status;
        const std::string named = in_quotes(folder.path.string());
        folder = failed(folder,
                        {"进不了游戏文件夹 " + named + ":" + ec.message(),
                         "cannot enter the game folder " + named + ": " + ec.message()},
                        status);
        return false;
    }
    return true;
}

fs::path installed_notice(const std::optional<fs::path>& exe) {
    // Beside the executable first, so that a game installed under another
    // prefix than the one it was built for still finds its notice.
    if (exe) {
        std::error_code ec;
        // With the default setting, /opt/games/yanqing leads to
        // /opt/share/games/yanqing/strings/notice1.rtq once the ".." is folded away.
        fs::path beside = exe->parent_path() / YANQING_DATA_FROM_BIN / notice_file;
        if (fs::is_regular_file(beside, ec)) return beside.lexically_normal();
    }
    // Returned without a look at the disk, so the caller may get a path where no file stands.
    return fs::path(YANQING_DATA_DIR) / notice_file;
}

} // namespace yq
