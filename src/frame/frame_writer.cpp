#include "frame/frame_writer.hpp"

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
        measure_.feed(part);
        if (!part.empty()) at_line_start_ = cleared_ = false;
        if (nl == std::string_view::npos) break;
        decoder_.finish(out_);
        line_break();
        at_line_start_ = true;
        cleared_ = false;
        text.remove_prefix(nl + 1);
    }
}

void FrameWriter::line_break() {
    if (options_.plain) {
        out_ += "\n";
        measure_.feed("\n");
        return;
    }
    // Erase what an older, longer line left, then go to the next line;
    // but a line that fills the window has nothing left to erase, and a
    // terminal would erase its last column instead.
    int columns = measure_.line_columns();
    if (frame_from_ != std::string::npos && frame_.size() < kept_frame_limit)
        line_ends_.push_back({frame_.size() + (out_.size() - frame_from_), columns});
    out_ += window_.columns > 0 && columns >= window_.columns ? "\r\n" : "\x1b[K\r\n";
    measure_.feed("\n");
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
    line_ends_.clear();
    measure_.reset();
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
    if (!options_.plain && too_small(measure_.needs(), window_)) return hand_out_notice(false);
    if (notice_shown_) {
        // The window holds the frame again (it grew, or this frame is
        // smaller): the frame goes up whole, in place of the notice.
        notice_shown_ = false;
        out_ = controls_ + frame_bytes();
    }
    return hand_out();
}

std::string_view FrameWriter::hand_out() {
    // Two buffers that trade places: neither is allocated again once it
    // has grown to a frame's size.
    sent_.swap(out_);
    out_.clear();
    controls_.clear();
    return sent_;
}

std::string_view FrameWriter::hand_out_notice(bool again) {
    // The frame stays kept, unseen; the modes and queries go out as ever.
    std::string notice = too_small_notice(measure_.needs(), window_);
    sent_ = controls_;
    if (again || !notice_shown_ || notice != notice_) {
        sent_ += "\x1b[?2026h\x1b[H";
        sent_ += colour_sequence(too_small_attribute);
        GbkDecoder decoder(decoder_.target());
        std::string_view rest = notice;
        for (;;) {
            auto nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            decoder.feed(line, sent_);
            decoder.finish(sent_);
            if (nl == std::string_view::npos) break;
            FrameMeasure m;
            m.feed(line);
            sent_ += m.needs().columns >= window_.columns ? "\r\n" : "\x1b[K\r\n";
            rest.remove_prefix(nl + 1);
        }
        // No colour of the notice's own outlives it.
        sent_ += "\x1b[J\x1b[0m\x1b[?2026l";
        notice_ = std::move(notice);
        notice_shown_ = true;
    }
    out_.clear();
    controls_.clear();
    return sent_;
}

std::string FrameWriter::frame_bytes() const {
    // The kept frame, its line ends erasing what lies to their right unless
    // the line fills the window, then the rest of the screen erased: the
    // old picture goes without a blank screen.
    std::string s = "\x1b[?2026h";
    s += frame_attribute_ < 0 ? std::string(colour_reset) : colour_sequence(frame_attribute_);
    constexpr std::string_view erase_line = "\x1b[K";
    std::size_t from = 0;
    for (const auto& end : line_ends_) {
        if (end.at < from || end.at > frame_.size()) break; // beyond what was kept
        s.append(frame_, from, end.at - from);
        from = end.at;
        if (frame_.compare(from, erase_line.size(), erase_line) == 0) from += erase_line.size();
        if (window_.columns <= 0 || end.columns < window_.columns) s += erase_line;
    }
    s.append(frame_, from);
    if (!s.ends_with("\x1b[J")) s += "\x1b[J";
    s += "\x1b[?2026l";
    return s;
}

void FrameWriter::colour_now() {
    emit_attribute();
}

void FrameWriter::set_window(ScreenSize window) {
    window_ = window;
}

std::string_view FrameWriter::resize(ScreenSize window) {
    window_ = window;
    if (options_.plain) return hand_out();
    if (too_small(measure_.needs(), window_)) return hand_out_notice(true);
    notice_shown_ = false;
    if (!frame_.empty()) out_ += frame_bytes();
    return hand_out();
}

void FrameWriter::keep_after_exit(std::string_view gbk_line) {
    if (options_.plain) return;
    GbkDecoder decoder(decoder_.target());
    kept_after_exit_ += colour_sequence(attribute_);
    decoder.feed(gbk_line, kept_after_exit_);
    decoder.finish(kept_after_exit_);
    kept_after_exit_ += colour_reset;
    kept_after_exit_ += "\r\n";
}

void FrameWriter::keep_frame() {
    if (frame_from_ == std::string::npos) return;
    if (frame_.size() < kept_frame_limit) frame_.append(out_, std::min(frame_from_, out_.size()));
    frame_from_ = out_.size();
}

void FrameWriter::control(std::string_view sequence) {
    if (options_.plain) return;
    // Modes and queries are no part of the picture: a redrawn frame must
    // not send them again, and a notice in place of the frame sends them
    // alone.
    keep_frame();
    out_ += sequence;
    controls_ += sequence;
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
    if (too_small(measure_.needs(), window_)) return hand_out_notice(true);
    // The frame as it was; the next turn draws afresh anyway.
    notice_shown_ = false;
    out_ += frame_bytes();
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
    // Back on the player's screen: what the game keeps for after the run.
    if (screen_) out_ += kept_after_exit_;
    kept_after_exit_.clear();
    notice_shown_ = false;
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
