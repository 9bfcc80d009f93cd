/*
 * Parses terminal bytes into key events and keeps, for each key code, the time and sequence number
 * of its latest event. Bytes pass through the parser into a queue, and applying an event other
 * than Ctrl+C updates those records. Keyboard input is applied on arrival, piped input one event
 * per wait. A wait runs from begin_wait() to the first key recorded, and held() compares a key's
 * number with that one's.
 */
#include "console/keyboard.hpp"

#include "console/keys.hpp"

namespace yq {
namespace {

KeyEvent from_byte(unsigned char b) {
    // These cases come before the control range, so bytes 8, 9, 10 and 13 are Backspace, Tab and
    // Enter, not Ctrl+H, I, J and M.
    switch (b) {
    case 0x08:
    case 0x7F:
        return {vk::back};
    case 0x09:
        return {vk::tab};
    case 0x0A:
    case 0x0D:
        return {vk::enter};
    case 0x1B:
        return {vk::escape};
    case 0x20:
        return {vk::space};
    default:
        break;
    }
    if (b >= 'a' && b <= 'z') return {b - 'a' + 'A'};
    if (b >= 'A' && b <= 'Z') return {b};
    if (b >= '0' && b <= '9') return {b};
    // Ctrl+A to Ctrl+Z arrive as the bytes 1 to 26.
    if (b >= 0x01 && b <= 0x1A) return {'A' + b - 1, true};
    return {vk::other};
}

bool csi_final(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}

} // namespace

void LegacyParser::feed(std::string_view bytes, std::deque<KeyEvent>& events) {
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (!escape_.empty()) {
            escape_ += ch;
            // ESC [ params final, or ESC O final: one key no screen polls.
            if (escape_.size() == 2) {
                if (b == '[' || b == 'O') continue;
                escape_.clear();
                events.push_back({vk::escape});
                events.push_back(from_byte(b)); // Alt+key: the key itself
                continue;
            }
            // In ESC [ 1 ; 5 A the digits and semicolon lie below 0x40, so only the A ends the
            // sequence.
            if (escape_[1] == 'O' || csi_final(b)) {
                escape_.clear();
                events.push_back({vk::other});
            } else if (escape_.size() > 32) {
                escape_.clear(); // no real sequence is this long
            }
            continue;
        }
        if (b == 0x1B) {
            escape_.assign(1, static_cast<char>(0x1B));
            continue;
        }
        events.push_back(from_byte(b));
    }
}

void LegacyParser::flush(std::deque<KeyEvent>& events) {
    // Only a lone ESC becomes a key; a longer unfinished sequence is dropped without an event.
    if (escape_ == "\x1b") events.push_back({vk::escape});
    escape_.clear();
}

void Keyboard::feed(std::string_view bytes, std::int64_t now_us) {
    parser_.feed(bytes, queue_);
    if (!one_key_per_wait_) {
        // A keyboard: every event takes effect as it arrives.
        while (!queue_.empty()) {
            apply(queue_.front(), now_us);
            queue_.pop_front();
        }
    }
}

void Keyboard::flush_escape(std::int64_t now_us) {
    parser_.flush(queue_);
    feed({}, now_us);
}

void Keyboard::apply(const KeyEvent& e, std::int64_t now_us) {
    // Returning before the count leaves a running wait unended.
    if (e.ctrl && e.vk == 'C') {
        interrupted_ = true;
        return;
    }
    ++seq_;
    auto mark = [&](int code) {
        last_us_[static_cast<std::size_t>(code)] = now_us;
        last_seq_[static_cast<std::size_t>(code)] = seq_;
    };
    mark(e.vk);
    if (e.ctrl) mark(vk::control);
    if (waiting_) {
        waiting_ = false;
        // The key that ends the wait sets the lowest number held() accepts: if it is 8, a key last
        // seen at 7 does not count.
        wait_seq_ = seq_;
    }
}

void Keyboard::begin_wait(std::int64_t) {
    waiting_ = true;
    if (one_key_per_wait_) forget();
}

bool Keyboard::end_wait(std::int64_t now_us) {
    if (one_key_per_wait_ && waiting_ && !queue_.empty()) {
        apply(queue_.front(), now_us);
        queue_.pop_front();
    }
    return !waiting_;
}

bool Keyboard::held(int vk, std::int64_t now_us) const {
    if (vk < 0 || vk > 255 || waiting_) return false;
    auto i = static_cast<std::size_t>(vk);
    if (last_seq_[i] < wait_seq_ || last_seq_[i] == 0) return false;
    // A line of piped keys holds its key until the next wait, however long.
    return one_key_per_wait_ || now_us - last_us_[i] < fresh_us;
}

void Keyboard::forget() {
    last_seq_.fill(0);
    // No key's number reaches this maximum, so nothing counts as held until a wait ends.
    wait_seq_ = ~std::uint64_t{0};
}

} // namespace yq
