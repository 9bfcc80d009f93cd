// What the command line tells the terminal backend. Plain data, so that the
// entry point reads the options on every platform (the Windows console takes
// them and has no use for them).
#pragma once

#include <cstdint>

namespace yq {

struct TerminalOptions {
    enum class Encoding { automatic, utf8, gbk };
    // automatic: ask the terminal; kitty and legacy force the choice.
    enum class Keys { automatic, kitty, legacy };
    // automatic: a terminal gets colours and screens, anything else (a
    // file, a pipe) plain text; terminal and plain force the choice.
    enum class Output { automatic, terminal, plain };
    Encoding encoding = Encoding::automatic;
    Keys keys = Keys::automatic;
    Output output = Output::automatic;
    int in_fd = 0;
    int out_fd = 1;
    // How long to wait for the terminal's answers at the start of play.
    std::int64_t reply_timeout_us = 300'000;
};

} // namespace yq
