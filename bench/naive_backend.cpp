/*
 * Turns console calls into immediate system calls, with nothing queued between them. The attribute
 * set last colours each later write, and the key read by a pause answers the polls until the next
 * pause replaces it.
 */
#include "naive_backend.hpp"

#include <ctime>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/keys.hpp"
#include "console/palette.hpp"

namespace yq::bench {

void NaiveBackend::write(std::string_view gbk) {
    std::string out = "\x1b[" + std::to_string(sgr_foreground[attribute_ & 15]) + "m";
    for (char ch : gbk) {
        if (ch == '\n') {
            // Ends a two-byte character cut off by the line break, so its held first byte cannot
            // pair with text on the next line.
            decoder_.finish(out);
            out += "\r\n";
        } else {
            decoder_.feed(std::string_view(&ch, 1), out);
        }
    }
    // Unbuffered, as a console program that flushes after every write.
    ssize_t n = ::write(out_fd_, out.data(), out.size());
    (void)n;
}

void NaiveBackend::clear() {
    // system("cls"), the POSIX way: start the clear command on the terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd_, 1);
    pid_t pid = 0;
    char name[] = "clear";
    char* argv[] = {name, nullptr};
    if (posix_spawnp(&pid, "clear", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waiting keeps the child's clear sequence ahead of the next write to the same descriptor.
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void NaiveBackend::pause() {
    char ch = 0;
    // End of input or a read error throws, which is what ends the endless loop in play().
    if (::read(in_fd_, &ch, 1) != 1) throw GameExit{0};
    held_ = vk::letter(ch);
}

std::int64_t NaiveBackend::now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void NaiveBackend::sleep_until(std::int64_t deadline_us) {
    // A deadline already past gives zero or less and returns at once.
    std::int64_t left = deadline_us - now_us();
    if (left > 0) usleep(static_cast<useconds_t>(left));
}

} // namespace yq::bench
