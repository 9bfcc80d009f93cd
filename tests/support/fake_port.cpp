/*
 * Plays a script of timed happenings to the code under test on a clock of its own, so nothing
 * really sleeps. The builder calls queue happenings, given in milliseconds and kept in
 * microseconds. wait and read_typed take them from the front and move the clock on; input met in a
 * wait is held in arrived_ until take_input hands it to a sink. The script is played in the order
 * it was written, not sorted by time.
 */
#include "support/fake_port.hpp"

#include <algorithm>

namespace yq::test {

FakePort& FakePort::add(Happening h) {
    script_.push_back(std::move(h));
    return *this;
}

FakePort& FakePort::keys(std::int64_t at_ms, std::string bytes) {
    return add({at_ms * 1000, Happening::Kind::keys, std::move(bytes), {}, {}, {}, {}, {}});
}

FakePort& FakePort::typed(std::int64_t at_ms, std::string bytes) {
    return add({at_ms * 1000, Happening::Kind::typed, std::move(bytes), {}, {}, {}, {}, {}});
}

FakePort& FakePort::page(std::int64_t at_ms, PageEvent event) {
    // The sink gets a page event without a separate time, so the event must carry the script's
    // own.
    event.at_us = at_ms * 1000;
    return add({at_ms * 1000, Happening::Kind::page, {}, std::move(event), {}, {}, {}, {}});
}

FakePort& FakePort::records(std::int64_t at_ms, std::vector<ConsoleRecord> records) {
    return add({at_ms * 1000, Happening::Kind::records, {}, {}, std::move(records), {}, {}, {}});
}

FakePort& FakePort::resize(std::int64_t at_ms, ScreenSize size) {
    return add({at_ms * 1000, Happening::Kind::resize, {}, {}, {}, size, {}, {}});
}

FakePort& FakePort::signal(std::int64_t at_ms, Woke woke, GameExit exit) {
    return add({at_ms * 1000, Happening::Kind::signal, {}, {}, {}, {}, woke, exit});
}

FakePort& FakePort::input_ends(std::int64_t at_ms) {
    return add({at_ms * 1000, Happening::Kind::input_ends, {}, {}, {}, {}, {}, {}});
}

void FakePort::send(std::string_view bytes) {
    // One run of all bytes, and beside it each send by itself, so the boundaries between sends
    // stay known.
    sent_.append(bytes);
    sends_.emplace_back(bytes);
}

bool FakePort::is_input(const Happening& h) const {
    return h.kind == Happening::Kind::keys || h.kind == Happening::Kind::page ||
           h.kind == Happening::Kind::records || h.kind == Happening::Kind::input_ends;
}

Port::Woke FakePort::happen(const Happening& h) {
    // A happening can be overdue: after a wait to 500 ms, one scripted for 300 ms leaves the clock
    // at 500.
    now_ = std::max(now_, h.at_us);
    switch (h.kind) {
    case Happening::Kind::keys:
    case Happening::Kind::page:
    case Happening::Kind::records:
        arrived_.push_back(h);
        return Woke::input;
    case Happening::Kind::resize:
        window_ = h.size;
        return Woke::window;
    case Happening::Kind::signal:
        exit_ = h.exit;
        return h.woke;
    case Happening::Kind::input_ends:
        input_ended_ = true;
        return Woke::input_ended;
    case Happening::Kind::typed:
        break;
    }
    throw std::logic_error("typed bytes come through a line read, not a wait");
}

Port::Woke FakePort::wait(std::int64_t deadline_us, bool for_input) {
    if (!script_.empty()) {
        const Happening& h = script_.front();
        // Only the front counts: input nobody waits for, or a typed line, stays there and holds
        // back what follows.
        bool wakes = is_input(h) ? for_input : h.kind != Happening::Kind::typed;
        // A negative deadline means none; a happening exactly at the deadline still comes before
        // it.
        if (wakes && (deadline_us < 0 || h.at_us <= deadline_us)) {
            // Copied first, since the pop destroys what h refers to.
            Happening next = h;
            script_.pop_front();
            return happen(next);
        }
    }
    // Nothing left could end this wait, so it throws instead of hanging the test.
    if (deadline_us < 0) throw WouldBlock();
    now_ = std::max(now_, deadline_us);
    return Woke::deadline;
}

bool FakePort::take_input(InputSink& sink) {
    // What a poll finds: what has come by now, in order.
    while (!script_.empty() && is_input(script_.front()) && script_.front().at_us <= now_) {
        Happening next = script_.front();
        script_.pop_front();
        happen(next);
    }
    std::vector<Happening> taken;
    // Emptying arrived_ hands each happening over just once.
    taken.swap(arrived_);
    for (const Happening& h : taken) {
        if (h.kind == Happening::Kind::keys) sink.bytes(h.bytes, h.at_us);
        if (h.kind == Happening::Kind::page) sink.page(h.event);
        if (h.kind == Happening::Kind::records) sink.records(h.records, h.at_us);
    }
    // Input that came before the end is still delivered in the call that reports the end.
    return !input_ended_;
}

Port::Typed FakePort::read_typed() {
    // A line read has no deadline, so a script that has run out counts as the end of input.
    if (script_.empty()) return {Woke::input_ended, {}};
    Happening next = script_.front();
    script_.pop_front();
    if (next.kind == Happening::Kind::typed) {
        now_ = std::max(now_, next.at_us);
        return {Woke::input, next.bytes};
    }
    if (next.kind == Happening::Kind::keys || next.kind == Happening::Kind::page ||
        next.kind == Happening::Kind::records)
        throw std::logic_error("keys come in key mode; a line is typed");
    return {happen(next), {}};
}

void FakePort::discard_input() {
    calls_.emplace_back("discard");
    arrived_.clear();
    while (!script_.empty() && is_input(script_.front()) && script_.front().at_us <= now_)
        script_.pop_front();
}

} // namespace yq::test
