/*
 * Plays a scripted player against a virtual clock and records what is shown. Writes gather in the
 * current screen as runs of one attribute; each key wait copies that screen to the frames, then
 * takes the next step, whose phases answer the key polls that follow. Only sleeping moves the
 * clock, so polls without a sleep between them see the same keys. Typed lines wait in a queue of
 * their own, apart from the key steps.
 */
#include "support/script_backend.hpp"

#include <algorithm>

#include "console/gbk.hpp"
#include "console/keys.hpp"

namespace yq {
namespace {

bool holds(const std::string& keys, int code) {
    for (char ch : keys) {
        int k = ch == '^' ? vk::control : vk::letter(ch);
        if (k == code) return true;
    }
    return false;
}

// Text that ends in a newline gives a last empty line: "a\n" is "a" and "".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out(1);
    for (char ch : text) {
        if (ch == '\n')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

} // namespace

std::string Frame::gbk() const {
    std::string all;
    for (const auto& c : chunks)
        all += c.bytes;
    return all;
}

std::string Frame::text() const {
    return utf8(gbk());
}

std::vector<std::string> Frame::lines() const {
    auto raw = split_lines(gbk());
    std::vector<std::string> out;
    out.reserve(raw.size());
    for (const auto& l : raw)
        out.push_back(utf8(l));
    return out;
}

bool Frame::contains(std::string_view utf8_text) const {
    return gbk().find(yq::gbk(utf8_text)) != std::string::npos;
}

// Keeps one attribute per byte, so text written across several chunks is still found, and the
// answer is that of its first byte. Matches don't overlap: in "aaaa", "aa" occurs at 0 and 2.
int Frame::attribute_of(std::string_view utf8_text, int nth) const {
    std::string all;
    std::vector<int> attributes;
    for (const auto& c : chunks) {
        all += c.bytes;
        attributes.insert(attributes.end(), c.bytes.size(), c.attribute);
    }
    std::string needle = yq::gbk(utf8_text);
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        at = all.find(needle, at);
        if (at == std::string::npos) return -1;
        if (i == nth) return attributes[at];
        at += std::max<std::size_t>(1, needle.size());
    }
}

// Columns count bytes from the last newline, so column 4 takes bytes 4 and 5. A place past the
// text gives an empty glyph and attribute -1.
Frame::Cell Frame::cell(int line, int column) const {
    int row = 0;
    std::size_t col = 0;
    Cell cell;
    std::string bytes;
    for (const auto& c : chunks) {
        for (char ch : c.bytes) {
            if (ch == '\n') {
                ++row;
                col = 0;
                continue;
            }
            if (row == line && col >= static_cast<std::size_t>(column) &&
                col < static_cast<std::size_t>(column) + 2) {
                if (bytes.empty()) cell.attribute = c.attribute;
                bytes += ch;
            }
            ++col;
        }
    }
    cell.glyph = utf8(bytes);
    return cell;
}

ScriptBackend& ScriptBackend::hold(std::string keys) {
    steps_.push_back(Step{{0, std::move(keys)}});
    return *this;
}

ScriptBackend& ScriptBackend::hold_then(std::string keys, std::int64_t ms, std::string later) {
    steps_.push_back(Step{{0, std::move(keys)}, {ms, std::move(later)}});
    return *this;
}

ScriptBackend& ScriptBackend::type(std::string line) {
    lines_.push_back(std::move(line) + "\n");
    return *this;
}

void ScriptBackend::write(std::string_view gbk) {
    if (gbk.empty()) return;
    auto& chunks = screen_.chunks;
    if (!chunks.empty() && chunks.back().attribute == attribute_)
        chunks.back().bytes += gbk;
    else
        chunks.push_back({std::string(gbk), attribute_});
    // Stamps outlive a clear, unlike the screen's chunks.
    for (char ch : gbk)
        stamps_.push_back({ch, now_});
}

void ScriptBackend::set_attribute(int attribute) {
    attribute_ = attribute;
}

// A fresh frame also drops the flow flags, so they must be set again after each clear; the
// attribute stays.
void ScriptBackend::clear() {
    screen_ = Frame{};
    ++clears_;
    log_.emplace_back("clear");
}

void ScriptBackend::flush() {}

void ScriptBackend::pause() {
    ++pauses_;
    log_.emplace_back("pause");
    // Kept before the script is checked, so the screen of the wait that ends the test is among the
    // frames too.
    frames_.push_back(screen_);
    if (steps_.empty()) throw ScriptEnd{};
    current_ = std::move(steps_.front());
    steps_.pop_front();
    pause_ended_ = now_;
}

// The last phase whose time has come wins, so phases must stand in rising time. After
// hold_then("D", 50, "A"), D is held until 50,000 us past the wait, then A alone. Before the first
// wait nothing is held.
bool ScriptBackend::key_down(int vk) {
    const std::string* keys = nullptr;
    for (const auto& phase : current_)
        if (now_ - pause_ended_ >= phase.after_ms * 1000) keys = &phase.keys;
    return keys != nullptr && holds(*keys, vk);
}

// A deadline already reached leaves both clock and log alone. The log cuts to whole milliseconds:
// 30,500 us is "sleep 30".
void ScriptBackend::sleep_until(std::int64_t deadline_us) {
    if (deadline_us > now_) {
        log_.push_back("sleep " + std::to_string((deadline_us - now_) / 1000));
        now_ = deadline_us;
    }
}

std::optional<std::string> ScriptBackend::read_line() {
    // Counted and logged even when no line is left and the caller gets nullopt.
    ++line_reads_;
    log_.emplace_back("read");
    if (lines_.empty()) return std::nullopt;
    std::string l = std::move(lines_.front());
    lines_.pop_front();
    return l;
}

void ScriptBackend::discard_typeahead() {
    discarded_ = true;
}

void ScriptBackend::text_frame(bool scrollable) {
    screen_.flows = true;
    screen_.scrollable = scrollable;
}

// Held apart from the screen, so a clear doesn't remove it.
void ScriptBackend::keep_after_exit(std::string_view gbk_line) {
    kept_.chunks.push_back({std::string(gbk_line), attribute_});
    log_.emplace_back("keep");
}

} // namespace yq
