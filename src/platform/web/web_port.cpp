#include "platform/web/web_port.hpp"

#include <emscripten.h>

#include <string>

#include "input/key_codes.hpp"

// The bodies below are JavaScript, which clang-format would garble.
// clang-format off

// The page's side of the console (web/page.js) is the object `Module.page`:
// it owns the terminal view, queues the events it catches, and resolves the
// promises the game awaits while it is suspended.

// Writes UTF-8 text to the terminal view as one write.
EM_JS(void, page_write, (const char* text, int size),
      { Module.page.write(UTF8ToString(text, size)); });

// The oldest queued event, or -1: its type (1 press, 2 repeat, 3 release;
// for the wheel 1 up, 2 down) from bit 8, Ctrl from bit 10, and one bit
// for what else it is: 11 the focus lost (every release will be missed),
// 12 a wheel step, 13 a new size of the terminal.
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
// The time of the event page_take_key gave last, in ms of the page's clock.
EM_JS(double, page_key_time, (), { return Module.page.keyTime(); });
// Its KeyboardEvent.code, copied into the buffer.
EM_JS(void, page_key_code, (char* buffer, int size), {
    stringToUTF8(Module.page.keyCode ? Module.page.keyCode() : "", buffer, size);
});

// Suspends until an event is queued or the deadline (ms of the page's
// clock; negative: none) has passed. Resolves at once if one is queued.
EM_ASYNC_JS(void, page_next_key, (double deadline_ms), { await Module.page.nextKey(deadline_ms); });

// Suspends while the player types a line (the page echoes it and edits
// it); gives its length in UTF-8 bytes, or -1 when Ctrl+C ended it.
EM_ASYNC_JS(int, page_read_line, (), {
    const line = await Module.page.readLine();
    return line == null ? -1 : lengthBytesUTF8(line);
});
// Copies the line page_read_line gave into the buffer.
EM_JS(void, page_line_text, (char* buffer, int size),
      { stringToUTF8(Module.page.lineText(), buffer, size); });
EM_JS(void, page_discard_typeahead, (), { Module.page.discardTypeahead(); });
// Does the page want the output as a plain transcript (1), or one with the
// colours (2)?
EM_JS(int, page_wants_transcript, (), {
    const t = Module.page.transcript;
    return t === "colours" ? 2 : t ? 1 : 0;
});
// The terminal's size: columns times 65536 plus rows; 0 when unknown.
EM_JS(int, page_window_size, (), {
    if (!Module.page.windowSize) return 0;
    const s = Module.page.windowSize();
    return s.cols * 65536 + s.rows;
});
// The page's standard input when it is a file (?input=FILE): its length in
// bytes, or -1 when the input is the keyboard.
EM_JS(int, page_piped_size, (), {
    const p = Module.page.pipedInput;
    return p == null ? -1 : p.length;
});
// Copies the piped input's bytes (a string of chars 0 to 255).
EM_JS(void, page_piped_bytes, (char* buffer, int size), {
    const p = Module.page.pipedInput;
    for (let i = 0; i < size; i++) HEAPU8[buffer + i] = p.charCodeAt(i) & 255;
});

// The keys of the game's own keyboard, as KeyboardEvent codes between
// spaces: what the page makes its on-screen pad of.
EM_JS(void, page_own_keys, (const char* codes), {
    if (Module.page.ownKeys) Module.page.ownKeys(UTF8ToString(codes));
});

// The frame being drawn flows as text (1) or is a picture (0): the page
// may show a picture in a larger font.
EM_JS(void, page_frame_flows, (int flows), {
    if (Module.page.frameFlows) Module.page.frameFlows(flows !== 0);
});

// clang-format on

