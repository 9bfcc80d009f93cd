// 新·砚青棠梨坊: the entry point. It reads the command line, sets up the
// terminal, runs the game and always gives the terminal back.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>

#include "console/console.hpp"
#include "screens/screens.hpp"
#ifdef __EMSCRIPTEN__
#include <cstdlib>

#include "console/web_backend.hpp"
#include "state/save_file_web.hpp"
#else
#include "console/terminal_backend.hpp"
#endif

#ifdef __EMSCRIPTEN__
// In a web page: no command line; the page learns the status from exit.
int main() {
    yq::set_save_files(&yq::web_save_files());
    yq::GameExit end;
    {
        yq::WebBackend page;
        yq::set_console(&page);
        try {
            yq::run(yq::std_handle());
        } catch (const yq::GameExit& e) {
            end = e;
        }
        yq::set_console(nullptr);
    }
    // A suspended main's return value never reaches the page.
    std::exit(end.status);
}
#else
namespace {

constexpr int usage_status = 64; // EX_USAGE

void usage(std::FILE* to) {
    std::fputs("用法: yanqing [--keyboard=auto|kitty|legacy] [--encoding=auto|utf-8|gbk] [--help] "
               "[--version]\n"
               "Usage: yanqing [--keyboard=auto|kitty|legacy] [--encoding=auto|utf-8|gbk] [--help] "
               "[--version]\n"
               "\n"
               "  --keyboard=K  how held keys are known\n"
               "                auto: ask the terminal (the default)\n"
               "                kitty: the kitty keyboard protocol; its presses and releases\n"
               "                       make held keys and chords exact (kitty, foot, Alacritty,\n"
               "                       Ghostty, iTerm2, WezTerm with enable_kitty_keyboard)\n"
               "                legacy: plain key bytes; a key counts as held while it\n"
               "                       repeats (tmux, screen, xterm, GNOME Terminal)\n"
               "  --encoding=E  the terminal's encoding, when the locale does not tell it\n"
               "                (auto: from the locale; gbk passes the game's bytes as they are)\n"
               "  --help        show this help and exit\n"
               "  --version     show the version and exit\n"
               "\n"
               "Run it inside the game folder: it reads ./strings/notice1.rtq and writes\n"
               "./file/userdata.txt.\n",
               to);
}

// The value of an option written as --name=value, or nothing.
std::optional<std::string_view> option_value(std::string_view arg, std::string_view name) {
    if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=')
        return std::nullopt;
    return arg.substr(name.size() + 1);
}

int bad_value(const char* what, std::string_view value) {
    std::fprintf(stderr, "yanqing: unknown %s '%.*s' (try --help)\n", what,
                 static_cast<int>(value.size()), value.data());
    return usage_status;
}

} // namespace

int main(int argc, char** argv) {
    yq::TerminalOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("yanqing %s\n", YANQING_VERSION);
            return 0;
        }
        if (auto value = option_value(arg, "--encoding")) {
            if (*value == "auto")
                options.encoding = yq::TerminalOptions::Encoding::automatic;
            else if (*value == "utf-8" || *value == "utf8")
                options.encoding = yq::TerminalOptions::Encoding::utf8;
            else if (*value == "gbk")
                options.encoding = yq::TerminalOptions::Encoding::gbk;
            else
                return bad_value("encoding", *value);
            continue;
        }
        if (auto value = option_value(arg, "--keyboard")) {
            if (*value == "auto")
                options.keys = yq::TerminalOptions::Keys::automatic;
            else if (*value == "kitty")
                options.keys = yq::TerminalOptions::Keys::kitty;
            else if (*value == "legacy")
                options.keys = yq::TerminalOptions::Keys::legacy;
            else
                return bad_value("keyboard", *value);
            continue;
        }
        std::fprintf(stderr, "yanqing: unknown argument '%s' (try --help)\n", argv[i]);
        return usage_status;
    }

    yq::GameExit end;
    {
        yq::TerminalBackend terminal(options);
        yq::set_console(&terminal);
        try {
            yq::run(yq::std_handle());
        } catch (const yq::GameExit& e) {
            end = e;
        }
        yq::set_console(nullptr);
    } // the terminal is given back here
    if (end.signal != 0) {
        // Die by the signal that ended the run, as the shell expects.
        std::signal(end.signal, SIG_DFL);
        std::raise(end.signal);
    }
    return end.status;
}
#endif
