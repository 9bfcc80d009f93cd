#include "console/frame_writer.hpp"

#include <algorithm>

#include "console/palette.hpp"

namespace yq {
namespace {

constexpr std::string_view push_flags = "\x1b[>11u";
constexpr std::string_view pop_flags = "\x1b[<u";
constexpr std::string_view colour_reset = "\x1b[0m";

// A frame that never ends (a long story text) is not kept whole.
constexpr std::size_t kept_frame_limit = 1u << 20;

const std::string& colour_sequence(int attribute) {
    // The sixteen colour sequences, made once.
    static const std::array<std::string, 16> sequences = [] {
        std::array<std::string, 16> s;
        for (std::size_t a = 0; a < s.size(); ++a)
            s[a] = "\x1b[" + std::to_string(sgr_foreground[a]) + "m";
        return s;
    }();
    return sequences[static_cast<std::size_t>(attribute & 15)];
}

} // namespace

void PrebuiltRestore::publish(std::string_view bytes) noexcept {
    int next = 1 - current_.load();
    std::size_t n = std::min(bytes.size(), capacity);
    std::copy_n(bytes.data(), n, text_[static_cast<std::size_t>(next)].data());
    size_[static_cast<std::size_t>(next)].store(n);
    current_.store(next);
}

std::string_view PrebuiltRestore::bytes() const noexcept {
    auto i = static_cast<std::size_t>(current_.load());
    return {text_[i].data(), size_[i].load()};
}

FrameWriter::FrameWriter(Options options) : options_(options), decoder_(options.target) {}

void FrameWriter::write(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view part = text.substr(0, nl);
        // Blanks look alike in every colour: only visible text needs one. A
        // glyph's first byte alone shows nothing yet: its colour goes out
        // with its second byte.
        bool lone_lead = part.size() == 1 && gbk_lead(static_cast<unsigned char>(part[0])) &&
                         !decoder_.holding();
        if (attribute_ != shown_attribute_ && !lone_lead &&
            part.find_first_not_of(' ') != std::string_view::npos)
            emit_attribute();
        decoder_.feed(part, out_);
        if (!part.empty()) at_line_start_ = cleared_ = false;
        if (nl == std::string_view::npos) break;
        decoder_.finish(out_);
        // Erase what an older, longer line left, then go to the next line.
        out_ += options_.plain ? "\n" : "\x1b[K\r\n";
        at_line_start_ = true;
        cleared_ = false;
        text.remove_prefix(nl + 1);
    }
}

void FrameWriter::set_attribute(int attribute) {
    attribute_ = attribute & 15;
}

void FrameWriter::emit_attribute() {
    if (attribute_ == shown_attribute_ || options_.plain) return;
    out_ += colour_sequence(attribute_);
    shown_attribute_ = attribute_;
}

void FrameWriter::clear() {
    if (options_.plain) {
        // A transcript keeps every screen: a new one starts after an
        // empty line, however many clears come in a row.
        decoder_.finish(out_);
        if (!cleared_) out_ += at_line_start_ ? "\n" : "\n\n";
        at_line_start_ = cleared_ = true;
        return;
    }
    // The first clear is the login's, once a code is accepted.
    if (options_.alternate_screen) enter_alternate_screen();
    // No blank frame: go home and let the new frame overwrite the old one;
    // each line break erases the rest of its line, the flush the rest of
    // the screen. Terminals with synchronized output show the frame whole.
    decoder_.finish(out_);
    if (!in_frame_) out_ += "\x1b[?2026h";
    in_frame_ = true;
    frame_.clear();
    frame_attribute_ = shown_attribute_;
    frame_from_ = out_.size();
    out_ += "\x1b[H";
    erase_pending_ = true;
}

