#include "plays/record_backend.hpp"

#include <algorithm>

#include "input/key_wait.hpp"

namespace yq {
namespace {

Keyboard& model_of(Backend& platform) {
    Keyboard* k = platform.keyboard();
    if (k == nullptr) throw std::logic_error("recording needs the platform's held-key model");
    return *k;
}

} // namespace

RecordBackend::RecordBackend(Backend& platform, Sink sink, const Settings& settings,
                             std::optional<std::string> continued)
    : platform_(platform), sink_(std::move(sink)),
      played_(played_keyboard(model_of(platform).one_key_per_wait() ? Play::Keys::piped
                                                                    : Play::Keys::exact)) {
    play_.game = YANQING_VERSION;
    play_.settings = settings;
    play_.continued = std::move(continued);
    start_us_ = platform_.now_us();
    model_of(platform_).set_listener([this](const Keyboard::Report& r, std::int64_t) { heard(r); });
}

RecordBackend::~RecordBackend() {
    if (Keyboard* k = platform_.keyboard()) k->set_listener({});
    // Whatever came before the first key wait is kept too. A destructor
    // must not throw: a play that cannot be written then loses its start.
    try {
        if (!header_written_) write_header();
    } catch (...) {}
}

std::int64_t RecordBackend::real_ms() {
    // Input that is no keyboard takes no time of its own: its play is
    // stamped on the game's clock alone, so that the same input gives the
    // same play on every platform and every run.
    if (model_of(platform_).one_key_per_wait()) return now_ / 1000;
    return std::max<std::int64_t>(0, (platform_.now_us() - start_us_) / 1000);
}

std::int64_t RecordBackend::stamp() {
    std::int64_t t = std::max(floor_ms_, real_ms());
    // An event of a timed wait belongs before its deadline, even when the
    // platform woke late.
    if (phase_ == Phase::sleep) t = std::max(floor_ms_, std::min(t, (deadline_ - 1) / 1000));
    return t;
}

void RecordBackend::heard(const Keyboard::Report& report) {
    PlayEvent e;
    e.ms = stamp();
    if (report.vk == focus_lost_vk) {
        e.kind = PlayEvent::Kind::forget;
    } else {
        e.kind = PlayEvent::Kind::key;
        e.key = report;
    }
    take_in(played_, e);
    add(std::move(e));
}

void RecordBackend::add(PlayEvent event) {
    floor_ms_ = std::max(floor_ms_, event.ms);
    if (!header_written_) {
        held_back_.push_back(std::move(event));
        return;
    }
    sink_(format_event(event, play_.keys));
}

void RecordBackend::write_header() {
    header_written_ = true;
    Keyboard& k = model_of(platform_);
    play_.keys = k.one_key_per_wait() ? Play::Keys::piped
                 : k.exact()          ? Play::Keys::exact
                                      : Play::Keys::approximate;
    std::string text = format_header(play_);
    for (const auto& e : held_back_)
        text += format_event(e, play_.keys);
    held_back_.clear();
    sink_(text);
}

void RecordBackend::ended(int status) {
    if (ended_) return;
    ended_ = true;
    PlayEvent e;
    e.kind = PlayEvent::Kind::end;
    e.ms = stamp();
    e.status = status;
    add(std::move(e));
    if (!header_written_) write_header();
}

template <class F>
auto RecordBackend::noting_the_end(F&& wait) {
    // A wait that ends the run (Ctrl+C, a signal, the input's end) ends the
    // play where it stood.
    try {
        return wait();
    } catch (const GameExit& e) {
        ended(e.status);
        throw;
    }
}

void RecordBackend::finish(int status) {
    phase_ = Phase::none;
    ended(status);
}

void RecordBackend::pause() {
    played_.begin_wait(now_);
    noting_the_end([&] { platform_.pause(); });
    PlayEvent go;
    go.kind = PlayEvent::Kind::go;
    go.ms = stamp();
    now_ = go.ms * 1000;
    played_.end_wait(now_);
    // The keyboard's mode is known once the first wait is over.
    if (!header_written_) write_header();
    add(std::move(go));
    stop_if_interrupted(played_);
}

bool RecordBackend::key_down(int vk) {
    return key_held(played_, vk, now_);
}

void RecordBackend::sleep_until(std::int64_t deadline_us) {
    played_.close_chord();
    if (deadline_us <= now_) {
        platform_.flush();
        return;
    }
    phase_ = Phase::sleep;
    deadline_ = deadline_us;
    noting_the_end([&] { platform_.sleep_until(start_us_ + deadline_us); });
    phase_ = Phase::none;
    now_ = deadline_us;
    // Events after the wait come at its deadline or later.
    floor_ms_ = std::max(floor_ms_, (deadline_us + 999) / 1000);
}

std::optional<std::string> RecordBackend::read_line() {
    std::optional<std::string> line = noting_the_end([&] { return platform_.read_line(); });
    PlayEvent e;
    e.kind = PlayEvent::Kind::line;
    e.ms = stamp();
    e.text = line;
    now_ = std::max(now_, e.ms * 1000);
    bool first = !lines_read_;
    lines_read_ = true;
    if (first && !header_written_ && line) {
        // The save code typed at the login goes in the header. What the
        // platform did while it was typed (a console forgets the held keys
        // as a line ends) follows it in the file, so no earlier than it.
        play_.login = line;
        play_.login_ms = e.ms;
        floor_ms_ = std::max(floor_ms_, e.ms);
        for (auto& before : held_back_)
            before.ms = std::max(before.ms, e.ms);
    } else {
        add(std::move(e));
    }
    return line;
}

void RecordBackend::discard_typeahead() {
    noting_the_end([&] { platform_.discard_typeahead(); });
    PlayEvent e;
    e.kind = PlayEvent::Kind::discard;
    e.ms = floor_ms_;
    add(std::move(e));
}

} // namespace yq
