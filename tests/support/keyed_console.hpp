// A platform console for recording plays in tests and for making the kept
// routes: a virtual clock, and a held-key model fed with presses and
// releases at set times, as a keyboard would feed it. A route is a list of
// words, one key wait each (route.hpp); a key is pressed 200 ms into its
// wait and let go after its hold time (100 ms unless the word says).
// Output goes to another console when one is given, and is kept as a log
// of calls in any case.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.hpp"
#include "console/keys.hpp"
#include "input/keyboard.hpp"
#include "support/route.hpp"

namespace yq::test {

class KeyedConsole final : public Backend {
  public:
    // exact: a keyboard that reports releases (the kitty protocol);
    // otherwise presses and autorepeats only, as a legacy terminal sends.
    explicit KeyedConsole(bool exact = true, Backend* out = nullptr) : exact_(exact), out_(out) {
        keys_.set_exact(exact);
    }

    KeyedConsole& route(std::string_view words) {
        for (RouteStep& s : route_steps(words)) {
            if (s.line) *s.line += "\n";
            steps_.push_back(std::move(s));
        }
        return *this;
    }
    std::size_t steps_left() const { return steps_.size(); }

    // Every output call, in order: "clear", "attr 13", "flush", and the
    // text written (GBK).
    const std::string& log() const { return log_; }

    void write(std::string_view gbk) override {
        log_ += gbk;
        if (out_) out_->write(gbk);
    }
    void set_attribute(int attribute) override {
        log_ += "<attr " + std::to_string(attribute) + ">";
        if (out_) out_->set_attribute(attribute);
    }
    void clear() override {
        log_ += "<clear>";
        if (out_) out_->clear();
    }
    void keep_after_exit(std::string_view gbk_line) override {
        if (out_) out_->keep_after_exit(gbk_line);
    }
    void text_frame(bool scrollable) override {
        if (out_) out_->text_frame(scrollable);
    }
    void flush() override {
        if (out_) out_->flush();
    }

    void pause() override {
        flush();
        log_ += "<pause>";
        keys_.begin_wait(now_);
        for (;;) {
            if (queue_.empty()) schedule_next();
            take_next();
            if (keys_.interrupted()) throw GameExit{130};
            if (keys_.end_wait(now_)) return;
        }
    }
    bool key_down(int vk) override { return keys_.held(vk, now_); }
    std::int64_t now_us() override { return now_; }
    void sleep_until(std::int64_t deadline_us) override {
        flush();
        keys_.close_chord();
        while (!queue_.empty() && queue_.front().at < deadline_us) {
            take_next();
            if (keys_.interrupted()) throw GameExit{130};
        }
        now_ = std::max(now_, deadline_us);
    }
    std::optional<std::string> read_line() override {
        flush();
        if (steps_.empty()) return std::nullopt;
        if (!steps_.front().line) throw std::logic_error("the route has keys where a line is read");
        std::string l = *steps_.front().line;
        steps_.pop_front();
        while (!queue_.empty())
            take_next();
        now_ += 150'000 * static_cast<std::int64_t>(l.size()); // typing
        keys_.forget();
        return l;
    }
    void discard_typeahead() override { keys_.forget(); }
    Keyboard* keyboard() override { return &keys_; }

  private:
    struct Timed {
        std::int64_t at;
        Keyboard::Report report;
    };

    void at(std::int64_t t, int vk, InputEvent::Type type, bool ctrl) {
        Timed e{t, {vk, type, ctrl, exact_}};
        auto it = queue_.begin();
        while (it != queue_.end() && it->at <= t)
            ++it;
        queue_.insert(it, e);
    }

    void schedule_next() {
        if (steps_.empty()) throw GameExit{0}; // the keys ran out
        if (steps_.front().line) throw std::logic_error("the route types a line at a key wait");
        RouteStep s = steps_.front();
        steps_.pop_front();
        std::int64_t press = now_ + 200'000;
        std::int64_t release = press + s.hold_ms * 1000;
        bool ctrl = s.keys.find('^') != std::string::npos;
        for (char ch : s.keys) {
            int vk = ch == '^' ? vk::control : ch == ' ' ? vk::space : vk::letter(ch);
            bool with_ctrl = ctrl && vk != vk::control;
            at(press, vk, InputEvent::Type::press, with_ctrl);
            if (exact_) {
                at(release, vk, InputEvent::Type::release, false);
            } else {
                // A legacy terminal repeats a held key after a delay.
                for (std::int64_t t = press + 400'000; t < release; t += 33'000)
                    at(t, vk, InputEvent::Type::press, with_ctrl);
            }
        }
    }

    void take_next() {
        Timed e = queue_.front();
        queue_.pop_front();
        now_ = std::max(now_, e.at);
        keys_.report(e.report, now_);
    }

    bool exact_;
    Backend* out_;
    Keyboard keys_;
    std::deque<RouteStep> steps_;
    std::deque<Timed> queue_;
    std::int64_t now_ = 0;
    std::string log_;
};

} // namespace yq::test
