// 新·砚青棠梨坊: the entry point. It reads the command line, sets up the
// terminal, runs the game and always gives the terminal back.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/terminal_backend.hpp"
#include "screens/play_session.hpp"
#include "screens/screens.hpp"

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
               "  --record=FILE write the play into FILE as it goes (key events and typed\n"
               "                lines with their times; docs/plays.md)\n"
               "  --replay=FILE play FILE back, then exit with the status it ended with; the\n"
               "                player's keys do nothing but Ctrl+C, and the save goes to a\n"
               "                scratch copy of the game folder\n"
               "  --speed=N     with --replay: N times the recorded pace (0: no waits)\n"
               "  --cast=FILE   with --record or --replay: the output as an asciicast v2\n"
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

// The terminal the output goes to, if any, and its size.
yq::PlaySession::Shown shown() {
    yq::PlaySession::Shown s;
    s.terminal = isatty(STDOUT_FILENO) != 0;
    winsize ws{};
    if (s.terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
        ws.ws_row > 0) {
        s.width = ws.ws_col;
        s.height = ws.ws_row;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    yq::TerminalOptions options;
    yq::PlayOptions plays;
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
        std::string error;
        if (yq::take_play_option(arg, plays, error)) {
            if (error.empty()) continue;
            std::fprintf(stderr, "yanqing: %s (try --help)\n", error.c_str());
            return usage_status;
        }
        std::fprintf(stderr, "yanqing: unknown argument '%s' (try --help)\n", argv[i]);
        return usage_status;
    }
    if (auto error = yq::check_play_options(plays); !error.empty()) {
        std::fprintf(stderr, "yanqing: %s (try --help)\n", error.c_str());
        return usage_status;
    }
    yq::PlaySession session;
    if (!session.open(plays)) {
        std::fprintf(stderr, "yanqing: %s\n", session.message.c_str());
        return session.status;
    }

    yq::PlaySession::End end;
    {
        yq::TerminalBackend terminal(options);
        end = session.run(terminal, shown());
    } // the terminal is given back here
    if (!end.message.empty()) std::fprintf(stderr, "yanqing: %s\n", end.message.c_str());
    if (end.exit.signal != 0) {
        // Die by the signal that ended the run, as the shell expects.
        std::signal(end.exit.signal, SIG_DFL);
        std::raise(end.exit.signal);
    }
    return end.exit.status;
}
