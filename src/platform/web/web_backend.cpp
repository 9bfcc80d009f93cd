#include "platform/web/web_backend.hpp"

#include <emscripten.h>

#include "console/gbk.hpp"
#include "input/key_wait.hpp"

// The bodies below are JavaScript, which clang-format would garble.
// clang-format off

// The page's side of the console (web/page.js) is the object `Module.page`:
// it owns the terminal view, queues the key events it catches, and resolves
// the promises the game awaits while it is suspended.

// Writes UTF-8 text to the terminal view as one write.
EM_JS(void, page_write, (const char* text, int size),
      { Module.page.write(UTF8ToString(text, size)); });

// The oldest queued key event, or -1: the virtual-key code in the low byte,
// the event type (1 press, 2 repeat, 3 release) from bit 8, Ctrl from bit
// 10, and bit 11 for the focus lost (every release will be missed).
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
// The time of the event page_take_key gave last, in ms of the page's clock.
EM_JS(double, page_key_time, (), { return Module.page.keyTime(); });

// Suspends until a key event is queued or the deadline (ms of the page's
// clock; negative: none) has passed. Resolves at once if one is queued.
EM_ASYNC_JS(void, page_next_key, (double deadline_ms), { await Module.page.nextKey(deadline_ms); });

// Suspends while the player types a line in the terminal (with echo and
// Backspace); gives its length in UTF-8 bytes, or -1 when Ctrl+C ended it.
EM_ASYNC_JS(int, page_read_line, (), {
    const line = await Module.page.readLine();
    return line == null ? -1 : lengthBytesUTF8(line);
});
// Copies the line page_read_line gave into the buffer.
EM_JS(void, page_line_text, (char* buffer, int size),
      { stringToUTF8(Module.page.lineText(), buffer, size); });
EM_JS(void, page_discard_typeahead, (), { Module.page.discardTypeahead(); });
// Does the page want the output as a plain transcript?
EM_JS(int, page_wants_transcript, (), { return Module.page.transcript ? 1 : 0; });

// clang-format on

namespace yq {
namespace {

constexpr int focus_lost_bit = 1 << 11;
constexpr int ctrl_bit = 1 << 10;

} // namespace

WebBackend::WebBackend()
    : writer_({.target = GbkDecoder::Target::utf8, .plain = page_wants_transcript() != 0}) {
    // The page reports every press, repeat and release.
    keyboard_.set_exact(true);
    // Key mode shows no cursor; a typed line does.
    writer_.hide_cursor();
}

WebBackend::~WebBackend() {
    restore();
}

void WebBackend::send(std::string_view bytes) {
    if (!bytes.empty()) page_write(bytes.data(), static_cast<int>(bytes.size()));
}

void WebBackend::restore() {
    send(writer_.restore());
    writer_.restore_sent();
}

std::int64_t WebBackend::now_us() {
    return static_cast<std::int64_t>(emscripten_get_now() * 1000.0);
}

void WebBackend::write(std::string_view gbk) {
    writer_.write(gbk);
}

void WebBackend::set_attribute(int attribute) {
    writer_.set_attribute(attribute);
}

void WebBackend::clear() {
    writer_.clear();
}

void WebBackend::flush() {
    send(writer_.flush());
}

void WebBackend::take_keys() {
    for (int packed = page_take_key(); packed >= 0; packed = page_take_key()) {
        auto at_us = static_cast<std::int64_t>(page_key_time() * 1000.0);
        if ((packed & focus_lost_bit) != 0) {
            keyboard_.focus_lost();
            continue;
        }
        Keyboard::Report r;
        r.vk = packed & 255;
        r.type = static_cast<InputEvent::Type>((packed >> 8) & 3);
        r.ctrl = (packed & ctrl_bit) != 0;
        r.exact = true;
        keyboard_.report(r, at_us);
    }
}

void WebBackend::pause() {
    key_wait(keyboard_, {.now_us = [this] { return now_us(); },
                         .take_arrived = [this] { take_keys(); },
                         .show = [this] { flush(); },
                         .wait_for_more =
                             [this] {
                                 page_next_key(-1);
                                 take_keys();
                             }});
}

bool WebBackend::key_down(int vk) {
    take_keys();
    return key_held(keyboard_, vk, now_us());
}

void WebBackend::sleep_until(std::int64_t deadline_us) {
    flush();
    // Keys that come meanwhile are taken as they come: Ctrl+C ends the
    // wait, and a recorded play hears every key at its time.
    for (take_keys(); now_us() < deadline_us && !keyboard_.interrupted(); take_keys())
        page_next_key(static_cast<double>(deadline_us) / 1000.0);
    stop_if_interrupted(keyboard_);
}

std::optional<std::string> WebBackend::read_line() {
    // The echo takes the colour the game set for it.
    writer_.colour_now();
    writer_.show_cursor();
    flush();
    take_keys();
    int size = page_read_line();
    writer_.hide_cursor();
    // Releases made while the line was typed went to the terminal view.
    keyboard_.forget();
    if (size < 0) throw GameExit{interrupted_status};
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    page_line_text(text.data(), size + 1);
    text.resize(static_cast<std::size_t>(size));
    return gbk(text) + "\n";
}

void WebBackend::discard_typeahead() {
    take_keys();
    page_discard_typeahead();
    keyboard_.forget();
}

} // namespace yq
