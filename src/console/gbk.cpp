#include "console/gbk.hpp"

#include <cerrno>
#include <iconv.h>
#include <unordered_map>
#include <vector>

namespace yq {
namespace {

// One converter per direction for the whole run; opening one costs far more
// than converting a line.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false at the first byte it cannot.
    bool convert(std::string_view& in, std::string& out) {
        if (!ok()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        bool clean = true;
        while (left > 0) {
            char buffer[256];
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                clean = false;
                break;
            }
        }
        in.remove_prefix(in.size() - left);
        return clean;
    }

  private:
    iconv_t cd_;
};

Converter& to_gbk() {
    static Converter c("GBK", "UTF-8");
    return c;
}

Converter& from_gbk() {
    static Converter c("UTF-8", "GBK");
    return c;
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
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (to_gbk().convert(in, out)) break;
        // A character GBK cannot show: one '?' for the whole character.
        std::size_t skip = std::min(in.size(), utf8_length(static_cast<unsigned char>(in[0])));
        out += '?';
        in.remove_prefix(skip);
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

void GbkDecoder::bad_byte(std::string& out) {
    if (target_ == Target::utf8)
        out += replacement;
    else
        out += '?';
}

void GbkDecoder::control(unsigned char byte, std::string& out) {
    if (target_ == Target::gbk) {
        out += '?';
        return;
    }
    // The Unicode control pictures: U+2400 + byte, U+2421 for DEL.
    unsigned code = byte == 0x7F ? 0x2421 : 0x2400 + byte;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// UTF-8 of every GBK pair seen so far: a frame is mostly the same few
// glyphs, and a table look-up costs far less than a call into iconv.
struct PairCache {
    struct Entry {
        char bytes[4];
        unsigned char size = 0; // 0: not converted yet; 0xFF: unassigned
    };
    std::vector<Entry> table = std::vector<Entry>(1 << 16);
};

bool GbkDecoder::pair(unsigned char lead, unsigned char trail, std::string& out) {
    if (target_ == Target::gbk) {
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
        return true;
    }
    static PairCache cache;
    auto& e = cache.table[static_cast<std::size_t>(lead << 8 | trail)];
    if (e.size == 0) {
        const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string_view in(two, 2);
        std::string utf;
        if (from_gbk().convert(in, utf) && !utf.empty() && utf.size() <= sizeof e.bytes) {
            std::copy(utf.begin(), utf.end(), e.bytes);
            e.size = static_cast<unsigned char>(utf.size());
        } else {
            e.size = 0xFF;
        }
    }
    if (e.size != 0xFF) {
        out.append(e.bytes, e.size);
        return true;
    }
    // A code GBK leaves unassigned: one mark, and an ASCII second byte is
    // shown on its own.
    bad_byte(out);
    return !trail_is_ascii(trail);
}

void GbkDecoder::feed(std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    if (pending_ != 0 && !bytes.empty()) {
        auto t = static_cast<unsigned char>(bytes[0]);
        if (gbk_trail(t)) {
            i = pair(pending_, t, out) ? 1 : 0;
        } else {
            bad_byte(out);
        }
        pending_ = 0;
    }
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            // Runs of plain ASCII are copied as they are.
            std::size_t j = i;
            while (j < bytes.size()) {
                auto a = static_cast<unsigned char>(bytes[j]);
                if (a >= 0x80 || ((a < 0x20 && a != '\t') || a == 0x7F)) break;
                ++j;
            }
            out.append(bytes.data() + i, j - i);
            if (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) {
                control(static_cast<unsigned char>(bytes[j]), out);
                ++j;
            }
            i = j;
        } else if (!gbk_lead(b)) {
            bad_byte(out);
            ++i;
        } else if (i + 1 == bytes.size()) {
            pending_ = b;
            ++i;
        } else if (gbk_trail(static_cast<unsigned char>(bytes[i + 1]))) {
            i += pair(b, static_cast<unsigned char>(bytes[i + 1]), out) ? 2 : 1;
        } else {
            bad_byte(out);
            ++i;
        }
    }
}

void GbkDecoder::finish(std::string& out) {
    if (pending_ != 0) bad_byte(out);
    pending_ = 0;
}

} // namespace yq
