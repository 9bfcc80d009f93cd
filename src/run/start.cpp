#include "run/start.hpp"

#include <csignal>
#include <cstdio>
#include <system_error>

#include "console/words.hpp"
#include "run/scratch_folder.hpp"
#include "screens/login.hpp"
#include "screens/screens.hpp"

namespace yq {
namespace {

// The game folder as --help names it.
FolderShown shown(const GameFolder& folder, const Platform& platform, Language language) {
    FolderShown f;
    if (!folder.error.empty()) {
        f.error = folder.error.in(language);
        return f;
    }
    f.path = named(folder.path.string());
    if (platform.save_files != nullptr) {
        auto held = platform.save_files->open_folder(folder.path.string());
        f.another_users = held && !held->owned();
    }
    if (folder.source != GameFolder::Source::own) return f;
    std::error_code ec;
    f.made_on_first_use = !std::filesystem::is_directory(folder.path, ec);
    f.installed_notice = named(installed_notice(platform.executable).string());
    return f;
}

// Everything the game says outside its screens goes out here: whatever it
// quotes (names, arguments, the system's error texts) reaches the terminal
// only as text, never as a command.
void tell(const Platform& platform, std::FILE* to, const std::string& text, const Options& o) {
    const std::string shown = printable(text, LineEnds::kept);
    if (platform.tell)
        platform.tell(to, shown, o);
    else
        std::fwrite(shown.data(), 1, shown.size(), to);
}

// A refused code ends the run with its error number, 1 or 2, and nothing
// else does (console/backend.hpp): a player who typed anything at all is
// told how to begin.
bool refused_code(const GameExit& e) {
    return e.signal == 0 && (e.status == 1 || e.status == 2);
}

const Words how_to_begin_after_refusal{
    "要开始新游戏,请重新运行游戏并在登录画面输入 x0an。帮助:yanqing --help",
    "For a new game, run it again and type x0an at the login. Help: yanqing --help"};

} // namespace

int start(int argc, char** argv, const Platform& platform) {
    Language language = user_language(platform.system_chinese);
    CommandLine cl = parse_options(argc, argv, language);
    const Options& options = cl.options;
    std::string error = cl.error.empty() ? check_play_options(options.plays, language) : cl.error;
    if (!error.empty()) {
        tell(platform, stderr, error + "\n", options);
        return usage_status;
    }
    // Play files are opened (and a replay read) before the terminal is
    // taken, and named from where the player stands, not from the game
    // folder.
    PlaySession session(language);
    bool only_tell = options.help || options.version;
    if (!only_tell && !session.open(options.plays, options.resume)) {
        tell(platform, stderr, session.message + "\n", options);
        return session.status;
    }
    if (options.version) {
        std::printf("yanqing %s\n", YANQING_VERSION);
        return 0;
    }
    if (!platform.game_folder && options.help) {
        tell(platform, stdout, usage(language, FolderShown{}), options);
        return 0;
    }
    if (platform.game_folder) {
        if (platform.before_folder) platform.before_folder(options);
        GameFolder folder = pick_game_folder(platform.surroundings(options.dir));
        if (options.help) {
            tell(platform, stdout, usage(language, shown(folder, platform, language)), options);
            return 0;
        }
        // Into the game folder, so that the game's own ./strings and ./file,
        // and the texts that name them, are the folder's.
        if (!enter_game_folder(folder)) {
            std::string why = complaint(language, folder.error);
            tell(platform, stderr, why + "\n", options);
            return folder.status;
        }
        if (folder.source == GameFolder::Source::own)
            set_second_notice(installed_notice(platform.executable).string());
    }
    set_save_files(platform.save_files);
    // What replays that were killed left behind.
    remove_stale_scratch_folders(save_files());
    continue_from_save(options.resume);
    if (platform.before_play) platform.before_play(options);

    PlaySession::End end;
    bool on_terminal = false;
    {
        std::unique_ptr<Backend> console = platform.console(options);
        PlaySession::Shown shown = platform.shown(*console);
        on_terminal = shown.terminal;
        end = session.run(*console, shown);
    } // the console is given back here
    if (!end.message.empty()) tell(platform, stderr, end.message + "\n", options);
    // Below the refused code's own message, on the screen the shell gets.
    if (refused_code(end.exit) && on_terminal && platform.hint_after_refusal)
        tell(platform, stderr, how_to_begin_after_refusal.in(language) + "\n", options);
    if (end.exit.signal != 0) {
        // Die by the signal that ended the run, as the shell expects.
        std::signal(end.exit.signal, SIG_DFL);
        std::raise(end.exit.signal);
    }
    return end.exit.status;
}

} // namespace yq
