// The game's texts are GBK bytes, as on the Chinese console it was made for.
// Sources keep them as UTF-8; these helpers convert at the edges.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace yq {

// UTF-8 to GBK. A character GBK lacks becomes '?'.
std::string gbk(std::string_view utf8);

// A text literal of the game: "开始冒险吧!"_gbk is its GBK bytes, converted
// once per literal and kept for the whole run.
const std::string& operator""_gbk(const char* utf8, std::size_t size);

// GBK bytes back to UTF-8, for tests and tools; invalid bytes give U+FFFD.
std::string utf8(std::string_view gbk_bytes);

// The character at the front of UTF-8 text and its length in bytes; a
// length of 0 when the front is no well-formed UTF-8 (a stray or cut byte,
// an overlong form, a surrogate, a code past U+10FFFF) or the text is empty.
std::pair<char32_t, std::size_t> front_character(std::string_view in);

// Converts a stream of GBK text to the terminal's encoding. A glyph's first
// byte may come alone (the typewriter writes byte by byte): it is held until
// its second byte arrives. Bytes that form no GBK character are shown as
// U+FFFD, control bytes as visible placeholders, never as commands.
class GbkDecoder {
  public:
    enum class Target { utf8, gbk };
    explicit GbkDecoder(Target target = Target::utf8) : target_(target) {}

    // Appends the converted form of `bytes` to `out` and gives the columns
    // it takes on the screen (a glyph two, anything else one). `bytes` must
    // not hold a line feed: the caller turns those into the terminal's line
    // breaks.
    int feed(std::string_view bytes, std::string& out);
    // Ends the current run: a lead byte still held becomes U+FFFD. Gives
    // its columns.
    int finish(std::string& out);
    bool holding() const { return pending_ != 0; }
    Target target() const { return target_; }

  private:
    // Write at `o` and give where they stopped.
    char* bad_byte(char* o) const;
    char* control(unsigned char byte, char* o) const;
    // Decodes up to a piece of bytes at `o`; written_ is where it stopped.
    int feed_piece(std::string_view bytes, char* o);
    char* written_ = nullptr;
    Target target_;
    unsigned char pending_ = 0;
};

// Is `b` the first byte of a two-byte GBK character, and `t` a second byte?
constexpr bool gbk_lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
constexpr bool gbk_trail(unsigned char t) {
    return t >= 0x40 && t <= 0xFE && t != 0x7F;
}

} // namespace yq
