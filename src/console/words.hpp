// What the game says to a player's shell (--help, the command line's
// complaints, why a folder or a file cannot be used) is written in both of
// the languages it speaks, and shown in the player's one. The names such a
// message quotes (a file, an argument, a folder) are text the game did not
// write, and reach the terminal only through printable().
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "console/printable.hpp"

namespace yq {

// One language, never both.
enum class Language { chinese, english };

// A text in each of the player's languages.
struct Words {
    std::string chinese;
    std::string english;
    const std::string& in(Language l) const& { return l == Language::chinese ? chinese : english; }
    // A temporary's text is moved out, so that no reference outlives it.
    std::string in(Language l) && { return std::move(l == Language::chinese ? chinese : english); }
    bool empty() const { return english.empty(); }
};

// A name inside a message, on one line: its controls and invisible
// characters shown as escapes.
std::string named(std::string_view name);
// The same in quotes, as a complaint quotes what it did not understand:
// 'name'.
std::string in_quotes(std::string_view name);

} // namespace yq
