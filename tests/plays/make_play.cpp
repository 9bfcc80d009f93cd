// Makes a kept play from a route and writes the transcript the game showed
// meanwhile, colours and all. Run inside a scratch copy of the game folder:
//   yanqing_make_play ROUTE PLAY TRANSCRIPT [--approximate]
// A route NAME.route plays the whole game on a keyed console (a keyboard
// with presses and releases at set times and a virtual clock), recording it
// as --record does; --approximate: a keyboard that reports no releases. A
// first line "#!continue CODE" begins the play as --continue does, the code
// in the save file. A route NAME.keys is piped input instead: its bytes
// are the game's standard input, as in `yanqing --record=PLAY < NAME.keys`.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "console/console.hpp"
#include "platform/posix/posix_port.hpp"
#include "plays/record_backend.hpp"
#include "port/platform_console.hpp"
#include "screens/login.hpp"
#include "screens/screens.hpp"
#include "state/save.hpp"
#include "state/save_file.hpp"
#include "state/state.hpp"

#include "support/keyed_console.hpp"

namespace {

// Plays the game on a console, recording; gives its exit status.
int play_on(yq::Backend& console, std::ofstream& play, std::optional<std::string> continued) {
    int status = 0;
    yq::RecordBackend rec(
        console, [&](std::string_view text) { play.write(text.data(), std::ssize(text)); },
        yq::settings(), std::move(continued));
    yq::set_console(&rec);
    try {
        yq::run(&rec);
    } catch (const yq::GameExit& e) {
        status = e.status;
    }
    yq::set_console(nullptr);
    rec.finish(status);
    return status;
}

// "#!continue CODE" on the route's first line.
std::optional<std::string> continued_code(const std::string& route) {
    constexpr std::string_view directive = "#!continue ";
    if (!route.starts_with(directive)) return std::nullopt;
    auto end = route.find('\n');
    return route.substr(directive.size(), end - directive.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROUTE PLAY TRANSCRIPT [--approximate]\n", argv[0]);
        return 64;
    }
    const std::string route_path = argv[1];
    std::ifstream in(route_path, std::ios::binary);
    std::stringstream route;
    route << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 66;
    }
    bool exact = !(argc > 4 && std::string(argv[4]) == "--approximate");
    bool piped = route_path.ends_with(".keys");
    std::ofstream play(argv[2], std::ios::binary);
    int transcript = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int input = ::open(piped ? route_path.c_str() : "/dev/null", O_RDONLY);
    if (!play || transcript < 0 || input < 0) {
        std::fprintf(stderr, "cannot write the play or the transcript\n");
        return 73;
    }

    // The transcript a replay with --colours writes: text and colours.
    yq::PosixPort::Options shown;
    shown.encoding = yq::PosixPort::Options::Encoding::utf8;
    shown.output = yq::PosixPort::Options::Output::plain;
    shown.transcript_colours = true;
    shown.in_fd = input;
    shown.out_fd = transcript;
    yq::PosixPort port(shown);
    yq::set_save_files(&yq::platform_save_files());
    yq::PlatformConsole console(port, {});
    if (piped) {
        play_on(console, play, std::nullopt);
        return 0;
    }

    std::optional<std::string> continued = continued_code(route.str());
    if (continued) {
        std::ofstream(yq::save_path, std::ios::binary) << *continued;
        yq::continue_from_save(true);
    }
    yq::test::KeyedConsole keys(exact, &console);
    keys.route(route.str());
    play_on(keys, play, continued);
    if (keys.steps_left() != 0) {
        std::fprintf(stderr, "%s: the play ended with %zu steps of the route left\n", argv[1],
                     keys.steps_left());
        return 1;
    }
    return 0;
}
