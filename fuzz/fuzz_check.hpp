// Checks of the fuzz targets: a broken property aborts, so that libFuzzer
// keeps the input and the corpus replay in the tests fails on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace yq::fuzz {

// The file being replayed, named when a check fails outside libFuzzer.
inline const char* current_input = nullptr;

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    if (current_input != nullptr) std::fprintf(stderr, "input: %s\n", current_input);
    std::abort();
}

// Strict UTF-8 with no C1 control, no DEL and no C0 control but those that
// `allowed(s, i)` lets through: nothing a terminal could take as a command.
template <class Allowed>
bool strict_text(std::string_view s, Allowed&& allowed) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if ((b < 0x20 && !allowed(s, i)) || b == 0x7F) return false;
            ++i;
            continue;
        }
        std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t code = b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[len] || code > 0x10FFFF) return false; // overlong or too big
        if (code >= 0xD800 && code <= 0xDFFF) return false;     // a surrogate
        if (code >= 0x80 && code <= 0x9F) return false;         // a C1 control
        i += len;
    }
    return true;
}

} // namespace yq::fuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::yq::fuzz::fail(#cond, __FILE__, __LINE__))
