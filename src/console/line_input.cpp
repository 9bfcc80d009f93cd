/*
 * Hands out tokens and integers from text the backend supplies a line at a time. Unread text stays
 * in the buffer from pos_ onwards, so several reads can share one line, and fill() asks for more
 * once the buffer is used up. The end of input is remembered: after it the backend is not asked
 * again.
 */
#include "console/line_input.hpp"

#include <climits>

namespace yq {
namespace {

bool blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

} // namespace

LineInput& game_input() {
    static LineInput input;
    return input;
}

bool LineInput::fill(Backend& from) {
    if (ended_) return false;
    auto next = from.read_line();
    if (!next) {
        ended_ = true;
        return false;
    }
    buffer_.erase(0, pos_);
    pos_ = 0;
    buffer_ += *next;
    return true;
}

bool LineInput::skip_blanks(Backend& from) {
    for (;;) {
        while (pos_ < buffer_.size() && blank(buffer_[pos_]))
            ++pos_;
        if (pos_ < buffer_.size()) return true;
        if (!fill(from)) return false;
    }
}

std::optional<std::string> LineInput::read_token(Backend& from) {
    if (!skip_blanks(from)) return std::nullopt;
    std::string token;
    for (;;) {
        while (pos_ < buffer_.size() && !blank(buffer_[pos_]))
            token += buffer_[pos_++];
        // A line always ends in '\n', so the token can only run on when the
        // input ended without one.
        if (pos_ < buffer_.size() || !fill(from)) return token;
    }
}

LineInput::Number LineInput::read_int(Backend& from) {
    Number n;
    if (!skip_blanks(from)) {
        n.end = true;
        return n;
    }
    auto peek = [&]() -> int {
        if (pos_ == buffer_.size() && !fill(from)) return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    };
    bool negative = false;
    if (int ch = peek(); ch == '+' || ch == '-') {
        negative = ch == '-';
        ++pos_;
    }
    long long value = 0;
    bool digits = false, overflow = false;
    for (int ch = peek(); ch >= '0' && ch <= '9'; ch = peek()) {
        digits = true;
        // Digits past the overflow are still consumed, so the rest of the number is not left for
        // the next read.
        if (!overflow) {
            value = value * 10 + (ch - '0');
            // With a 32-bit int the limit lets 2147483648 through, because its negative is
            // INT_MIN; without the minus sign the range check below turns it into INT_MAX.
            if (value > static_cast<long long>(INT_MAX) + 1) overflow = true;
        }
        ++pos_;
    }
    if (!digits) return n; // not a number: 0, failed
    if (negative) value = -value;
    if (overflow || value > INT_MAX || value < INT_MIN) {
        n.value = negative ? INT_MIN : INT_MAX;
        return n;
    }
    n.value = static_cast<int>(value);
    n.ok = true;
    return n;
}

// Works only on what is buffered, so it never asks the backend; without a newline all of it is
// dropped.
void LineInput::discard_line() {
    auto nl = buffer_.find('\n', pos_);
    pos_ = nl == std::string::npos ? buffer_.size() : nl + 1;
}

} // namespace yq
