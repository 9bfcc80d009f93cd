#include "plays/replay_backend.hpp"

#include <algorithm>

#include "input/key_wait.hpp"

namespace yq {

ReplayBackend::ReplayBackend(Play play, Backend* out, Options options)
    : play_(std::move(play)), out_(out), options_(options), played_(played_keyboard(play_.keys)) {
    if (out_ != nullptr) real_start_ = out_->now_us();
}

void ReplayBackend::write(std::string_view gbk) {
    if (out_ != nullptr) out_->write(gbk);
}

void ReplayBackend::set_attribute(int attribute) {
    if (out_ != nullptr) out_->set_attribute(attribute);
}

void ReplayBackend::clear() {
    if (out_ == nullptr) return;
    out_->clear();
    // Keys pressed from now on are the platform's (Ctrl+C ends the run),
    // not the game's: taken in as keys, they stay off the screen. Not before
    // the first clear, which takes the game to its own screen, where the
    // keyboard's modes belong, as in a play.
    if (!keys_taken_ && options_.speed > 0) {
        keys_taken_ = true;
        out_->key_down(0);
    }
}

void ReplayBackend::flush() {
    if (out_ != nullptr) out_->flush();
}

void ReplayBackend::pace() {
    if (out_ == nullptr) return;
    if (options_.speed <= 0) {
        out_->flush();
        return;
    }
    // Kept on the clock whatever the speed: a wait past its range is no
    // wait the platform can keep.
    double later = std::min(static_cast<double>(now_) / options_.speed, 4e18);
    auto at = real_start_ + static_cast<std::int64_t>(later);
    // The platform's wait flushes, and ends the run on Ctrl+C.
    out_->sleep_until(at);
}

const PlayEvent* ReplayBackend::peek() const {
    return at_end() ? nullptr : &play_.events[next_];
}

bool ReplayBackend::done() const {
    for (std::size_t i = next_; i < play_.events.size(); ++i) {
        auto kind = play_.events[i].kind;
        if (kind == PlayEvent::Kind::go || kind == PlayEvent::Kind::line ||
            kind == PlayEvent::Kind::discard)
            return false;
    }
    return true;
}

const PlayEvent* ReplayBackend::take_keys(std::int64_t before_us) {
    for (;;) {
        const PlayEvent* e = peek();
        if (e == nullptr) return nullptr;
        bool key = e->kind == PlayEvent::Kind::key || e->kind == PlayEvent::Kind::forget;
        if (before_us >= 0 && e->ms * 1000 >= before_us) return e;
        if (!key) return e;
        take_in(played_, *e);
        ++next_;
    }
}

void ReplayBackend::end_here(const PlayEvent& end) {
    ++next_;
    now_ = std::max(now_, end.ms * 1000);
    pace();
    flush();
    throw GameExit{end.status};
}

void ReplayBackend::mismatch(const PlayEvent* found, const char* game_does) {
    const char* file_has = "the end of the file";
    if (found != nullptr) {
        switch (found->kind) {
        case PlayEvent::Kind::go:
            file_has = "a key wait";
            break;
        case PlayEvent::Kind::line:
            file_has = "a typed line";
            break;
        case PlayEvent::Kind::discard:
            file_has = "dropped typeahead";
            break;
        default:
            file_has = "a key event";
        }
    }
    flush();
    throw PlayError(found != nullptr ? found->line_number : 0,
                    std::string("the play does not fit this game: the game ") + game_does +
                        " where the play has " + file_has);
}

void ReplayBackend::echo(const std::string& typed) {
    if (!options_.echo_lines || out_ == nullptr) return;
    // The line is in the terminal's encoding; the game writes GBK. ASCII is
    // both, and a save code or a number is ASCII.
    bool ascii = std::all_of(typed.begin(), typed.end(),
                             [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7f); });
    if (ascii) out_->write(typed);
}

void ReplayBackend::pause() {
    flush();
    played_.begin_wait(now_);
    const PlayEvent* e = take_keys();
    // A play cut short ends at its last key wait.
    if (e == nullptr) throw GameExit{0};
    if (e->kind == PlayEvent::Kind::end) end_here(*e);
    if (e->kind != PlayEvent::Kind::go) mismatch(e, "waits for a key");
    ++next_;
    now_ = std::max(now_, e->ms * 1000);
    played_.end_wait(now_);
    pace();
    stop_if_interrupted(played_);
}

bool ReplayBackend::key_down(int vk) {
    return key_held(played_, vk, now_);
}

void ReplayBackend::sleep_until(std::int64_t deadline_us) {
    played_.close_chord();
    if (deadline_us <= now_) {
        flush();
        return;
    }
    const PlayEvent* e = take_keys(deadline_us);
    if (e != nullptr && e->kind == PlayEvent::Kind::end && e->ms * 1000 < deadline_us) end_here(*e);
    now_ = deadline_us;
    pace();
}

std::optional<std::string> ReplayBackend::read_line() {
    flush();
    if (!login_taken_ && play_.login) {
        login_taken_ = true;
        now_ = std::max(now_, play_.login_ms * 1000);
        pace();
        echo(*play_.login);
        return play_.login;
    }
    login_taken_ = true;
    const PlayEvent* e = take_keys();
    if (e == nullptr) throw GameExit{0};
    if (e->kind == PlayEvent::Kind::end) end_here(*e);
    if (e->kind != PlayEvent::Kind::line) mismatch(e, "reads a typed line");
    ++next_;
    now_ = std::max(now_, e->ms * 1000);
    pace();
    if (e->text) echo(*e->text);
    return e->text;
}

void ReplayBackend::discard_typeahead() {
    const PlayEvent* e = take_keys();
    if (e == nullptr) return;
    if (e->kind == PlayEvent::Kind::end) end_here(*e);
    if (e->kind != PlayEvent::Kind::discard) mismatch(e, "drops typeahead");
    ++next_;
}

} // namespace yq
