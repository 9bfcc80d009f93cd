#include "input/keyboard.hpp"

#include "console/keys.hpp"

namespace yq {

void Keyboard::set_exact(bool exact) {
    exact_ = exact;
    down_.clear();
}

void Keyboard::feed(std::string_view bytes, std::int64_t now_us) {
    parsed_.clear();
    parser_.feed(bytes, parsed_);
    for (const auto& e : parsed_) {
        // Piped input: one key per key wait; the rest waits its turn.
        if (one_key_per_wait_ && e.kind == InputEvent::Kind::key)
            queue_.push_back(e);
        else
            apply(e, now_us);
    }
}

void Keyboard::flush_escape(std::int64_t now_us) {
    parsed_.clear();
    parser_.flush(parsed_);
    for (const auto& e : parsed_) {
        if (one_key_per_wait_)
            queue_.push_back(e);
        else
            apply(e, now_us);
    }
}

namespace {

// The key code a platform-named key stands under in the held set: the
// protocol's own code where there is one, so both sources mean one key.
int code_of(int vk_code) {
    if (vk_code == vk::control) return left_control_code;
    if (vk_code >= 'A' && vk_code <= 'Z') return vk_code - 'A' + 'a';
    return vk_code;
}

} // namespace

void Keyboard::report(const Report& key, std::int64_t now_us) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.code = code_of(key.vk);
    e.vk = key.vk;
    e.type = key.type;
    e.mods = key.ctrl ? 4 : 0;
    e.reported = key.exact;
    e.ctrl_byte = key.ctrl && key.vk != vk::control;
    if (one_key_per_wait_)
        queue_.push_back(e);
    else
        apply(e, now_us);
}

void Keyboard::focus_lost() {
    InputEvent e;
    e.kind = InputEvent::Kind::focus_out;
    apply(e, 0);
}

void Keyboard::tell(const InputEvent& e, std::int64_t now_us) const {
    if (!listener_) return;
    if (e.kind == InputEvent::Kind::focus_out) {
        listener_(Report{focus_lost_vk, InputEvent::Type::release, false, false}, now_us);
        return;
    }
    if (e.kind != InputEvent::Kind::key) return;
    bool exact = exact_ && e.reported;
    bool ctrl = (e.mods & 4) != 0 || e.ctrl_byte;
    // Modifiers count as Ctrl only, as the game polls them.
    int vk_code = modifier_code(e.code) ? (e.vk == vk::control ? vk::control : 0) : e.vk;
    if (vk_code == 0) return;
    listener_(Report{vk_code, e.type, ctrl && vk_code != vk::control, exact}, now_us);
}

void Keyboard::apply(const InputEvent& e, std::int64_t now_us) {
    // Focus lost is heard as the forgetting it causes.
    if (e.kind != InputEvent::Kind::focus_out) tell(e, now_us);
    switch (e.kind) {
    case InputEvent::Kind::flags_reply:
    case InputEvent::Kind::attributes_reply:
        replies_.push_back(e);
        return;
    case InputEvent::Kind::focus_out:
        // Releases made in another window never reach us.
        forget();
        return;
    case InputEvent::Kind::focus_in:
        return;
    case InputEvent::Kind::wheel:
        wheel_ += e.flags;
        return;
    case InputEvent::Kind::key:
        break;
    }
    // Ctrl+C: a control byte in raw mode, an event under the protocol.
    if (e.code == 'c' && (e.mods & 4) != 0 && e.type != InputEvent::Type::release) {
        interrupted_ = true;
        return;
    }
    if (exact_ && e.reported)
        apply_exact(e, now_us);
    else
        apply_approximate(e, now_us);
}

void Keyboard::apply_exact(const InputEvent& e, std::int64_t now_us) {
    if (e.type == InputEvent::Type::release) {
        // A release without its press (the Enter that ended a typed line)
        // changes nothing. A key of the chord window still counts.
        down_.erase(e.code);
        return;
    }
    down_[e.code] = e.vk;
    note_chord(e);
    // Ctrl alone, Shift alone and the like never end a key wait.
    if (modifier_code(e.code) || !waiting_) return;
    wait_seq_ = seq_ + 1; // bytes from before this wait no longer count
    wait_ended(e, e.type == InputEvent::Type::repeat, now_us);
}

void Keyboard::apply_approximate(const InputEvent& e, std::int64_t now_us) {
    if (e.type == InputEvent::Type::release) return;
    if (modifier_code(e.code)) return;
    auto key = static_cast<std::size_t>(e.vk & 255);
    // Presses and autorepeats look alike here: a key whose last event is
    // this fresh is being held.
    bool repeat = last_seq_[key] != 0 && now_us - last_us_[key] < fresh_us;
    ++seq_;
    auto mark = [&](std::size_t code) {
        last_us_[code] = now_us;
        last_seq_[code] = seq_;
    };
    mark(key);
    if (e.ctrl_byte) mark(vk::control);
    if (!waiting_) return;
    wait_seq_ = seq_;
    wait_ended(e, repeat, now_us);
}

void Keyboard::note_chord(const InputEvent& e) {
    // Keys known by presses alone count by their freshness, which outlasts
    // the window.
    if (!chord_open_ || !exact_ || !e.reported) return;
    if (e.vk > 0) chord_.insert(e.vk & 255);
}

void Keyboard::wait_ended(const InputEvent& e, bool repeat, std::int64_t now_us) {
    waiting_ = false;
    // Piped keys are a script, one key a wait: no hand to wait for.
    if (one_key_per_wait_) return;
    chord_open_ = true;
    chord_.clear();
    note_chord(e);
    chord_deadline_us_ = repeat ? -1 : now_us + chord_window_us;
}

void Keyboard::close_chord() {
    chord_open_ = false;
    chord_deadline_us_ = -1;
    chord_.clear();
}

void Keyboard::begin_wait(std::int64_t) {
    waiting_ = true;
    close_chord();
    // The key of the wait before is let go; every wait does so, so a
    // listener need not hear it.
    if (one_key_per_wait_) drop_held();
}

bool Keyboard::end_wait(std::int64_t now_us) {
    while (one_key_per_wait_ && waiting_ && !queue_.empty()) {
        InputEvent e = queue_.front();
        queue_.pop_front();
        apply(e, now_us);
    }
    return !waiting_;
}

bool Keyboard::held(int vk, std::int64_t now_us) const {
    if (vk < 0 || vk > 255 || waiting_) return false;
    if (chord_.contains(vk)) return true;
    for (const auto& [code, key] : down_)
        if (key == vk) return true;
    auto i = static_cast<std::size_t>(vk);
    if (last_seq_[i] < wait_seq_ || last_seq_[i] == 0) return false;
    // A line of piped keys holds its key until the next wait, however long.
    return one_key_per_wait_ || now_us - last_us_[i] < fresh_us;
}

void Keyboard::forget() {
    drop_held();
    InputEvent e;
    e.kind = InputEvent::Kind::focus_out;
    tell(e, 0);
}

void Keyboard::drop_held() {
    down_.clear();
    close_chord();
    last_seq_.fill(0);
    wait_seq_ = ~std::uint64_t{0};
}

std::vector<InputEvent> Keyboard::take_replies() {
    std::vector<InputEvent> r;
    r.swap(replies_);
    return r;
}

} // namespace yq
