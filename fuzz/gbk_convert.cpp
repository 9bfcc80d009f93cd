// Every byte the game shows passes the GBK converter on its way to the
// terminal, and a notice file can hold any bytes at all. Whatever it gets,
// and however the writes cut it up, the terminal must receive well-formed
// text with no control byte in it, the same as for one unbroken write.
//
// Input: byte 0 holds in its low four bits how many chunk sizes follow
// (0: feed the text one byte at a time); the sizes are cycled through to cut
// the rest, the text, into writes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/gbk.hpp"
#include "fuzz_check.hpp"

namespace {

using Target = yq::GbkDecoder::Target;

std::string convert_whole(std::string_view text, Target target) {
    yq::GbkDecoder decoder(target);
    std::string out;
    decoder.feed(text, out);
    decoder.finish(out);
    FUZZ_CHECK(!decoder.holding());
    return out;
}

std::string convert_in_pieces(std::string_view text, const std::vector<std::size_t>& sizes,
                              Target target) {
    yq::GbkDecoder decoder(target);
    std::string out;
    std::size_t next = 0;
    while (!text.empty()) {
        std::size_t n = sizes.empty() ? 1 : sizes[next++ % sizes.size()];
        n = std::min(n, text.size());
        decoder.feed(text.substr(0, n), out);
        text.remove_prefix(n);
    }
    decoder.finish(out);
    return out;
}

// Nothing the terminal could take as a command; a tab is text.
bool shows_as_text(std::string_view s) {
    return yq::fuzz::strict_text(s, [](std::string_view t, std::size_t i) { return t[i] == '\t'; });
}

// GBK for a GBK terminal: ASCII text and whole two-byte pairs, nothing else.
bool well_formed_gbk(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
            continue;
        }
        if (!yq::gbk_lead(b) || i + 1 == s.size() ||
            !yq::gbk_trail(static_cast<unsigned char>(s[i + 1])))
            return false;
        ++i;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t count = std::min<std::size_t>(data[0] & 0x0F, size - 1);
    std::vector<std::size_t> sizes;
    for (std::size_t k = 0; k < count; ++k)
        sizes.push_back(data[1 + k] % 17); // 0 is an empty write
    if (!sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [](auto n) { return n == 0; }))
        sizes.push_back(1);
    std::string_view text(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

    std::string whole = convert_whole(text, Target::utf8);
    FUZZ_CHECK(shows_as_text(whole));
    // A character, a mark or a control picture: three bytes at most per byte.
    FUZZ_CHECK(whole.size() <= 3 * text.size());
    FUZZ_CHECK(convert_in_pieces(text, sizes, Target::utf8) == whole);

    std::string raw = convert_whole(text, Target::gbk);
    FUZZ_CHECK(well_formed_gbk(raw));
    FUZZ_CHECK(raw.size() <= text.size());
    FUZZ_CHECK(convert_in_pieces(text, sizes, Target::gbk) == raw);
    return 0;
}
