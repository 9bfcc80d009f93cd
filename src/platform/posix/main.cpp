// 新·砚青棠梨坊 in a POSIX terminal.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/gbk.hpp"
#include "platform/posix/posix_port.hpp"
#include "port/platform_console.hpp"
#include "run/start.hpp"
#include "state/save_file.hpp"

namespace {

// A standard descriptor the shell left closed (yanqing 0<&-) is opened on
// /dev/null, as OpenSSH does: a closed input is then the end of input, and
// no file the game opens later (its signal pipe, a play) takes its number
// and is read or written as a terminal.
void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// Linux names the running executable in /proc; elsewhere nothing is known.
std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe;
}

yq::PosixPort::Options port_options(const yq::Options& o) {
    yq::PosixPort::Options p;
    using E = yq::PosixPort::Options::Encoding;
    p.encoding = o.encoding == yq::Options::Encoding::utf8  ? E::utf8
                 : o.encoding == yq::Options::Encoding::gbk ? E::gbk
                                                            : E::automatic;
    p.transcript_colours = o.colours;
    return p;
}

std::unique_ptr<yq::Backend> console(const yq::Options& o) {
    yq::PosixPort::Options p = port_options(o);
    yq::PlatformConsole::Options c;
    using K = yq::PlatformConsole::Options::Keys;
    c.keys = o.keys == yq::Options::Keys::kitty    ? K::kitty
             : o.keys == yq::Options::Keys::legacy ? K::legacy
                                                   : K::automatic;
    return std::make_unique<yq::PlatformConsole>(std::make_unique<yq::PosixPort>(p), c);
}

// --help and the command line's complaints (UTF-8 in the sources), in the
// terminal's encoding: GBK for a GBK locale or --encoding=gbk, as the game
// itself writes.
void tell(std::FILE* to, const std::string& text, const yq::Options& o) {
    bool gbk = yq::PosixPort::encoding(port_options(o).encoding) == yq::GbkDecoder::Target::gbk;
    std::string bytes = gbk ? yq::gbk(text) : text;
    std::fwrite(bytes.data(), 1, bytes.size(), to);
}

// The terminal the output goes to, if any, and its size (a cast's).
yq::PlaySession::Shown shown_on(yq::Backend&) {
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
    open_closed_standard_descriptors();
    yq::Platform platform;
    platform.save_files = &yq::platform_save_files();
    platform.surroundings = [](const std::optional<std::string>& dir) {
        return yq::surroundings_of_this_process(dir);
    };
    platform.executable = executable_path();
    platform.console = console;
    platform.tell = tell;
    platform.shown = shown_on;
    return yq::start(argc, argv, platform);
}
