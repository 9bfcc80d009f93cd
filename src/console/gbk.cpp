#include "console/gbk.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace yq {
namespace {

// The table is the game's own, so that every platform shows the same
// characters; scripts/gbk-table made it from glibc's GBK.
#include "console/gbk_table.inc"

constexpr std::size_t pair_index(unsigned char lead, unsigned char trail) {
    return static_cast<std::size_t>(lead - 0x81) * 191 + (trail - 0x40);
}

// GBK code of every BMP character (0: GBK lacks it), built once at first use.
struct EncodeTable {
    std::uint16_t code[0x10000] = {};
    EncodeTable() {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                std::uint16_t c = gbk_pairs[pair_index(static_cast<unsigned char>(lead),
                                                       static_cast<unsigned char>(trail))];
                if (c != 0 && code[c] == 0) code[c] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
        for (auto e : gbk_encode_exceptions)
            code[e.unicode] = e.gbk;
    }
};

const EncodeTable& encode_table() {
    static const EncodeTable table;
    return table;
}

// Every pair already as UTF-8 (size 0: unassigned): the decoder is in the
// frame path, and copying a few bytes costs less than encoding them.
struct DecodeTable {
    struct Entry {
        char bytes[3];
        unsigned char size;
    };
    Entry entry[126 * 191] = {};
    DecodeTable() {
        for (std::size_t i = 0; i < std::size(gbk_pairs); ++i) {
            unsigned c = gbk_pairs[i];
            Entry& e = entry[i];
            if (c == 0) continue;
            if (c < 0x800) {
                e.bytes[0] = static_cast<char>(0xC0 | c >> 6);
                e.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
                e.size = 2;
            } else {
                e.bytes[0] = static_cast<char>(0xE0 | c >> 12);
                e.bytes[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                e.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
                e.size = 3;
            }
        }
    }
};

const DecodeTable& decode_table() {
    static const DecodeTable table;
    return table;
}

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Unicode's tag characters only label the text around them: they are left
// out, as glibc leaves them out, instead of each becoming a '?'.
bool tag_character(char32_t c) {
    return c >= 0xE0000 && c <= 0xE007F;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD

// A pair GBK leaves unassigned shows as one mark. An ASCII second byte was
// no part of it (a letter after a stray lead byte) and is shown on its own;
// either way the same bytes give the same text however the writes cut them.
bool trail_is_ascii(unsigned char trail) {
    return trail < 0x80;
}

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

} // namespace

std::string gbk(std::string_view in) {
    const EncodeTable& table = encode_table();
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        auto [c, size] = front_character(in);
        if (size == 1) { // ASCII is itself
            out += in[0];
            in.remove_prefix(1);
            continue;
        }
        if (size != 0 && tag_character(c)) {
            in.remove_prefix(size);
            continue;
        }
        std::uint16_t code = size != 0 && c <= 0xFFFF ? table.code[c] : 0;
        if (code != 0) {
            if (code > 0xFF) out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            in.remove_prefix(size);
            continue;
        }
        // A character GBK cannot show, or bytes that are no character: one
        // '?' for as many bytes as their first byte announces.
        out += '?';
        in.remove_prefix(std::min(in.size(), utf8_length(static_cast<unsigned char>(in[0]))));
    }
    return out;
}

const std::string& operator""_gbk(const char* utf8, std::size_t size) {
    // Keyed by the literal's address: every literal is converted once.
    static std::unordered_map<const char*, std::string> cache;
    auto [it, fresh] = cache.try_emplace(utf8);
    if (fresh) it->second = gbk(std::string_view(utf8, size));
    return it->second;
}

std::string utf8(std::string_view bytes) {
    std::string out;
    GbkDecoder decoder;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            decoder.feed(bytes.substr(start, i - start), out);
            decoder.finish(out);
            if (i < bytes.size()) out += '\n';
            start = i + 1;
        }
    }
    return out;
}

// --- the decoder: in the frame path, so one pass and plain stores ---------

namespace {

// The decode table, ready before the first frame.
const DecodeTable& pairs = decode_table();

} // namespace

