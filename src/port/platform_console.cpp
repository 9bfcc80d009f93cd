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

std::unique_ptr<FrameWriter> screen_writer(const Port::Traits& t) {
    if (!t.screen) return nullptr;
    // Every screen stands on black, as a console's does, whatever the
    // terminal's own background.
    return std::make_unique<FrameWriter>(
        FrameWriter::Options{.target = t.output,
                             .alternate_screen = t.alternate_screen,
                             .black = !t.black_behind,
                             .background_erase = t.background_erase,
                             .clear_at_end = t.alternate_screen && t.own_screen_uncertain});
}

std::unique_ptr<TranscriptWriter> transcript_writer(const Port::Traits& t) {
    if (t.screen) return nullptr;
    return std::make_unique<TranscriptWriter>(
        TranscriptWriter::Options{.target = t.output, .colours = t.transcript_colours});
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
    : port_(port), traits_(port.traits()), screen_(screen_writer(traits_)),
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
    // A terminal's keyboard, which speaks in escape codes: it takes the
    // protocol's queries, and focus and mouse reports.
    if (screen_ && traits_.terminal_keys && traits_.keyboard)
        handshake_.emplace(port_, *screen_, keyboard_,
                           KeyboardHandshake::Console{*this, deferred_, input_ended_}, options.keys,
                           options.reply_timeout_us);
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
    port_.frame_flows(true);
}

void PlatformConsole::keep_after_exit(std::string_view gbk_line) {
    // A transcript has the line already, and keeps it.
    if (screen_) screen_->keep_after_exit(gbk_line);
}

void PlatformConsole::clear() {
    begun_ = true;
    writer_.clear();
    port_.frame_flows(false);
}

void PlatformConsole::flush() {
    send(writer_.flush());
}

// --- key mode and line mode ------------------------------------------------

bool PlatformConsole::protocol_ask_due() const {
    return handshake_ && handshake_->ask_due();
}

void PlatformConsole::enter_key_mode() {
    if (key_mode_) return;
    key_mode_ = true;
    port_.key_mode();
    if (handshake_) {
        if (protocol_ask_due()) {
            handshake_->ask();
            handle_deferred();
        }
        // Keys that came after the terminal's answers.
        take_arrived();
        handshake_->push();
        // Losing the focus loses key releases: the terminal says when.
        screen_->set_focus_reports(true);
    }
    if (screen_) screen_->hide_cursor();
}

void PlatformConsole::leave_key_mode() {
    if (!key_mode_) return;
    key_mode_ = false;
    if (handshake_) {
        handshake_->pop_fenced();
        screen_->set_focus_reports(false);
    }
    // What was written in key mode goes out in key mode's terms (its line
    // breaks as they are), before the terminal edits lines again.
    flush();
    port_.line_mode();
}

// --- input ------------------------------------------------------------------

void PlatformConsole::bytes(std::string_view b, std::int64_t at_us) {
    if (!key_mode_) {
        typed_.bytes.append(b); // the start of a typed line
        return;
    }
    keyboard_.feed(b, at_us);
}

void PlatformConsole::records(std::span<const ConsoleRecord> records, std::int64_t at_us) {
    for (const ConsoleRecord& r : records) {
        if (r.kind == ConsoleRecord::Kind::wheel) keyboard_.wheel(r.down ? 1 : -1);
        if (r.kind == ConsoleRecord::Kind::window) deferred_.window_changed = true;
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
        deferred_.window_changed = true;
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
    if (handshake_) screen_->set_mouse_reports(on);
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
    if (deferred_.exit_asked) throw *std::exchange(deferred_.exit_asked, std::nullopt);
    if (std::exchange(deferred_.stop_asked, false)) suspend();
    if (std::exchange(deferred_.resumed, false)) redraw();
    if (std::exchange(deferred_.window_changed, false)) follow_window();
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
    restore_output();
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
    if (handshake_) {
        handshake_->push();
        screen_->set_focus_reports(true);
    }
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
                                     if (!key_mode_ && protocol_ask_due()) flush();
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
        if (!feed_piped_key(keyboard_, typed_.bytes, typed_.ended, now_us())) read_typed();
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

void PlatformConsole::read_typed() {
    Port::Typed t = port_.read_typed();
    if (t.woke == Port::Woke::input)
        typed_.bytes += t.bytes;
    else if (t.woke == Port::Woke::input_ended)
        typed_.ended = true;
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
    if (screen_) {
        // A platform's own line editing may say nothing of the window
        // until Enter: the screen is fitted to it before.
        if (port_.window() != screen_->window()) follow_window();
        // The echo of what the player types takes the colour the game set,
        // and the player sees where the typing goes: prompt, colour and
        // cursor in one write.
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
        std::string& bytes = typed_.bytes;
        if (auto nl = bytes.find('\n'); nl != std::string::npos) {
            std::string line = bytes.substr(0, nl + 1);
            bytes.erase(0, nl + 1);
            return as_typed(std::move(line), traits_.typed);
        }
        if (typed_.ended) {
            if (bytes.empty()) return std::nullopt;
            return as_typed(std::exchange(bytes, std::string()), traits_.typed);
        }
        read_typed();
    }
}

void PlatformConsole::discard_typeahead() {
    if (!traits_.keyboard) return; // a pipe's bytes are the player's script: keep them
    take_arrived();
    port_.discard_input();
    typed_.bytes.clear();
    keyboard_.forget();
    console_keys_.forget();
}

void PlatformConsole::restore_output() {
    send(writer_.restore());
    if (screen_) screen_->restore_sent();
}

// --- the end ------------------------------------------------------------------

void PlatformConsole::give_back() {
    if (given_back_) return;
    given_back_ = true;
    // The protocol's reports must not reach the shell: popped behind a
    // fence, whatever came before the answer is read here.
    if (handshake_ && !input_ended_) handshake_->pop_fenced();
    restore_output();
    port_.give_back();
    // Keys typed and not read (a half-typed code, keys pressed during a
    // story) would land on the shell's command line.
    if (traits_.keyboard) port_.discard_input();
}

} // namespace yq
