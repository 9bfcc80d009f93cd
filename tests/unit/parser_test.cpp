// The terminal input parser: real sequences from kitty-protocol and legacy
// terminals, each cut at every byte boundary, must give the same events.
#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "input/input_parser.hpp"

namespace yq {
namespace {

using Kind = InputEvent::Kind;
using Type = InputEvent::Type;

// Builds the event expected from an escape sequence. Such events count as reported by default,
// even when the sequence names no type and a plain press is meant.
InputEvent key(int code, int vk, Type type = Type::press, int mods = 0, bool reported = true) {
    InputEvent e;
    e.code = code;
    e.vk = vk;
    e.type = type;
    e.mods = mods;
    e.reported = reported;
    return e;
}
// Builds the event expected from a plain byte: a press, not marked as reported.
InputEvent byte(int code, int vk, int mods = 0) {
    InputEvent e = key(code, vk, Type::press, mods, false);
    // 4 is the ctrl bit of mods. Byte 0x03 is therefore expected as 'c' with mods 4 and the flag
    // set, while the same chord as a kitty sequence has mods 4 without the flag.
    e.ctrl_byte = mods == 4;
    return e;
}
// For the wheel, flags holds the direction: button 64 gives -1 and 65 gives 1. 93 is 65 plus 4, 8
// and 16 for shift, alt and ctrl, and still gives 1.
InputEvent reply(Kind kind, int flags = 0) {
    InputEvent e;
    e.kind = kind;
    e.flags = flags;
    return e;
}

// Spells out events for the failure messages; a field left out here would make two different lists
// look the same.
std::string show(const std::vector<InputEvent>& events) {
    std::string s;
    for (const auto& e : events)
        s += "{kind " + std::to_string(static_cast<int>(e.kind)) + " code " +
             std::to_string(e.code) + " vk " + std::to_string(e.vk) + " type " +
             std::to_string(static_cast<int>(e.type)) + " mods " + std::to_string(e.mods) +
             (e.reported ? " reported" : "") + (e.ctrl_byte ? " ctrl-byte" : "") + " flags " +
             std::to_string(e.flags) + "} ";
    return s;
}

struct Case {
    const char* name;
    // A \x escape swallows every hex digit after it, so a new case can put only another character
    // straight behind \x1b, as '[' or 'O' here; before a letter from a to f, split the literal.
    std::string bytes;
    std::vector<InputEvent> events;
};

// The modifier field is one more than its bits: 5 gives 4, ctrl, and 2 gives 1, shift. 65 and 129
// are caps lock and num lock alone, and give 0. After the colon, 2 is a repeat and 3 a release.
// Keys without a character get codes past the last Unicode one, 0x10FFFF: 0x110000 plus the final
// letter, or 0x110100 plus the number before "~", so delete is 0x110103.
const Case cases[] = {
    // Plain bytes, as a legacy terminal sends them.
    {"letter", "d", {byte('d', 'D')}},
    {"capital letter", "D", {byte('d', 'D')}},
    {"digit", "9", {byte('9', '9')}},
    {"enter", "\r", {byte(13, vk::enter)}},
    {"line feed is enter too", "\n", {byte(13, vk::enter)}},
    {"ctrl+c byte", "\x03", {byte('c', 'C', 4)}},
    {"ctrl+e byte", "\x05", {byte('e', 'E', 4)}},
    {"ctrl+z byte", "\x1a", {byte('z', 'Z', 4)}},
    {"alt+x", "\x1bx", {byte(27, vk::escape), byte('x', 'X')}},
    {"escape then a sequence",
     "\x1b\x1b[A",
     {byte(27, vk::escape), key(0x110000 + 'A', vk::other)}},
    // The kitty keyboard protocol.
    {"press", "\x1b[100u", {key('d', 'D')}},
    {"press with modifiers", "\x1b[101;5u", {key('e', 'E', Type::press, 4)}},
    {"repeat", "\x1b[97;1:2u", {key('a', 'A', Type::repeat)}},
    {"release", "\x1b[100;1:3u", {key('d', 'D', Type::release)}},
    {"ctrl press", "\x1b[57442u", {key(57442, vk::control)}},
    {"ctrl press with its bit", "\x1b[57442;5u", {key(57442, vk::control, Type::press, 4)}},
    {"ctrl release", "\x1b[57442;5:3u", {key(57442, vk::control, Type::release, 4)}},
    {"right ctrl", "\x1b[57448u", {key(57448, vk::control)}},
    {"ctrl+c event", "\x1b[99;5u", {key('c', 'C', Type::press, 4)}},
    {"keypad 1 with num lock", "\x1b[57400;129u", {key(57400, vk::other)}},
    {"keypad 0", "\x1b[57399u", {key(57399, vk::other)}},
    {"caps lock is no modifier", "\x1b[97;65u", {key('a', 'A')}},
    {"shifted alternate", "\x1b[97:65;2u", {key('a', 'A', Type::press, 1)}},
    {"text field", "\x1b[97;1;97u", {key('a', 'A')}},
    {"enter release", "\x1b[13;1:3u", {key(13, vk::enter, Type::release)}},
    {"main-row zero", "\x1b[48u", {key('0', '0')}},
    {"d and a held together",
     "\x1b[100u\x1b[97u\x1b[100;1:3u\x1b[97;1:3u",
     {key('d', 'D'), key('a', 'A'), key('d', 'D', Type::release), key('a', 'A', Type::release)}},
    {"ctrl+e as kitty sends it",
     "\x1b[57442u\x1b[101;5u\x1b[101;5:3u\x1b[57442;5:3u",
     {key(57442, vk::control), key('e', 'E', Type::press, 4), key('e', 'E', Type::release, 4),
      key(57442, vk::control, Type::release, 4)}},
    // Functional keys that keep their legacy final byte.
    {"up", "\x1b[A", {key(0x110000 + 'A', vk::other)}},
    {"up release", "\x1b[1;1:3A", {key(0x110000 + 'A', vk::other, Type::release)}},
    {"ctrl+up", "\x1b[1;5A", {key(0x110000 + 'A', vk::other, Type::press, 4)}},
    {"f1", "\x1b[1;1:2P", {key(0x110000 + 'P', vk::other, Type::repeat)}},
    {"delete", "\x1b[3~", {key(0x110103, vk::other)}},
    {"delete release", "\x1b[3;1:3~", {key(0x110103, vk::other, Type::release)}},
    {"f1 in application mode", "\x1bOP", {byte(0x110000 + 'P', vk::other)}},
    // Replies and reports, which are no keys.
    {"flags reply", "\x1b[?11u", {reply(Kind::flags_reply, 11)}},
    {"flags reply of none", "\x1b[?0u", {reply(Kind::flags_reply, 0)}},
    {"attributes reply", "\x1b[?62;22c", {reply(Kind::attributes_reply)}},
    {"flags then attributes",
     "\x1b[?0u\x1b[?1;2c",
     {reply(Kind::flags_reply, 0), reply(Kind::attributes_reply)}},
    {"focus in", "\x1b[I", {reply(Kind::focus_in)}},
    {"focus out", "\x1b[O", {reply(Kind::focus_out)}},
    {"wheel up", "\x1b[<64;10;5M", {reply(Kind::wheel, -1)}},
    {"wheel down", "\x1b[<65;10;5M", {reply(Kind::wheel, 1)}},
    {"wheel down with shift, alt and ctrl", "\x1b[<93;10;5M", {reply(Kind::wheel, 1)}},
    {"a click is nothing", "\x1b[<0;10;5M\x1b[<0;10;5m", {}},
    {"mode report", "\x1b[?2026;2$y", {}},
    {"cursor report", "\x1b[12;40R", {}},
    {"broken sequence then a key", "\x1b[1\x1b[97u", {key('a', 'A')}},
    {"key, reply, key",
     "a\x1b[?1;2cb",
     {byte('a', 'A'), reply(Kind::attributes_reply), byte('b', 'B')}},
};

TEST(InputParser, RealSequencesGiveTheirEventsWhereverTheyAreCut) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends are included, so the whole sequence is also fed next to an empty piece: the
        // six bytes of "\x1b[100u" are cut in seven ways.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            // A new parser for every cut, so that nothing left over from one can help or spoil the
            // next.
            InputParser p;
            std::vector<InputEvent> got;
            // The piece is a temporary that is gone after the call, so the parser must keep the
            // unfinished head itself.
            p.feed(c.bytes.substr(0, cut), got);
            p.feed(c.bytes.substr(cut), got);
            EXPECT_EQ(got, c.events) << "cut at " << cut << ": " << show(got);
            // Every case ends on a complete sequence or key, so the parser must not be left
            // waiting.
            EXPECT_FALSE(p.partial());
        }
        // And one byte at a time.
        InputParser p;
        std::vector<InputEvent> got;
        for (char ch : c.bytes)
            p.feed(std::string_view(&ch, 1), got);
        EXPECT_EQ(got, c.events) << show(got);
    }
}