namespace yq {
namespace {

constexpr int type_shift = 8;
constexpr int ctrl_bit = 1 << 10;
constexpr int focus_lost_bit = 1 << 11;
constexpr int wheel_bit = 1 << 12;
constexpr int resize_bit = 1 << 13;

PageEvent event_of(int packed, std::int64_t at_us) {
    PageEvent e;
    e.at_us = at_us;
    int type = (packed >> type_shift) & 3;
    if ((packed & focus_lost_bit) != 0) {
        e.kind = PageEvent::Kind::focus_lost;
    } else if ((packed & wheel_bit) != 0) {
        e.kind = PageEvent::Kind::wheel;
        e.wheel = type == 1 ? -1 : 1;
    } else if ((packed & resize_bit) != 0) {
        e.kind = PageEvent::Kind::resize;
    } else {
        e.kind = PageEvent::Kind::key;
        e.type = static_cast<InputEvent::Type>(type);
        e.ctrl = (packed & ctrl_bit) != 0;
        char code[64] = {};
        page_key_code(code, sizeof code);
        e.code = code;
    }
    return e;
}

} // namespace

WebPort::WebPort() {
    std::string codes;
    for (int vk : own_keyboard())
        codes += (codes.empty() ? "" : " ") + browser_code(vk);
    page_own_keys(codes.c_str());
    piped_ = page_piped_size() >= 0;
    int transcript = page_wants_transcript();
    traits_.screen = transcript == 0;
    traits_.transcript_colours = transcript == 2;
    traits_.keyboard = !piped_;
    // The page reports every press, repeat and release.
    traits_.reported_keys = true;
    // The page's terminal is black behind, its black the same.
    traits_.black_behind = true;
}

void WebPort::send(std::string_view bytes) {
    page_write(bytes.data(), static_cast<int>(bytes.size()));
}

std::int64_t WebPort::now_us() {
    return static_cast<std::int64_t>(emscripten_get_now() * 1000.0);
}

Port::Woke WebPort::wait(std::int64_t deadline_us, bool for_input) {
    // Events that come meanwhile are taken as they come (Ctrl+C ends a
    // timed wait at once), except while a line is typed, when the page's
    // terminal has the keys.
    if (!for_input) {
        std::int64_t left = deadline_us < 0 ? 1'000'000 : deadline_us - now_us();
        if (left > 0) emscripten_sleep(static_cast<unsigned>((left + 999) / 1000));
        return deadline_us >= 0 && now_us() >= deadline_us ? Woke::deadline : Woke::input;
    }
    page_next_key(deadline_us < 0 ? -1.0 : static_cast<double>(deadline_us) / 1000.0);
    return deadline_us >= 0 && now_us() >= deadline_us ? Woke::deadline : Woke::input;
}

bool WebPort::take_input(InputSink& sink) {
    for (int packed = page_take_key(); packed >= 0; packed = page_take_key())
        sink.page(event_of(packed, static_cast<std::int64_t>(page_key_time() * 1000.0)));
    return true;
}

Port::Typed WebPort::read_typed() {
    if (piped_) {
        // The whole file, once; then its end.
        int size = page_piped_size();
        if (size < 0) return {Woke::input_ended, {}};
        std::string bytes(static_cast<std::size_t>(size), '\0');
        page_piped_bytes(bytes.data(), size);
        piped_ = false;
        traits_.keyboard = false;
        return {Woke::input, std::move(bytes)};
    }
    if (!traits_.keyboard) return {Woke::input_ended, {}};
    int size = page_read_line();
    if (size < 0) {
        exit_ = GameExit{interrupted_status};
        return {Woke::exit, {}};
    }
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    page_line_text(text.data(), size + 1);
    text.resize(static_cast<std::size_t>(size));
    return {Woke::input, text + "\n"};
}

void WebPort::frame_flows(bool flows) {
    page_frame_flows(flows ? 1 : 0);
}

ScreenSize WebPort::window() {
    int packed = page_window_size();
    return {packed / 65536, packed % 65536};
}

void WebPort::discard_input() {
    page_discard_typeahead();
}

} // namespace yq
