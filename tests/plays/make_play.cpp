// Makes a kept play from a route: plays the whole game on a keyed console
// (a keyboard with presses and releases at set times and a virtual clock),
// recording it as --record does, and writes the plain transcript the game
// showed meanwhile. Run inside a scratch copy of the game folder:
//   yanqing_make_play ROUTE PLAY TRANSCRIPT [--approximate]
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "console/console.hpp"
#include "platform/posix/posix_port.hpp"
#include "plays/record_backend.hpp"
#include "port/platform_console.hpp"
#include "screens/screens.hpp"
#include "state/state.hpp"

#include "support/keyed_console.hpp"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROUTE PLAY TRANSCRIPT [--approximate]\n", argv[0]);
        return 64;
    }
    std::ifstream in(argv[1]);
    std::stringstream route;
    route << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 66;
    }
    bool exact = !(argc > 4 && std::string(argv[4]) == "--approximate");
    std::ofstream play(argv[2], std::ios::binary);
    int transcript = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nothing = ::open("/dev/null", O_RDONLY);
    if (!play || transcript < 0 || nothing < 0) {
        std::fprintf(stderr, "cannot write the play or the transcript\n");
        return 73;
    }

    yq::PosixPort::Options plain;
    plain.encoding = yq::PosixPort::Options::Encoding::utf8;
    plain.output = yq::PosixPort::Options::Output::plain;
    plain.in_fd = nothing;
    plain.out_fd = transcript;
    int status = 0;
    std::size_t left = 0;
    {
        yq::PosixPort port(plain);
        yq::PlatformConsole shown(port, {});
        yq::test::KeyedConsole keys(exact, &shown);
        keys.route(route.str());
        yq::RecordBackend rec(
            keys, [&](std::string_view text) { play.write(text.data(), std::ssize(text)); },
            {yq::c[1], yq::c[2] == 0, yq::c[3] != 0, {}});
        yq::set_console(&rec);
        try {
            yq::run(&rec);
        } catch (const yq::GameExit& e) {
            status = e.status;
        }
        yq::set_console(nullptr);
        rec.finish(status);
        left = keys.steps_left();
    }
    if (left != 0) {
        std::fprintf(stderr, "%s: the play ended with %zu steps of the route left\n", argv[1],
                     left);
        return 1;
    }
    return 0;
}
