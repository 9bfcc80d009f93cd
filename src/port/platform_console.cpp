#include "port/platform_console.hpp"

#include <utility>

#include "console/gbk.hpp"
#include "input/key_codes.hpp"
#include "input/key_wait.hpp"

namespace yq {
namespace {

// A lone Escape byte is the Escape key when no sequence follows in 50 ms.
constexpr std::int64_t escape_timeout_us = 50'000;

// A step of the wheel scrolls as a terminal's does.
constexpr int wheel_lines = 3;

constexpr std::string_view flags_query = "\x1b[?u";
constexpr std::string_view attributes_query = "\x1b[c";

std::optional<FrameWriter> screen_writer(const Port::Traits& t) {
    if (!t.screen) return std::nullopt;
    // Every screen stands on black, as a console's does, whatever the
    // terminal's own background.
    return FrameWriter({.target = t.output,
                        .alternate_screen = t.alternate_screen,
                        .black = !t.black_behind,
                        .background_erase = t.background_erase,
                        .clear_at_end = t.alternate_screen && t.own_screen_uncertain});
}

std::optional<TranscriptWriter> transcript_writer(const Port::Traits& t) {
    if (t.screen) return std::nullopt;
    return TranscriptWriter({.target = t.output, .colours = t.transcript_colours});
}

// A typed line as the game reads it: its line end a lone LF (a CR before
// it, as a file written on Windows has, goes), its text in GBK.
std::string as_typed(std::string line, GbkDecoder::Target encoding) {
    bool ends = !line.empty() && line.back() == '\n';
    if (ends) line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (encoding == GbkDecoder::Target::utf8) line = gbk(line);
    if (ends) line += '\n';
    return line;
}

} // namespace

PlatformConsole::PlatformConsole(Port& port, Options options)
    : port_(port), options_(options), traits_(port.traits()), screen_(screen_writer(traits_)),
      transcript_(transcript_writer(traits_)),
      writer_(screen_ ? static_cast<Writer&>(*screen_) : *transcript_),
      keyboard_(!traits_.keyboard), console_keys_(keyboard_, [this](int windows_vk) {
          return port_.physically_down(windows_vk);
      }) {
    // A platform that names its keys says press and release: held keys are
    // exact there.
    if (traits_.keyboard && traits_.reported_keys) keyboard_.set_exact(true);
    if (PrebuiltRestore* e = port_.emergency()) {
        if (screen_)
            screen_->publish_to(e);
        else
            e->publish({}); // a transcript has nothing to give back
    }
    if (screen_) screen_->set_window(port_.window());
    port_.line_mode();
}

PlatformConsole::PlatformConsole(std::unique_ptr<Port> port, Options options)
    : PlatformConsole(*port, options) {
    owned_ = std::move(port);
}

PlatformConsole::~PlatformConsole() {
    give_back();
    if (screen_) screen_->publish_to(nullptr);
}

void PlatformConsole::send(std::string_view bytes) {
    if (!bytes.empty()) port_.send(bytes);
}

void PlatformConsole::begin() {
    // The game's screen from its first word on: the login is a frame like
    // any other, drawn again when the window changes, and on a screen of
    // the game's own it goes away at the end, typed code and all.
    if (!begun_ && screen_) writer_.clear();
    begun_ = true;
}

void PlatformConsole::write(std::string_view gbk_text) {
    begin();
    writer_.write(gbk_text);
}

void PlatformConsole::text_frame(bool scrollable) {
    begin();
    // A transcript's text flows as it is.
    if (screen_) screen_->text_frame(scrollable);
}

void PlatformConsole::keep_after_exit(std::string_view gbk_line) {
    // A transcript has the line already, and keeps it.
    if (screen_) screen_->keep_after_exit(gbk_line);
}

void PlatformConsole::clear() {
    begun_ = true;
    writer_.clear();
}

void PlatformConsole::flush() {
    send(writer_.flush());
}

// --- key mode and line mode ------------------------------------------------

bool PlatformConsole::terminal_keyboard() const {
    return screen_ && traits_.terminal_keys && traits_.keyboard;
}

bool PlatformConsole::detection_due() const {
    return terminal_keyboard() && !detected_ && options_.keys == Options::Keys::automatic;
}

void PlatformConsole::enter_key_mode() {
    if (key_mode_) return;
    key_mode_ = true;
    port_.key_mode();
    if (terminal_keyboard()) {
        if (!detected_) detect_protocol();
        // Keys that came after the terminal's answers.
        take_arrived();
        if (protocol_) {
            screen_->push_keyboard_flags();
            keyboard_.set_exact(true);
        }
        // Losing the focus loses key releases: the terminal says when.
        screen_->set_focus_reports(true);
    }
    if (screen_) screen_->hide_cursor();
}

void PlatformConsole::leave_key_mode() {
    if (!key_mode_) return;
    key_mode_ = false;
    if (terminal_keyboard()) {
        pop_flags_fenced();
        screen_->set_focus_reports(false);
    }
    // What was written in key mode goes out in key mode's terms (its line
    // breaks as they are), before the terminal edits lines again.
    flush();
    port_.line_mode();
}

void PlatformConsole::detect_protocol() {
    detected_ = true;
    switch (options_.keys) {
    case Options::Keys::kitty:
        protocol_ = true;
        return;
    case Options::Keys::legacy:
        protocol_ = false;
        return;
    case Options::Keys::automatic:
        break;
    }
    // A flags reply before the attributes reply: the protocol is there.
    // Every terminal answers the attributes request, so a terminal without
    // the protocol costs no waiting.
    screen_->control(flags_query);
    screen_->control(attributes_query);
    flush();
    protocol_ = await_attributes(port_.now_us() + options_.reply_timeout_us);
    handle_deferred();
}

void PlatformConsole::pop_flags_fenced() {
    // Pop, then ask for the attributes: whatever comes before the answer
    // was sent under the protocol and is read as keys, not as typed text
    // (nor, at the end, left for the shell).
    if (!screen_->pop_keyboard_flags()) return;
    screen_->control(attributes_query);
    flush();
    await_attributes(port_.now_us() + options_.reply_timeout_us);
    keyboard_.set_exact(false);
}

bool PlatformConsole::await_attributes(std::int64_t deadline_us) {
    // Replies come mixed with the player's keys; the keys are kept. What
    // comes after the attributes reply is the start of a typed line when
    // the line mode follows.
    awaiting_reply_ = true;
    flags_reply_ = false;
    if (!port_.take_input(*this)) input_ended_ = true;
    while (awaiting_reply_ && !input_ended_) {
        switch (port_.wait(deadline_us, true)) {
        case Port::Woke::input:
            if (!port_.take_input(*this)) input_ended_ = true;
            break;
        case Port::Woke::deadline:
            awaiting_reply_ = false;
            break;
        case Port::Woke::input_ended:
            input_ended_ = true;
            break;
        // What comes meanwhile waits until the terminal has answered.
        case Port::Woke::window:
            window_changed_ = true;
            break;
        case Port::Woke::stop:
            stop_asked_ = true;
            break;
        case Port::Woke::resumed:
            resumed_ = true;
            break;
        case Port::Woke::exit:
            exit_asked_ = port_.exit();
            break;
        }
    }
    awaiting_reply_ = false;
    return flags_reply_;
}

// --- input ------------------------------------------------------------------

void PlatformConsole::bytes(std::string_view b, std::int64_t at_us) {
    if (awaiting_reply_) {
        // One byte at a time, to stop right after the reply.
        for (std::size_t i = 0; i < b.size(); ++i) {
            keyboard_.feed(b.substr(i, 1), at_us);
            for (const auto& r : keyboard_.take_replies()) {
                if (r.kind == InputEvent::Kind::flags_reply) flags_reply_ = true;
                if (r.kind != InputEvent::Kind::attributes_reply) continue;
                awaiting_reply_ = false;
                std::string_view rest = b.substr(i + 1);
                if (key_mode_)
                    keyboard_.feed(rest, at_us);
                else
                    typed_.append(rest);
                return;
            }
        }
        return;
    }
    if (!key_mode_) {
        typed_.append(b); // the start of a typed line
        return;
    }
    keyboard_.feed(b, at_us);
}

void PlatformConsole::records(std::span<const ConsoleRecord> records, std::int64_t at_us) {
    for (const ConsoleRecord& r : records) {
        if (r.kind == ConsoleRecord::Kind::wheel) keyboard_.wheel(r.down ? 1 : -1);
        if (r.kind == ConsoleRecord::Kind::window) window_changed_ = true;
    }
    console_keys_.take(records, at_us);
}

void PlatformConsole::page(const PageEvent& e) {
    switch (e.kind) {
    case PageEvent::Kind::key: {
        int vk = vk_of_browser(e.code);
        if (vk == not_a_key) return;
        keyboard_.report({vk, e.type, e.ctrl, true}, e.at_us);
        return;
    }
    case PageEvent::Kind::focus_lost:
        keyboard_.focus_lost();
        return;
    case PageEvent::Kind::wheel:
        keyboard_.wheel(e.wheel);
        return;
    case PageEvent::Kind::resize:
        window_changed_ = true;
        return;
    }
}

void PlatformConsole::take_arrived() {
    // Typed text waits in the platform until its line is read.
    if (!key_mode_ || !traits_.keyboard || input_ended_) return;
    if (!port_.take_input(*this)) input_ended_ = true;
    take_wheel();
    handle_deferred();
}

void PlatformConsole::take_wheel() {
    // The wheel scrolls a frame that scrolls; anywhere else it does nothing
    // (and ends no key wait).
    int steps = keyboard_.take_wheel();
    if (steps != 0 && wheel_) send(screen_->scroll(steps * wheel_lines));
}

void PlatformConsole::want_wheel(bool on) {
    if (on == wheel_) return;
    wheel_ = on;
    // A terminal reports the wheel only when asked, and then only; the
    // Windows console gives its records only in a mode of its own.
    if (terminal_keyboard()) screen_->set_mouse_reports(on);
    port_.want_wheel(on);
}

void PlatformConsole::check_exit() {
    GameExit e = port_.exit();
    if (e.status != 0 || e.signal != 0) throw e;
}

void PlatformConsole::handle(Port::Woke woke) {
    switch (woke) {
    case Port::Woke::input:
        take_arrived();
        return;
    case Port::Woke::deadline:
        return;
    case Port::Woke::window:
        follow_window();
        return;
    case Port::Woke::input_ended:
        input_ended_ = true;
        return;
    case Port::Woke::stop:
        suspend();
        return;
    case Port::Woke::resumed:
        redraw();
        return;
    case Port::Woke::exit:
        throw port_.exit();
    }
}

void PlatformConsole::handle_deferred() {
    if (exit_asked_) throw *std::exchange(exit_asked_, std::nullopt);
    if (std::exchange(stop_asked_, false)) suspend();
    if (std::exchange(resumed_, false)) redraw();
    if (std::exchange(window_changed_, false)) follow_window();
}

void PlatformConsole::follow_window() {
    if (!screen_) return;
    // Waits are between flushes: the frame so far goes first.
    flush();
    send(screen_->resize(port_.window()));
    // A board that now fits, or no longer does.
    if (key_waiting_) {
        want_wheel(screen_->scrolls());
        flush();
    }
}

void PlatformConsole::redraw() {
    // The held keys' releases came while the game was away.
    keyboard_.forget();
    console_keys_.forget();
    if (!screen_) return;
    screen_->set_window(port_.window());
    send(screen_->redraw());
}

void PlatformConsole::suspend() {
    // Stopped from outside: give the terminal back, stop, and take it up
    // again when continued.
    bool was_on_own_screen = screen_ && screen_->on_alternate_screen();
    flush();
    send(writer_.restore());
    if (screen_) screen_->restore_sent();
    port_.give_back();
    port_.stop();
    if (screen_) tell_modes_again(was_on_own_screen);
    redraw();
}

void PlatformConsole::tell_modes_again(bool own_screen) {
    if (own_screen) screen_->enter_alternate_screen();
    if (!key_mode_) {
        screen_->show_cursor(); // stopped while a line was typed: it stays in sight
        return;
    }
    if (protocol_) screen_->push_keyboard_flags();
    if (terminal_keyboard()) screen_->set_focus_reports(true);
    screen_->hide_cursor();
}

// --- waits ------------------------------------------------------------------

void PlatformConsole::pause() {
    key_waiting_ = true;
    try {
        key_wait(keyboard_, {.now_us = [this] { return now_us(); },
                             .take_arrived = [this] { take_arrived(); },
                             .show =
                                 [this] {
                                     // The frame is in sight while a
                                     // terminal is asked what it speaks.
                                     if (!key_mode_ && detection_due()) flush();
                                     enter_key_mode();
                                     want_wheel(screen_ && screen_->scrolls());
                                     flush();
                                 },
                             .wait_for_more = [this] { wait_for_keys(); },
                             .wait_until = [this](std::int64_t t) { wait_for_chord(t); }});
    } catch (...) {
        key_waiting_ = false;
        throw;
    }
    key_waiting_ = false;
    want_wheel(false);
}

void PlatformConsole::wait_for_keys() {
    if (!traits_.keyboard) {
        // Input that is no keyboard: the next byte is the key of this wait.
        if (!feed_piped_key(keyboard_, typed_, typed_ended_, now_us())) more_piped();
        return;
    }
    if (input_ended_) throw GameExit{0};
    if (keyboard_.partial_escape()) {
        Port::Woke woke = port_.wait(now_us() + escape_timeout_us, true);
        if (woke == Port::Woke::deadline)
            keyboard_.flush_escape(now_us());
        else
            handle(woke);
        return;
    }
    handle(port_.wait(-1, true));
}

void PlatformConsole::wait_for_chord(std::int64_t deadline_us) {
    handle(port_.wait(deadline_us, traits_.keyboard && !input_ended_));
}

void PlatformConsole::more_piped() {
    Port::Typed t = port_.read_typed();
    if (t.woke == Port::Woke::input)
        typed_ += t.bytes;
    else if (t.woke == Port::Woke::input_ended)
        typed_ended_ = true;
    else
        handle(t.woke);
}

bool PlatformConsole::key_down(int vk) {
    if (!key_mode_) {
        enter_key_mode();
        flush();
    }
    take_arrived();
    console_keys_.confirm(now_us());
    check_exit();
    return key_held(keyboard_, vk, now_us());
}

void PlatformConsole::sleep_until(std::int64_t deadline_us) {
    flush();
    keyboard_.close_chord();
    // Ctrl+C ends the wait the moment it arrives, not when the time is up.
    stop_if_interrupted(keyboard_);
    while (now_us() < deadline_us) {
        bool for_input = key_mode_ && traits_.keyboard && !input_ended_;
        handle(port_.wait(deadline_us, for_input));
        stop_if_interrupted(keyboard_);
    }
}

// --- typed lines --------------------------------------------------------------

std::optional<std::string> PlatformConsole::read_line() {
    bool was_key_mode = key_mode_;
    if (traits_.keyboard) leave_key_mode();
    // A platform's own line editing may say nothing of the window until
    // Enter: the screen is fitted to it before.
    // The echo of what the player types takes the colour the game set, and
    // the player sees where the typing goes: prompt, colour and cursor in
    // one write.
    if (screen_) {
        if (port_.window() != screen_->window()) follow_window();
        screen_->colour_now();
        if (traits_.keyboard) screen_->show_cursor();
    }
    flush();
    std::optional<std::string> line = next_line();
    if (was_key_mode && traits_.keyboard) {
        enter_key_mode();
        flush();
        // Releases during the line were never reported.
        keyboard_.forget();
        console_keys_.forget();
    }
    return line;
}

std::optional<std::string> PlatformConsole::next_line() {
    for (;;) {
        if (auto nl = typed_.find('\n'); nl != std::string::npos) {
            std::string line = typed_.substr(0, nl + 1);
            typed_.erase(0, nl + 1);
            return as_typed(std::move(line), traits_.typed);
        }
        if (typed_ended_) {
            if (typed_.empty()) return std::nullopt;
            return as_typed(std::exchange(typed_, std::string()), traits_.typed);
        }
        Port::Typed t = port_.read_typed();
        switch (t.woke) {
        case Port::Woke::input:
            typed_ += t.bytes;
            break;
        case Port::Woke::input_ended:
            typed_ended_ = true;
            break;
        default:
            handle(t.woke);
        }
    }
}

void PlatformConsole::discard_typeahead() {
    if (!traits_.keyboard) return; // a pipe's bytes are the player's script: keep them
    take_arrived();
    port_.discard_input();
    typed_.clear();
    keyboard_.forget();
    console_keys_.forget();
}

// --- the end ------------------------------------------------------------------

void PlatformConsole::give_back() {
    if (given_back_) return;
    given_back_ = true;
    // The protocol's reports must not reach the shell: popped behind a
    // fence, whatever came before the answer is read here.
    if (terminal_keyboard() && !input_ended_) pop_flags_fenced();
    send(writer_.restore());
    if (screen_) screen_->restore_sent();
    port_.give_back();
    // Keys typed and not read (a half-typed code, keys pressed during a
    // story) would land on the shell's command line.
    if (traits_.keyboard) port_.discard_input();
}

} // namespace yq
