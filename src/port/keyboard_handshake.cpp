#include "port/keyboard_handshake.hpp"

namespace yq {
namespace {

constexpr std::string_view flags_query = "\x1b[?u";
constexpr std::string_view attributes_query = "\x1b[c";

} // namespace

KeyboardHandshake::KeyboardHandshake(Port& port, FrameWriter& screen, Keyboard& keyboard,
                                     Console console, Keys keys, std::int64_t reply_timeout_us)
    : port_(port), screen_(screen), keyboard_(keyboard), console_(console),
      reply_timeout_us_(reply_timeout_us), protocol_(keys == Keys::kitty    ? Protocol::spoken
                                                     : keys == Keys::legacy ? Protocol::not_spoken
                                                                            : Protocol::unknown) {}

void KeyboardHandshake::ask() {
    // A terminal without the protocol may take the flags query for another
    // sequence: query() says the colours are not known after it.
    screen_.query(flags_query);
    screen_.control(attributes_query);
    protocol_ = await_attributes() ? Protocol::spoken : Protocol::not_spoken;
}

void KeyboardHandshake::push() {
    if (protocol_ != Protocol::spoken) return;
    screen_.push_keyboard_flags();
    keyboard_.set_exact(true);
}

void KeyboardHandshake::pop_fenced() {
    if (!screen_.pop_keyboard_flags()) return;
    screen_.control(attributes_query);
    await_attributes();
    keyboard_.set_exact(false);
}

bool KeyboardHandshake::await_attributes() {
    if (std::string_view queries = screen_.flush(); !queries.empty()) port_.send(queries);
    const std::int64_t deadline_us = port_.now_us() + reply_timeout_us_;
    awaiting_ = true;
    flags_replied_ = false;
    take_input();
    while (awaiting_ && !console_.input_ended) {
        switch (Port::Woke woke = port_.wait(deadline_us, true)) {
        case Port::Woke::input:
            take_input();
            break;
        case Port::Woke::deadline:
            awaiting_ = false;
            break;
        case Port::Woke::input_ended:
            console_.input_ended = true;
            break;
        default:
            console_.deferred.keep(woke, port_);
        }
    }
    awaiting_ = false;
    return flags_replied_;
}

void KeyboardHandshake::take_input() {
    if (!port_.take_input(*this)) console_.input_ended = true;
}

void KeyboardHandshake::bytes(std::string_view b, std::int64_t at_us) {
    if (!awaiting_) {
        console_.input.bytes(b, at_us);
        return;
    }
    // One byte at a time, to stop right after the answer: the replies come
    // mixed with the player's keys, which are kept. What comes after the
    // answer is the console's, the start of a typed line when the line
    // mode follows.
    for (std::size_t i = 0; i < b.size(); ++i) {
        keyboard_.feed(b.substr(i, 1), at_us);
        for (const auto& r : keyboard_.take_replies()) {
            if (r.kind == InputEvent::Kind::flags_reply) flags_replied_ = true;
            if (r.kind != InputEvent::Kind::attributes_reply) continue;
            awaiting_ = false;
            console_.input.bytes(b.substr(i + 1), at_us);
            return;
        }
    }
}

void KeyboardHandshake::records(std::span<const ConsoleRecord> records, std::int64_t at_us) {
    console_.input.records(records, at_us);
}

void KeyboardHandshake::page(const PageEvent& event) {
    console_.input.page(event);
}

} // namespace yq
