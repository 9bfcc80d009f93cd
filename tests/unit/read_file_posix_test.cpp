// The files the game reads, on a POSIX system: only a plain file is read,
// and only as far as the limit, whatever stands at the path. Nothing here
// may wait: a FIFO without a writer or a device is told apart at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/save_file.hpp"
#include "support/files.hpp"
#include "support/support.hpp"

namespace yq::test {
namespace {

namespace fs = std::filesystem;

using PosixRead = GameTest;
using O = FileRead::Outcome;

TEST_F(PosixRead, OnlyAPlainFileIsReadAndOnlyToTheLimit) {
    const fs::path at = dir() / "notice";
    struct Case {
        const char* name;
        std::function<void()> make;
        O outcome;
        std::string bytes;
        bool cut = false;
    };
    const Case cases[] = {
        {"a short file", [&] { spit(at, "abc\n"); }, O::read, "abc\n"},
        {"the limit exactly", [&] { spit(at, std::string(8, 'x')); }, O::read, std::string(8, 'x')},
        {"past the limit", [&] { spit(at, std::string(9, 'x')); }, O::read, std::string(8, 'x'),
         true},
        {"an empty file", [&] { spit(at, ""); }, O::read, ""},
        {"a link to a file",
         [&] {
             spit(dir() / "real", "via\n");
             fs::create_symlink("real", at);
         },
         O::read, "via\n"},
        {"nothing there", [] {}, O::missing, ""},
        {"a dangling link", [&] { fs::create_symlink("gone", at); }, O::missing, ""},
        {"a folder", [&] { fs::create_directory(at); }, O::not_a_file, ""},
        {"a FIFO with no writer", [&] { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, O::not_a_file,
         ""},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", at); }, O::not_a_file, ""},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", at); }, O::not_a_file, ""},
        {"a sparse gigabyte",
         [&] {
             int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
             ::close(fd);
         },
         O::read, std::string(8, '\0'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(at, ec);
        c.make();
        FileRead r = platform_save_files().read_file(at.string(), 8);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.cut, c.cut);
    }
}

} // namespace
} // namespace yq::test
