// 新·砚青棠梨坊: the entry point. It reads the command line, sets up the
// terminal, runs the game and always gives the terminal back.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/console.hpp"
#include "console/terminal_backend.hpp"
#include "screens/screens.hpp"

namespace {

constexpr int usage_status = 64; // EX_USAGE

void usage(std::FILE* to) {
    std::fputs("用法: yanqing [--encoding=auto|utf-8|gbk] [--help] [--version]\n"
               "Usage: yanqing [--encoding=auto|utf-8|gbk] [--help] [--version]\n"
               "\n"
               "  --encoding=E  the terminal's encoding, when the locale does not tell it\n"
               "                (auto: from the locale; gbk passes the game's bytes as they are)\n"
               "  --help        show this help and exit\n"
               "  --version     show the version and exit\n"
               "\n"
               "Run it inside the game folder: it reads ./strings/notice1.rtq and writes\n"
               "./file/userdata.txt.\n",
               to);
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
        if (arg.starts_with("--encoding=")) {
            auto value = arg.substr(std::strlen("--encoding="));
            if (value == "auto")
                options.encoding = yq::TerminalOptions::Encoding::automatic;
            else if (value == "utf-8" || value == "utf8")
                options.encoding = yq::TerminalOptions::Encoding::utf8;
            else if (value == "gbk")
                options.encoding = yq::TerminalOptions::Encoding::gbk;
            else {
                std::fprintf(stderr, "yanqing: unknown encoding '%.*s' (try --help)\n",
                             static_cast<int>(value.size()), value.data());
                return usage_status;
            }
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
