// The terminal sends whatever it likes, cut into reads wherever the kernel
// cuts it: keys, the kitty protocol's reports, replies, focus changes, and
// garbage. The parser must give the same events however the bytes are cut,
// hold no more than one sequence's worth of them, and the held-key model
// must only ever hold the game's own virtual-key codes.
//
// Input: byte 0 holds in its low four bits how many chunk sizes follow
// (0: feed the stream one byte at a time), in bit 4 whether the protocol is
// on (exact held keys) and in bit 5 whether the keys come from a pipe (one
// key per key wait); the sizes are cycled through to cut the rest, the
// stream, into reads.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/keys.hpp"
#include "fuzz_check.hpp"
#include "input/input_parser.hpp"
#include "input/keyboard.hpp"

namespace {

using yq::InputEvent;
using yq::InputParser;

constexpr int keypad_0 = 57399, keypad_9 = 57408;

std::vector<std::string_view> cut(std::string_view stream, const std::vector<std::size_t>& sizes) {
    std::vector<std::string_view> pieces;
    std::size_t next = 0;
    while (!stream.empty()) {
        std::size_t n = sizes.empty() ? 1 : sizes[next++ % sizes.size()];
        n = std::min(n, stream.size());
        pieces.push_back(stream.substr(0, n));
        stream.remove_prefix(n);
    }
    return pieces;
}

std::vector<InputEvent> parse_whole(std::string_view stream) {
    InputParser parser;
    std::vector<InputEvent> events;
    parser.feed(stream, events);
    FUZZ_CHECK(parser.buffered() <= InputParser::longest_sequence);
    parser.flush(events);
    FUZZ_CHECK(parser.buffered() == 0 && !parser.partial());
    return events;
}

std::vector<InputEvent> parse_in_pieces(const std::vector<std::string_view>& pieces) {
    InputParser parser;
    std::vector<InputEvent> events;
    for (auto piece : pieces) {
        parser.feed(piece, events);
        FUZZ_CHECK(parser.buffered() <= InputParser::longest_sequence);
        FUZZ_CHECK(parser.partial() == (parser.buffered() != 0));
    }
    parser.flush(events);
    return events;
}

// Every key names a virtual-key code of the model: 0 to 255, and a keypad
// digit is never the digit of the main row.
void check_keys(const std::vector<InputEvent>& events) {
    for (const auto& e : events) {
        if (e.kind != InputEvent::Kind::key) continue;
        FUZZ_CHECK(e.vk >= 0 && e.vk <= 255);
        if (e.code >= keypad_0 && e.code <= keypad_9) FUZZ_CHECK(e.vk < '0' || e.vk > '9');
        FUZZ_CHECK(e.mods >= 0);
        if (e.ctrl_byte) FUZZ_CHECK((e.mods & 4) != 0);
    }
}

// The keys the stream can hold down: the virtual-key codes of its key
// events, and Ctrl for a control byte.
std::bitset<256> keys_named(const std::vector<InputEvent>& events) {
    std::bitset<256> named;
    for (const auto& e : events) {
        if (e.kind != InputEvent::Kind::key) continue;
        named.set(static_cast<std::size_t>(e.vk & 255));
        if (e.ctrl_byte) named.set(yq::vk::control);
    }
    return named;
}

// The stream as the backend gives it to the held-key model: each piece a
// read, a key wait around every few, the polls after each wait.
void check_keyboard(const std::vector<std::string_view>& pieces, const std::bitset<256>& named,
                    bool exact, bool piped) {
    yq::Keyboard keyboard(piped);
    keyboard.set_exact(exact);
    std::int64_t now = 1'000'000;
    auto poll_all = [&] {
        for (int vk = 0; vk < 256; ++vk)
            if (keyboard.held(vk, now)) FUZZ_CHECK(named.test(static_cast<std::size_t>(vk)));
        for (int vk : {-1, 256, 0x1FF, keypad_0 + 1, yq::functional_code('A'), 1 << 30})
            FUZZ_CHECK(!keyboard.held(vk, now));
    };
    int turns = 0;
    keyboard.begin_wait(now);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        keyboard.feed(pieces[i], now);
        now += 7'000 * static_cast<std::int64_t>(pieces[i].size());
        if (keyboard.end_wait(now)) {
            // The first few turns are polled through: enough to catch a
            // stray key, cheap enough to keep the fuzzer fast.
            if (++turns <= 3) poll_all();
            keyboard.begin_wait(now);
        }
    }
    keyboard.flush_escape(now);
    while (keyboard.end_wait(now)) {
        if (++turns <= 3) poll_all();
        keyboard.begin_wait(now);
    }
    poll_all();
    // Nothing held once every key is forgotten.
    keyboard.forget();
    keyboard.end_wait(now);
    for (int vk = 0; vk < 256; ++vk)
        FUZZ_CHECK(!keyboard.held(vk, now));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t count = std::min<std::size_t>(data[0] & 0x0F, size - 1);
    bool exact = (data[0] & 0x10) != 0;
    bool piped = (data[0] & 0x20) != 0;
    std::vector<std::size_t> sizes;
    for (std::size_t k = 0; k < count; ++k)
        sizes.push_back(data[1 + k] % 33); // 0 is an empty read
    if (!sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [](auto n) { return n == 0; }))
        sizes.push_back(1);
    std::string_view stream(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);
    auto pieces = cut(stream, sizes);

    auto whole = parse_whole(stream);
    check_keys(whole);
    FUZZ_CHECK(parse_in_pieces(pieces) == whole);
    // Byte by byte, as a pipe's keys are read.
    FUZZ_CHECK(parse_in_pieces(cut(stream, {})) == whole);

    check_keyboard(pieces, keys_named(whole), exact, piped);
    return 0;
}
