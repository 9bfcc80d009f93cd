#include "state/saved_code.hpp"

#include <fstream>
#include <string_view>

#include "state/save.hpp"

namespace yq {
namespace {

// A save file is four bytes; anything much longer is no save of ours.
constexpr std::size_t longest_save = 4096;

bool blank(char b) {
    return b == ' ' || b == '\t' || b == '\n' || b == '\r';
}

} // namespace

std::optional<std::string> saved_code(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(longest_save + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > longest_save) return std::nullopt;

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
