#include "plays/cast_backend.hpp"

#include <cstdio>

namespace yq {

CastBackend::CastBackend(Backend& inner, Sink sink, Size size, std::int64_t unix_time)
    : inner_(inner), sink_(std::move(sink)), writer_({.target = GbkDecoder::Target::utf8}),
      start_us_(inner.now_us()) {
    sink_("{\"version\": 2, \"width\": " + std::to_string(size.width) +
          ", \"height\": " + std::to_string(size.height) +
          (unix_time > 0 ? ", \"timestamp\": " + std::to_string(unix_time) : std::string()) +
          ", \"title\": " + json_string("新·砚青棠梨坊") +
          ", \"env\": {\"TERM\": \"xterm-256color\"}}\n");
}

CastBackend::~CastBackend() {
    // The colour reset and whatever was left, so the cast ends clean.
    emit(writer_.restore());
    writer_.restore_sent();
}

std::string CastBackend::json_string(std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "\"";
    for (char ch : utf8) {
        auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            s += '\\';
            s += ch;
        } else if (b < 0x20 || b == 0x7f) {
            s += "\\u00";
            s += hex[b >> 4];
            s += hex[b & 15];
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

void CastBackend::emit(std::string_view bytes) {
    if (bytes.empty()) return;
    char time[32];
    std::snprintf(time, sizeof time, "%.6f",
                  static_cast<double>(inner_.now_us() - start_us_) / 1e6);
    sink_(std::string("[") + time + ", \"o\", " + json_string(bytes) + "]\n");
}

void CastBackend::emit_pending() {
    emit(writer_.flush());
}

void CastBackend::write(std::string_view gbk) {
    writer_.write(gbk);
    inner_.write(gbk);
}

void CastBackend::set_attribute(int attribute) {
    writer_.set_attribute(attribute);
    inner_.set_attribute(attribute);
}

void CastBackend::clear() {
    writer_.clear();
    inner_.clear();
}

void CastBackend::flush() {
    inner_.flush();
    emit_pending();
}

void CastBackend::pause() {
    // Everything is on the screen before a wait, at the time it began.
    emit_pending();
    inner_.pause();
}

void CastBackend::sleep_until(std::int64_t deadline_us) {
    emit_pending();
    inner_.sleep_until(deadline_us);
}

std::optional<std::string> CastBackend::read_line() {
    emit_pending();
    auto line = inner_.read_line();
    // The terminal echoed what was typed; the cast shows it too. A save
    // code or a number is ASCII; anything else is left out.
    if (line) {
        bool ascii = true;
        for (char ch : *line)
            ascii = ascii && (ch == '\n' || (ch >= 0x20 && ch < 0x7f));
        if (ascii) {
            writer_.write(*line);
            emit_pending();
        }
    }
    return line;
}

} // namespace yq
