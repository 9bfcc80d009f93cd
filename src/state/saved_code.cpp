#include "state/saved_code.hpp"

#include <string_view>

#include "state/save.hpp"
#include "state/save_file.hpp"

namespace yq {
namespace {

// A save file is four bytes; anything much longer is no save of ours.
constexpr std::size_t longest_save = 4096;

bool blank(char b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

} // namespace

std::optional<std::string> saved_code(const char* path) {
    // A FIFO or a device where the save should be is no save: not waited for.
    FileRead read = save_files().read_file(path, longest_save);
    if (read.outcome != FileRead::Outcome::read || read.cut) return std::nullopt;
    const std::string& bytes = read.bytes;

    // The first token, as the login would read it from the keyboard.
    std::size_t start = 0;
    while (start < bytes.size() && blank(bytes[start]))
        ++start;
    std::size_t end = start;
    while (end < bytes.size() && !blank(bytes[end]))
        ++end;
    std::string code = bytes.substr(start, end - start);
    if (code.empty()) return std::nullopt;
    for (char b : code)
        if (b < 0x21 || b > 0x7E) return std::nullopt;
    if (decode(code).error != 0) return std::nullopt;
    return code;
}

} // namespace yq
