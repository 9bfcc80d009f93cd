// Terminal input bytes to events: keys (plain bytes, legacy escape
// sequences and the kitty keyboard protocol's reports with their press,
// repeat and release), the replies to the start-up queries, focus changes
// and the mouse wheel. Pure: it only sees bytes, split anywhere across calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace yq {

struct InputEvent {
    enum class Kind {
        key,
        flags_reply,      // CSI ? flags u: the terminal speaks the protocol
        attributes_reply, // CSI ? ... c: primary device attributes
        focus_in,         // CSI I
        focus_out,        // CSI O
        wheel,            // CSI < 64;x;y M (up) or 65 (down): flags -1 up, 1 down
    };
    enum class Type { press = 1, repeat = 2, release = 3 };

    Kind kind = Kind::key;
    // The key: for a kitty report its key code (letters and digits their
    // lower-case ASCII code, functional keys the protocol's numbers); for a
    // plain byte the byte, letters lowered; for the legacy-form functional
    // keys a code of this parser's own (see functional_code).
    int code = 0;
    int vk = 0;   // the virtual-key code the game polls
    int mods = 0; // shift 1, alt 2, ctrl 4, super 8, hyper 16, meta 32
    Type type = Type::press;
    // Came as an escape sequence that can carry an event type: under the
    // protocol such a report is exact, its release will follow.
    bool reported = false;
    // A control byte (Ctrl+A to Ctrl+Z): Ctrl was down as well.
    bool ctrl_byte = false;
    int flags = 0; // the flags of a flags reply

    bool operator==(const InputEvent&) const = default;
};

// Codes for the functional keys that keep their legacy final byte: arrows,
// Home, End, F1 to F4 (CSI 1;m X), and the CSI n;m ~ keys.
constexpr int functional_code(char final_byte, int number = 1) {
    return final_byte == '~' ? 0x110100 + number : 0x110000 + final_byte;
}

// The modifier keys of the protocol: left and right Shift, Control, Alt,
// Super, Hyper, Meta, ISO level 3 and 5 shifts, and the lock keys.
constexpr bool modifier_code(int code) {
    return (code >= 57441 && code <= 57454) || (code >= 57358 && code <= 57360);
}
inline constexpr int left_control_code = 57442;
inline constexpr int right_control_code = 57448;

class InputParser {
  public:
    // Appends the events that `bytes` complete.
    void feed(std::string_view bytes, std::vector<InputEvent>& out);
    // An Escape that no sequence followed in time is the Escape key.
    void flush(std::vector<InputEvent>& out);
    bool partial() const { return !pending_.empty(); }
    // Bytes held for a sequence not yet complete: never more than the
    // longest sequence kept. No real sequence is that long; a runaway one
    // is dropped up to its end.
    std::size_t buffered() const { return pending_.size(); }
    static constexpr std::size_t longest_sequence = 64;

  private:
    void byte_event(unsigned char b, std::vector<InputEvent>& out);
    void sequence(std::vector<InputEvent>& out);
    std::string pending_;   // an escape sequence not yet complete
    bool skipping_ = false; // the rest of an overlong sequence
};

} // namespace yq
