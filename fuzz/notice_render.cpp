// The notice file is whatever lies beside the game: any bytes at all. The
// board shows it through the real terminal backend, and the player's
// terminal must receive text only: once the backend's own CSI sequences are
// taken out, no control byte but LF, CR (of the backend's line breaks) and
// tab, no DEL, and strict UTF-8. A transcript (plain output) holds no escape
// at all. And the output stays within a fixed multiple of the file.
//
// Input: the notice file's content, as it is.
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.hpp"
#include "fuzz_check.hpp"
#include "platform/posix/posix_port.hpp"
#include "port/platform_console.hpp"
#include "screens/screens.hpp"
#include "state/save_file.hpp"

namespace {

using Output = yq::PosixPort::Options::Output;

// Every input is played in one scratch game folder, made once. The fuzzer
// reads its corpus by relative paths: each input goes back where it was.
class InScratchFolder {
  public:
    InScratchFolder() : back_(::open(".", O_RDONLY | O_DIRECTORY)) {
        static int scratch = [] {
            static char name[] = "/tmp/yanqing-fuzz-notice-XXXXXX";
            FUZZ_CHECK(::mkdtemp(name) != nullptr);
            // Gone when the run ends, however many runs there are.
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(name, ec);
            });
            FUZZ_CHECK(::chdir(name) == 0);
            FUZZ_CHECK(::mkdir("strings", 0755) == 0);
            return ::open(".", O_RDONLY | O_DIRECTORY);
        }();
        FUZZ_CHECK(back_ >= 0 && scratch >= 0 && ::fchdir(scratch) == 0);
    }
    ~InScratchFolder() {
        FUZZ_CHECK(::fchdir(back_) == 0);
        ::close(back_);
    }
    InScratchFolder(const InScratchFolder&) = delete;
    InScratchFolder& operator=(const InScratchFolder&) = delete;

  private:
    int back_;
};

// The backend catches crash signals to give a terminal back; here the
// fuzzer's own handlers must stay, so that a crash keeps its input.
void install_backend_handlers_once() {
    static bool done = false;
    if (done) return;
    done = true;
    constexpr std::array signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE,  SIGILL,  SIGQUIT,
                                    SIGINT,  SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGPIPE};
    std::array<struct sigaction, signals.size()> old{};
    for (std::size_t i = 0; i < signals.size(); ++i)
        ::sigaction(signals[i], nullptr, &old[i]);
    yq::install_signal_handlers();
    for (std::size_t i = 0; i < signals.size(); ++i)
        ::sigaction(signals[i], &old[i], nullptr);
}

void write_notice_file(std::string_view bytes) {
    int fd = ::open("strings/notice1.rtq", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string read_all(int fd) {
    std::string bytes;
    char buffer[1 << 14];
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// Opens the board on the real backend, one key waiting in a pipe for its
// key wait; gives what reached the output.
std::string show_board(Output output) {
    int keys[2];
    FUZZ_CHECK(::pipe(keys) == 0);
    FUZZ_CHECK(::write(keys[1], "x", 1) == 1);
    int screen = ::memfd_create("notice-screen", 0);
    FUZZ_CHECK(screen >= 0);
    {
        yq::PosixPort::Options options;
        options.in_fd = keys[0];
        options.out_fd = screen;
        options.encoding = yq::PosixPort::Options::Encoding::utf8;
        options.output = output;
        yq::PosixPort port(options);
        yq::PlatformConsole terminal(port, {});
        yq::set_console(&terminal);
        try {
            yq::notice(&terminal);
        } catch (const yq::GameExit&) {
            yq::fuzz::fail("the board did not take its key", __FILE__, __LINE__);
        }
        yq::set_console(nullptr);
    }
    std::string shown = read_all(screen);
    ::close(screen);
    ::close(keys[0]);
    ::close(keys[1]);
    return shown;
}

// Takes out the CSI sequences (ESC [ parameters, intermediates, final).
std::string without_csi(std::string_view s) {
    std::string text;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\x1b' || i + 1 == s.size() || s[i + 1] != '[') {
            text += s[i++];
            continue;
        }
        std::size_t j = i + 2;
        while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F)
            ++j;
        while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F)
            ++j;
        FUZZ_CHECK(j < s.size() && s[j] >= 0x40 && s[j] <= 0x7E); // a whole sequence
        i = j + 1;
    }
    return text;
}

// No control byte but LF, tab and (with `cr`) the CR of a CR LF.
bool plain_text(std::string_view s, bool cr) {
    return yq::fuzz::strict_text(s, [cr](std::string_view t, std::size_t i) {
        bool line_end = cr && t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n';
        return t[i] == '\n' || t[i] == '\t' || line_end;
    });
}

// The most a file byte can become: a body "L" is the whole coloured title
// with its colours and line break; a "D" is 54 blanks.
constexpr std::size_t per_byte = 100;
constexpr std::size_t fixed_part = 4096; // the closing lines, the modes

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InScratchFolder here;
    install_backend_handlers_once();
    yq::set_save_files(&yq::platform_save_files());
    std::string_view file(reinterpret_cast<const char*>(data), size);
    write_notice_file(file);

    std::string shown = show_board(Output::terminal);
    FUZZ_CHECK(shown.size() <= per_byte * size + fixed_part);
    std::string text = without_csi(shown);
    FUZZ_CHECK(text.find('\x1b') == std::string::npos);
    FUZZ_CHECK(plain_text(text, true));
    FUZZ_CHECK(text.find("按任意键返回首页") != std::string::npos);

    std::string transcript = show_board(Output::plain);
    FUZZ_CHECK(transcript.size() <= per_byte * size + fixed_part);
    FUZZ_CHECK(plain_text(transcript, false));
    FUZZ_CHECK(transcript.find("按任意键返回首页\n") != std::string::npos);
    return 0;
}
