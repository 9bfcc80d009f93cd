// 新·砚青棠梨坊: the entry point. It reads the command line, sets up the
// terminal, runs the game and always gives the terminal back.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/console.hpp"
#include "screens/options.hpp"
#include "screens/play_session.hpp"
#include "screens/screens.hpp"
#ifdef __EMSCRIPTEN__
#include <cstdlib>

#include "console/web_backend.hpp"
#include "state/save_file_web.hpp"
#else
#include "state/game_folder.hpp"
#include "state/saved_code.hpp"
#endif
#ifdef _WIN32
#include "console/windows_backend.hpp"
#include "state/exe_folder.hpp"
#include <io.h>
#elif !defined(__EMSCRIPTEN__)
#include "console/gbk.hpp"
#include "console/terminal_backend.hpp"
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#ifdef __EMSCRIPTEN__
// In a web page: the page's own game folder; from the page only a replay's
// options (--replay, --speed). The page learns the status from exit: a
// suspended main's return value never reaches it.
int main(int argc, char** argv) {
    yq::Language language = yq::user_language(); // the browser's
    yq::CommandLine cl = yq::parse_options(argc, argv, language);
    std::string error =
        cl.error.empty() ? yq::check_play_options(cl.options.plays, language) : cl.error;
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(yq::usage_status);
    }
    yq::PlaySession session;
    if (!session.open(cl.options.plays, false)) {
        std::fprintf(stderr, "yanqing: %s\n", session.message.c_str());
        std::exit(session.status);
    }
    // A replay saves into a scratch folder of its own, never into this
    // browser's save.
    if (!cl.options.plays.replay) yq::set_save_files(&yq::web_save_files());
    yq::PlaySession::End end;
    {
        yq::WebBackend page;
        end = session.run(page, {.terminal = !page.transcript(), .width = 80, .height = 30});
    }
    if (!end.message.empty()) std::fprintf(stderr, "yanqing: %s\n", end.message.c_str());
    std::exit(end.exit.status);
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
yq::FolderShown shown(const yq::GameFolder& folder) {
    yq::FolderShown f;
    if (!folder.error.empty()) {
        f.error = folder.error;
        return f;
    }
    f.path = folder.path.string();
    if (folder.source != yq::GameFolder::Source::own) return f;
    std::error_code ec;
    f.made_on_first_use = !std::filesystem::is_directory(folder.path, ec);
    f.installed_notice = yq::installed_notice().string();
    return f;
}

// --help and the command line's complaints (UTF-8 in the sources), in the
// terminal's encoding: GBK for a GBK locale or --encoding=gbk, as the game
// itself writes.
void tell(std::FILE* to, const std::string& text, [[maybe_unused]] const yq::Options& o) {
#ifdef _WIN32
    yq::write_windows_text(to, text);
#else
    bool gbk = yq::terminal_encoding(terminal_options(o).encoding) == yq::GbkDecoder::Target::gbk;
    std::string bytes = gbk ? yq::gbk(text) : text;
    std::fwrite(bytes.data(), 1, bytes.size(), to);
#endif
}

// The terminal the output goes to, if any, and its size (a cast's).
yq::PlaySession::Shown shown_on() {
    yq::PlaySession::Shown s;
#ifdef _WIN32
    s.terminal = _isatty(_fileno(stdout)) != 0;
#else
    s.terminal = isatty(STDOUT_FILENO) != 0;
    winsize ws{};
    if (s.terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
        ws.ws_row > 0) {
        s.width = ws.ws_col;
        s.height = ws.ws_row;
    }
#endif
    return s;
}

} // namespace

int main(int argc, char** argv) {
    yq::Language language = yq::user_language();
    yq::CommandLine cl = yq::parse_options(argc, argv, language);
    const yq::Options& options = cl.options;
    std::string error =
        cl.error.empty() ? yq::check_play_options(options.plays, language) : cl.error;
    if (!error.empty()) {
        tell(stderr, error + "\n", options);
        return yq::usage_status;
    }
    // Play files are opened (and a replay read) before the terminal is taken,
    // and named from where the player stands, not from the game folder.
    yq::PlaySession session;
    bool only_tell = options.help || options.version;
    if (!only_tell && !session.open(options.plays, options.resume)) {
        std::fprintf(stderr, "yanqing: %s\n", session.message.c_str());
        return session.status;
    }
#ifdef _WIN32
    // Started from elsewhere than the unpacked folder: the exe's own.
    if (!options.dir) yq::enter_exe_folder();
#endif
    yq::GameFolder folder = yq::pick_game_folder(yq::surroundings(options.dir));
    if (options.help) {
        tell(stdout, yq::usage(language, shown(folder)), options);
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

    yq::PlaySession::End end;
    {
#ifdef _WIN32
        // The console takes no encoding or keyboard choice: it says both.
        yq::WindowsBackend terminal;
#else
        yq::TerminalBackend terminal(terminal_options(options));
#endif
        end = session.run(terminal, shown_on());
    } // the terminal is given back here
    if (!end.message.empty()) std::fprintf(stderr, "yanqing: %s\n", end.message.c_str());
    if (end.exit.signal != 0) {
        // Die by the signal that ended the run, as the shell expects.
        std::signal(end.exit.signal, SIG_DFL);
        std::raise(end.exit.signal);
    }
    return end.exit.status;
}
#endif