std::string_view FrameWriter::flush() {
    if (erase_pending_) out_ += "\x1b[J";
    erase_pending_ = false;
    // The kept frame is the picture only: a redraw brackets it itself.
    keep_frame();
    if (in_frame_) out_ += "\x1b[?2026l";
    in_frame_ = false;
    if (frame_from_ != std::string::npos) frame_from_ = 0;
    return hand_out();
}

std::string_view FrameWriter::hand_out() {
    // Two buffers that trade places: neither is allocated again once it
    // has grown to a frame's size.
    sent_.swap(out_);
    out_.clear();
    return sent_;
}

void FrameWriter::keep_frame() {
    if (frame_from_ == std::string::npos) return;
    if (frame_.size() < kept_frame_limit) frame_.append(out_, std::min(frame_from_, out_.size()));
    frame_from_ = out_.size();
}

void FrameWriter::control(std::string_view sequence) {
    if (options_.plain) return;
    // Modes and queries are no part of the picture: a redrawn frame must
    // not send them again.
    keep_frame();
    out_ += sequence;
    if (frame_from_ != std::string::npos) frame_from_ = out_.size();
}

void FrameWriter::enter_alternate_screen() {
    if (screen_ || options_.plain) return;
    screen_ = true;
    cursor_hidden_ = true;
    control("\x1b[?1049h\x1b[?25l");
    publish();
}

void FrameWriter::hide_cursor() {
    if (cursor_hidden_ || options_.plain) return;
    control("\x1b[?25l");
    cursor_hidden_ = true;
    publish();
}

void FrameWriter::show_cursor() {
    if (!cursor_hidden_) return;
    control("\x1b[?25h");
    cursor_hidden_ = false;
    publish();
}

void FrameWriter::set_focus_reports(bool on) {
    if (on == focus_reports_ || options_.plain) return;
    control(on ? "\x1b[?1004h" : "\x1b[?1004l");
    focus_reports_ = on;
    publish();
}

void FrameWriter::push_keyboard_flags() {
    if (options_.plain) return;
    control(push_flags);
    ++pushed_;
    publish();
}

bool FrameWriter::pop_keyboard_flags() {
    if (pushed_ == 0) return false;
    control(pop_flags);
    --pushed_;
    publish();
    return true;
}

std::string_view FrameWriter::redraw() {
    if (!screen_ || frame_.empty()) return {};
    // The frame as it was; the next turn draws afresh anyway.
    out_ += "\x1b[?2026h";
    out_ += frame_attribute_ < 0 ? std::string(colour_reset) : colour_sequence(frame_attribute_);
    out_ += frame_;
    out_ += "\x1b[?2026l";
    return hand_out();
}

std::string FrameWriter::restore_sequence(bool emergency) const {
    std::string s;
    if (options_.plain) return s;
    // The flags live on the alternate screen's stack: pop them first.
    for (int i = 0; i < pushed_; ++i)
        s += pop_flags;
    if (in_frame_ || (emergency && screen_)) s += "\x1b[?2026l";
    if (shown_attribute_ != -1 || emergency) s += colour_reset;
    if (cursor_hidden_) s += "\x1b[?25h";
    if (focus_reports_) s += "\x1b[?1004l";
    if (screen_) s += "\x1b[?1049l";
    return s;
}

std::string_view FrameWriter::restore() {
    decoder_.finish(out_);
    out_ += restore_sequence(false);
    in_frame_ = false;
    erase_pending_ = false;
    shown_attribute_ = -1;
    pushed_ = 0;
    cursor_hidden_ = focus_reports_ = screen_ = false;
    frame_from_ = std::string::npos;
    return hand_out();
}

void FrameWriter::restore_sent() {
    publish();
}

std::string FrameWriter::emergency_sequence() const {
    return restore_sequence(true);
}

void FrameWriter::publish_to(PrebuiltRestore* target) {
    prebuilt_ = target;
    publish();
}

void FrameWriter::publish() const {
    if (prebuilt_ != nullptr) prebuilt_->publish(emergency_sequence());
}

} // namespace yq
