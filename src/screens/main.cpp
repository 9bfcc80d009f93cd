// 新·砚青棠梨坊: the entry point. It reads the command line, sets up the
// terminal, runs the game and always gives the terminal back.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/console.hpp"
#include "screens/screens.hpp"
#ifdef __EMSCRIPTEN__
#include <cstdlib>

#include "console/web_backend.hpp"
#include "state/save_file_web.hpp"
#else
#include "screens/options.hpp"
#include "state/game_folder.hpp"
#include "state/saved_code.hpp"
#endif
#ifdef _WIN32
#include "console/windows_backend.hpp"
#include "state/exe_folder.hpp"
#elif !defined(__EMSCRIPTEN__)
#include "console/terminal_backend.hpp"
#endif

namespace {

// The whole run on a console, to its end.
yq::GameExit play_on(yq::Backend& console) {
    yq::GameExit end;
    yq::set_console(&console);
    try {
        yq::run(yq::std_handle());
    } catch (const yq::GameExit& e) {
        end = e;
    }
    yq::set_console(nullptr);
    return end;
}

} // namespace

#ifdef __EMSCRIPTEN__
// In a web page: no command line, and the page's own game folder; the page
// learns the status from exit.
int main() {
    yq::set_save_files(&yq::web_save_files());
    yq::GameExit end;
    {
        yq::WebBackend page;
        end = play_on(page);
    }
    // A suspended main's return value never reaches the page.
    std::exit(end.status);
}
#else
namespace {

#ifndef _WIN32
yq::TerminalOptions terminal_options(const yq::Options& o) {
    yq::TerminalOptions t;
    using E = yq::TerminalOptions::Encoding;
    using K = yq::TerminalOptions::Keys;
    t.encoding = o.encoding == yq::Options::Encoding::utf8  ? E::utf8
                 : o.encoding == yq::Options::Encoding::gbk ? E::gbk
                                                            : E::automatic;
    t.keys = o.keys == yq::Options::Keys::kitty    ? K::kitty
             : o.keys == yq::Options::Keys::legacy ? K::legacy
                                                   : K::automatic;
    return t;
}
#endif

// The game folder as --help names it.
std::string shown(const yq::GameFolder& folder) {
    if (!folder.error.empty()) return folder.error;
    std::string path = folder.path.string();
    if (folder.source != yq::GameFolder::Source::own) return path;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder.path, ec)) path += " (made on first use)";
    return path + "\n  Notice when it has none / 它没有公告时: " + yq::installed_notice().string();
}

} // namespace

int main(int argc, char** argv) {
    yq::CommandLine cl = yq::parse_options(argc, argv);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "%s\n", cl.error.c_str());
        return yq::usage_status;
    }
    const yq::Options& options = cl.options;
#ifdef _WIN32
    // Started from elsewhere than the unpacked folder: the exe's own.
    if (!options.dir) yq::enter_exe_folder();
#endif
    yq::GameFolder folder = yq::pick_game_folder(yq::surroundings(options.dir));
    if (options.help) {
        yq::usage(stdout, shown(folder));
        return 0;
    }
    if (options.version) {
        std::printf("yanqing %s\n", YANQING_VERSION);
        return 0;
    }

    // Into the game folder, so that the game's own ./strings and ./file, and
    // the texts that name them, are the folder's.
    if (!yq::enter_game_folder(folder)) {
        std::fprintf(stderr, "yanqing: %s\n", folder.error.c_str());
        return folder.status;
    }
    if (folder.source == yq::GameFolder::Source::own)
        yq::set_second_notice(yq::installed_notice().string());
    yq::continue_from_save(options.resume);

    yq::GameExit end;
    {
#ifdef _WIN32
        // The console takes no encoding or keyboard choice: it says both.
        yq::WindowsBackend terminal;
#else
        yq::TerminalBackend terminal(terminal_options(options));
#endif
        end = play_on(terminal);
    } // the terminal is given back here
    if (end.signal != 0) {
        // Die by the signal that ended the run, as the shell expects.
        std::signal(end.signal, SIG_DFL);
        std::raise(end.signal);
    }
    return end.status;
}
#endif
