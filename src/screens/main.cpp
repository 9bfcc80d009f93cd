// 新·砚青棠梨坊: the entry point. It reads the command line, sets up the
// terminal, runs the game and always gives the terminal back.
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "console/console.hpp"
#include "console/terminal_backend.hpp"
#include "screens/options.hpp"
#include "screens/screens.hpp"

namespace {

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

} // namespace

int main(int argc, char** argv) {
    yq::CommandLine cl = yq::parse_options(argc, argv);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "%s\n", cl.error.c_str());
        return yq::usage_status;
    }
    const yq::Options& options = cl.options;
    if (options.help) {
        yq::usage(stdout, std::filesystem::current_path().string());
        return 0;
    }
    if (options.version) {
        std::printf("yanqing %s\n", YANQING_VERSION);
        return 0;
    }

    yq::GameExit end;
    {
        yq::TerminalBackend terminal(terminal_options(options));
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
