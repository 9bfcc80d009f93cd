// The game's standard input for the two things a player types: the save
// code at the login and the number at level 3's password stone. What one
// read leaves of its line stays here for the next, as with a C++ stream.
#pragma once

#include <optional>
#include <string>

#include "console/backend.hpp"

namespace yq {

class LineInput {
  public:
    // One token: blanks, tabs and line ends are skipped, then every byte up
    // to the next one of them. Nothing when the input ends first.
    std::optional<std::string> read_token(Backend& from);

    struct Number {
        int value = 0;
        bool ok = false;  // a number in the 32-bit range was read
        bool end = false; // the input ended before a number
    };
    // One integer by formatted extraction: blanks skipped, an optional sign,
    // decimal digits; reading stops at the first byte that cannot go on. A
    // failed read gives 0, or the nearest 32-bit limit when out of range.
    Number read_int(Backend& from);

    // Drops what is left of the current line (after a failed read).
    void discard_line();
    // What is buffered and not yet read, for tests.
    std::string pending() const { return buffer_.substr(pos_); }
    void reset() { *this = LineInput{}; }

  private:
    bool fill(Backend& from); // false at the end of input
    bool skip_blanks(Backend& from);
    std::string buffer_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

// The one standard input of the run.
LineInput& game_input();

} // namespace yq
