#include "console/console.hpp"

#include <cassert>
#include <cmath>

namespace yq {
namespace {

Backend* current = nullptr;

Backend& con() {
    return *current;
}

constexpr std::int64_t typewriter_step_us = 30'000;
// When the game was stopped in the middle of a text (Ctrl+Z from the shell),
// start pacing afresh instead of rushing to catch up.
constexpr std::int64_t typewriter_late_us = 250'000;

} // namespace

void set_console(Backend* backend) {
    current = backend;
}

void color(Handle h, int attribute) {
    h.console_->set_attribute(attribute);
}

bool key(int vk) {
    // A key polled here and missing from vk::polled would be missing from
    // the page's pad too.
    assert(vk::is_polled(vk) && "a polled key missing from vk::polled");
    return con().key_down(vk);
}

void colorclear(Handle h) {
    color(h, white);
}

void pause() {
    con().pause();
}

void wait(double seconds) {
    auto ms = static_cast<std::int64_t>(std::trunc(1000.0 * seconds));
    if (ms <= 0) return;
    con().sleep_until(con().now_us() + ms * 1000);
}

void cls() {
    con().clear();
}

void logo(Handle h) {
    color(h, bright_yellow);
    write("新"_gbk);
    colorclear(h);
    write("·"_gbk);
    color(h, red);
    write("砚"_gbk);
    color(h, yellow);
    write("青"_gbk);
    color(h, green);
    write("棠"_gbk);
    color(h, blue);
    write("梨"_gbk);
    color(h, magenta);
    write("坊"_gbk);
    line();
    colorclear(h);
}

bool Ctrl_E() {
    return key(vk::control) && key('E');
}

bool exit() {
    return key(vk::control) && key('Z');
}

void text_flows(bool scrollable) {
    con().text_frame(scrollable);
}

// The text by value, as the game's primitives have always taken it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void print(std::string text, Handle h) {
    // A story or an outcome is text: it wraps in a narrow window.
    text_flows();
    color(h, bright_magenta);
    // Each byte is due 30 ms after the one before, counted from the start,
    // so the time spent writing never adds up into drift.
    std::int64_t deadline = con().now_us();
    for (char byte : text) {
        write(byte == ' ' ? std::string_view("\n") : std::string_view(&byte, 1));
        show_now();
        deadline += typewriter_step_us;
        std::int64_t now = con().now_us();
        if (now > deadline + typewriter_late_us) deadline = now + typewriter_step_us;
        con().sleep_until(deadline);
    }
    colorclear(h);
    line();
}

void write(std::string_view text) {
    con().write(text);
}

void line(std::string_view text) {
    con().write(text);
    con().write("\n");
}

void show_now() {
    con().flush();
}

std::optional<std::string> read_token() {
    return game_input().read_token(con());
}

LineInput::Number read_int() {
    return game_input().read_int(con());
}

void discard_line() {
    game_input().discard_line();
}

void discard_typeahead() {
    con().discard_typeahead();
}

void keep_after_exit(std::string_view gbk_line) {
    con().keep_after_exit(gbk_line);
}

} // namespace yq