std::pair<char32_t, std::size_t> front_character(std::string_view in) {
    if (in.empty()) return {0, 0};
    auto b = static_cast<unsigned char>(in[0]);
    if (b < 0x80) return {b, 1};
    std::size_t size = b >= 0xC2 && b <= 0xDF   ? 2
                       : (b & 0xF0) == 0xE0     ? 3
                       : b >= 0xF0 && b <= 0xF4 ? 4
                                                : 0;
    if (size == 0 || in.size() < size) return {0, 0};
    char32_t c = b & (0x7Fu >> size);
    for (std::size_t i = 1; i < size; ++i) {
        if (!continuation(in[i])) return {0, 0};
        c = c << 6 | (static_cast<unsigned char>(in[i]) & 0x3Fu);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, size};
}

char* GbkDecoder::bad_byte(char* o) const {
    if (target_ == Target::gbk) {
        *o++ = '?';
        return o;
    }
    std::memcpy(o, replacement.data(), 3);
    return o + 3;
}

char* GbkDecoder::control(unsigned char byte, char* o) const {
    if (target_ == Target::gbk) {
        *o++ = '?';
        return o;
    }
    // The Unicode control pictures: U+2400 + byte, U+2421 for DEL.
    unsigned code = byte == 0x7F ? 0x2421 : 0x2400 + byte;
    *o++ = static_cast<char>(0xE0 | (code >> 12));
    *o++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (code & 0x3F));
    return o;
}

int GbkDecoder::feed(std::string_view bytes, std::string& out) {
    // A piece at a time through a buffer on the stack: no byte becomes more
    // than three, and the string grows by one append a piece.
    constexpr std::size_t piece = 512;
    char buffer[3 * piece + 3];
    int columns = 0;
    while (!bytes.empty()) {
        std::size_t n = std::min(bytes.size(), piece);
        columns += feed_piece(bytes.substr(0, n), buffer);
        out.append(buffer, static_cast<std::size_t>(written_ - buffer));
        bytes.remove_prefix(n);
    }
    return columns;
}

int GbkDecoder::feed_piece(std::string_view bytes, char* o) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    int columns = 0;
    // A glyph and the columns it takes; a pair GBK leaves unassigned shows
    // as one mark, and an ASCII second byte then shows on its own.
    auto pair = [&](unsigned char lead, unsigned char trail) -> int {
        if (target_ == Target::gbk) {
            *o++ = static_cast<char>(lead);
            *o++ = static_cast<char>(trail);
            columns += 2;
            return 2;
        }
        const auto& e = pairs.entry[pair_index(lead, trail)];
        if (e.size != 0) {
            std::memcpy(o, e.bytes, 3);
            o += e.size;
            columns += 2;
            return 2;
        }
        o = bad_byte(o);
        ++columns;
        return trail_is_ascii(trail) ? 1 : 2;
    };
    if (pending_ != 0 && p < end) {
        // The second byte of a glyph whose first came alone.
        unsigned char lead = std::exchange(pending_, 0);
        if (gbk_trail(*p)) {
            p += pair(lead, *p) - 1;
        } else {
            o = bad_byte(o);
            ++columns;
        }
    }
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            // Runs of plain ASCII are themselves; a control byte shows as
            // its picture, never as a command.
            const unsigned char* q = p;
            while (q < end && ((*q >= 0x20 && *q < 0x7F) || *q == '\t'))
                ++q;
            if (q != p) {
                std::memcpy(o, p, static_cast<std::size_t>(q - p));
                o += q - p;
                columns += static_cast<int>(q - p);
                p = q;
                continue;
            }
            o = control(b, o);
            ++columns;
            ++p;
        } else if (gbk_lead(b) && p + 1 == end) {
            pending_ = b; // its second byte comes with the next piece
            ++p;
        } else if (gbk_lead(b) && gbk_trail(p[1])) {
            p += pair(b, p[1]);
        } else {
            // No glyph's first byte, or one without its second.
            o = bad_byte(o);
            ++columns;
            ++p;
        }
    }
    written_ = o;
    return columns;
}

int GbkDecoder::finish(std::string& out) {
    if (pending_ == 0) return 0;
    pending_ = 0;
    char mark[3];
    out.append(mark, static_cast<std::size_t>(bad_byte(mark) - mark));
    return 1;
}

} // namespace yq