TEST(InputParser, LoneEscapeWaitsForTheTimeout) {
    InputParser p;
    std::vector<InputEvent> got;
    p.feed("\x1b", got);
    // An escape byte may be the key or the start of a sequence. Until more bytes or the flush
    // settle it, the parser reports nothing and says that it is holding something.
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(p.partial());
    p.flush(got);
    EXPECT_EQ(got, std::vector<InputEvent>{byte(27, vk::escape)});
    EXPECT_FALSE(p.partial());
    // A sequence half read when the timeout comes is dropped, not misread.
    got.clear();
    p.feed("\x1b[10", got);
    p.flush(got);
    // After the flush these are two ordinary keys. Had the half "\x1b[10" been kept, they would
    // have completed code 100, a press of D.
    p.feed("0u", got);
    EXPECT_EQ(got, (std::vector<InputEvent>{byte('0', '0'), byte('u', 'U')}));
}

TEST(InputParser, RunawaySequenceIsDropped) {
    InputParser p;
    std::vector<InputEvent> got;
    // 200 digits without a final byte are more than the parser will hold, and none of them may
    // come out as a typed 1.
    p.feed("\x1b[" + std::string(200, '1'), got);
    EXPECT_TRUE(got.empty());
    p.feed("u", got); // its end
    p.feed("a", got);
    EXPECT_FALSE(p.partial());
    // The "u" gave no event, as it closed the dropped sequence, so A alone is here. The check
    // stops the test before got[0] is read from an empty list.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].vk, 'A');
    // The sequences after it are read again.
    p.feed("\x1b[100u", got);
    // feed appends to the list, so the A from before is still first and D comes second.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].vk, 'D');
}

} // namespace
} // namespace yq
