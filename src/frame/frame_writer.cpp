#include "frame/frame_writer.hpp"

#include <algorithm>

#include "frame/colours.hpp"

namespace yq {
namespace {

constexpr std::string_view push_flags = "\x1b[>11u";
constexpr std::string_view pop_flags = "\x1b[<u";
constexpr std::string_view erase_line = "\x1b[K";
constexpr std::string_view erase_down = "\x1b[J";
constexpr std::string_view black_behind = "\x1b[40m";
// The player's screen as the shell had it: from the top, in its colours.
constexpr std::string_view clear_in_own_colours = "\x1b[H\x1b[J";

// A picture that never ends is not kept whole; a text is kept much longer,
// so that a long notice board can be scrolled back to its start.
constexpr std::size_t kept_picture_limit = 1u << 20;
constexpr std::size_t kept_text_limit = 16u << 20;

std::string_view colour_or_reset(int attribute) {
    return attribute < 0 ? colour_reset : colour_sequence(attribute);
}

bool printable_ascii(unsigned char a) {
    return a < 0x80 && (a >= 0x20 || a == '\t') && a != 0x7F;
}

// The cursor to a line and column of the window, both from 1.
void move_to(int row, int column, std::string& out) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

} // namespace

FrameWriter::FrameWriter(Options options) : options_(options), pen_(options.target) {}

// --- drawing ---------------------------------------------------------------

inline void FrameWriter::new_line(Pen& pen, std::string& out) {
    leave_row(pen);
    // A line break on the window's last line scrolls it up one line, and
    // what comes in at the bottom is in the terminal's own colours.
    bool scrolls = erases_with_blanks() && pen.rows >= window_.rows;
    out += "\r\n";
    pen.column = 0;
    ++pen.rows;
    if (scrolls) {
        std::rotate(ink_.begin(), ink_.begin() + 1, ink_.end());
        ink_.back() = window_.columns;
    }
    if (pen.lines != nullptr) pen.lines->emplace_back(out.size(), pen.shown);
    blank_line(pen, out);
}

bool FrameWriter::erases_with_blanks() const {
    return options_.black && !options_.background_erase && window_.columns > 0 && window_.rows > 0;
}

std::size_t FrameWriter::screen_row(const Pen& pen) const {
    return static_cast<std::size_t>(std::clamp(pen.rows, 1, window_.rows) - 1);
}

void FrameWriter::forget_ink() {
    if (erases_with_blanks())
        ink_.assign(static_cast<std::size_t>(window_.rows), window_.columns);
    else
        ink_.clear();
}

void FrameWriter::leave_row(const Pen& pen) {
    if (!erases_with_blanks()) return;
    int& ink = ink_[screen_row(pen)];
    ink = std::max(ink, std::min(pen.column, window_.columns));
}

void FrameWriter::blank_line(const Pen& pen, std::string& out) {
    // A line is blank before its text, from its start as far as anything
    // may show on it: no cell is left in the terminal's own colours or
    // with an older frame's text, whatever width the terminal gives a
    // glyph (the title's middle dot, which the game counts as two
    // columns, is one in most terminals).
    if (!erases_with_blanks()) return;
    int& ink = ink_[screen_row(pen)];
    if (ink == 0) return;
    out.append(static_cast<std::size_t>(ink), ' ');
    out += '\r';
    ink = 0;
}

void FrameWriter::erase_rest_of_line(const Pen& pen, std::string& out) const {
    // A line that fills the window has nothing left to erase, and a
    // terminal would erase its last column instead; a line blanked before
    // its text has nothing either.
    if (window_.columns > 0 && pen.column >= window_.columns) return;
    if (!erases_with_blanks()) out += erase_line;
}

void FrameWriter::erase_below(const Pen& pen, int row, std::string& out) {
    if (!erases_with_blanks()) {
        out += erase_down;
        return;
    }
    // The lines below that may show anything made blank (never a line
    // break on the window's last, which would scroll), then back to where
    // the frame stands.
    const auto rows = static_cast<std::size_t>(window_.rows);
    auto below = static_cast<std::size_t>(std::max(row, 0));
    auto last = rows;
    for (std::size_t r = below; r < rows; ++r)
        if (ink_[r] > 0) last = r;
    if (last == rows) return;
    for (std::size_t r = below; r <= last; ++r) {
        out += "\r\n";
        out.append(static_cast<std::size_t>(ink_[r]), ' ');
        ink_[r] = 0;
    }
    move_to(std::min(row, window_.rows), std::min(pen.column, window_.columns - 1) + 1, out);
}

void FrameWriter::tell_black(std::string& out) {
    if (!options_.black || black_told_) return;
    out += black_behind;
    black_told_ = true;
}

inline void FrameWriter::line_break(Pen& pen, std::string& out) {
    // Erase what an older, longer line left, then go to the next line.
    erase_rest_of_line(pen, out);
    ++pen.breaks;
    new_line(pen, out);
}

void FrameWriter::wrap_line(Pen& pen, std::string& out) {
    // A glyph that does not fit in the last column leaves it blank.
    erase_rest_of_line(pen, out);
    new_line(pen, out);
}

void FrameWriter::draw(Pen& pen, int attribute, std::string_view text, std::string& out) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view part = text.substr(0, nl);
        colour_before(part, attribute, pen.decoder, pen.shown, out);
        if (!pen.wrap) {
            pen.column += pen.decoder.feed(part, out);
        } else {
            // Text that flows: each piece goes where it fits, whole.
            const int columns = window_.columns;
            std::size_t i = 0;
            while (i < part.size()) {
                auto b = static_cast<unsigned char>(part[i]);
                std::size_t n = 1;
                if (!pen.decoder.holding() && printable_ascii(b)) {
                    if (pen.column >= columns) wrap_line(pen, out);
                    while (i + n < part.size() &&
                           printable_ascii(static_cast<unsigned char>(part[i + n])) &&
                           pen.column + static_cast<int>(n) < columns)
                        ++n;
                    pen.column += pen.decoder.feed(part.substr(i, n), out);
                    i += n;
                    continue;
                }
                if (!pen.decoder.holding() && gbk_lead(b) && i + 1 < part.size()) n = 2;
                pen.scratch.clear();
                int shown = pen.decoder.feed(part.substr(i, n), pen.scratch);
                if (shown > 0 && pen.column + shown > columns) wrap_line(pen, out);
                out += pen.scratch;
                pen.column += shown;
                i += n;
            }
        }
        pen.widest = std::max(pen.widest, pen.column);
        if (nl == std::string_view::npos) break;
        pen.column += pen.decoder.finish(out);
        pen.widest = std::max(pen.widest, pen.column);
        line_break(pen, out);
        text.remove_prefix(nl + 1);
    }
}

std::string FrameWriter::draw_again(Pen& pen, std::vector<std::pair<std::size_t, int>>* lines) {
    std::string out;
    out.reserve(text_.size() + text_.size() / 2);
    if (lines != nullptr) lines->emplace_back(0, pen.shown);
    pen.lines = lines;
    std::size_t from = 0;
    for (const Piece& p : pieces_) {
        draw(pen, p.attribute, std::string_view(text_).substr(from, p.end - from), out);
        from = p.end;
    }
    pen.lines = nullptr;
    return out;
}

std::string FrameWriter::frame_bytes(int top) {
    Pen pen(options_.target);
    pen.shown = start_shown_;
    pen.wrap = text_kind_ && window_.columns > 0;
    // Drawn again from the top over whatever the screen shows now.
    forget_ink();
    std::string first_blank;
    blank_line(pen, first_blank);
    std::vector<std::pair<std::size_t, int>> lines;
    std::string body = draw_again(pen, &lines);
    const int rows = window_.rows;
    const int n = static_cast<int>(lines.size());
    std::string s;
    if (text_kind_ && rows > 0 && n > rows) {
        // Text taller than the window: one window-full of it, as a console
        // that has scrolled shows it.
        int first = top < 0 ? n - rows : std::clamp(top, 0, n - rows);
        top_ = scrollable_ ? first : -1;
        auto from = lines[static_cast<std::size_t>(first)].first;
        bool last = first + rows == n;
        auto to =
            last ? body.size()
                 : lines[static_cast<std::size_t>(first) + static_cast<std::size_t>(rows)].first;
        std::string_view view(body.data() + from, to - from);
        // The window ends with its last line: no line break after it, which
        // would scroll the first away.
        if (!last && view.ends_with("\r\n")) view.remove_suffix(2);
        s += colour_or_reset(lines[static_cast<std::size_t>(first)].second);
        black_told_ = false;
        tell_black(s);
        s += "\x1b[H";
        if (first == 0) s += first_blank;
        s += view;
        // Every line of the window is drawn: nothing below to erase.
        if (last) erase_rest_of_line(pen, s);
        // The window-full's lines are not the lines the pen counted.
        forget_ink();
    } else {
        s += colour_or_reset(start_shown_);
        black_told_ = false;
        tell_black(s);
        s += "\x1b[H";
        s += first_blank;
        s += body;
        erase_below(pen, pen.rows, s);
    }
    // A typed line's echo keeps the colour the game set for it.
    if (echo_colour_ && attribute_ != pen.shown) {
        s += colour_sequence(attribute_);
        pen.shown = attribute_;
    }
    pen_ = std::move(pen);
    return s;
}

std::string FrameWriter::frame_synchronized(int top) {
    return "\x1b[?2026h" + frame_bytes(top) + "\x1b[?2026l";
}

int FrameWriter::frame_rows() const {
    return pen_.rows;
}

// --- the game's calls --------------------------------------------------------

void FrameWriter::write(std::string_view gbk) {
    tell_black(out_);
    echo_colour_ = false;
    if (kept_whole_) {
        std::size_t limit = text_kind_ ? kept_text_limit : kept_picture_limit;
        if (text_.size() + gbk.size() <= limit) {
            text_ += gbk;
            pieces_.push_back({text_.size(), attribute_});
        } else {
            kept_whole_ = false;
        }
    }
    // A line break alone (every line() ends with one) is only that.
    if (gbk.size() == 1 && gbk[0] == '\n') {
        pen_.column += pen_.decoder.finish(out_);
        pen_.widest = std::max(pen_.widest, pen_.column);
        line_break(pen_, out_);
        return;
    }
    draw(pen_, attribute_, gbk, out_);
}

void FrameWriter::set_attribute(int attribute) {
    attribute_ = attribute & 15;
}

void FrameWriter::emit_attribute() {
    tell_black(out_);
    if (attribute_ == pen_.shown) return;
    out_ += colour_sequence(attribute_);
    pen_.shown = attribute_;
}

void FrameWriter::clear() {
    // The first clear is the login's, once a code is accepted.
    if (options_.alternate_screen) enter_alternate_screen();
    // No blank frame: go home and let the new frame overwrite the old one;
    // each line break erases the rest of its line, the flush the rest of
    // the screen. Terminals with synchronized output show the frame whole.
    pen_.decoder.finish(out_);
    if (!in_frame_) out_ += "\x1b[?2026h";
    in_frame_ = true;
    tell_black(out_);
    leave_row(pen_);
    start_shown_ = pen_.shown;
    Pen fresh(options_.target);
    fresh.shown = start_shown_;
    pen_ = std::move(fresh);
    text_.clear();
    pieces_.clear();
    kept_whole_ = true;
    text_kind_ = scrollable_ = echo_colour_ = false;
    top_ = -1;
    frame_out_ = out_.size();
    frame_controls_.clear();
    out_ += "\x1b[H";
    blank_line(pen_, out_);
    erase_pending_ = true;
}

void FrameWriter::text_frame(bool scrollable) {
    text_kind_ = true;
    scrollable_ = scrollable;
    pen_.wrap = window_.columns > 0;
}

bool FrameWriter::scrolls() const {
    return text_kind_ && scrollable_ && window_.rows > 0 && frame_rows() > window_.rows;
}

std::string_view FrameWriter::scroll(int lines) {
    if (!scrolls() || lines == 0) return {};
    int n = frame_rows(), rows = window_.rows;
    int now = top_ < 0 ? n - rows : top_;
    int next = std::clamp(now + lines, 0, n - rows);
    if (next == now) return {};
    out_ += frame_synchronized(next);
    return hand_out();
}

std::string_view FrameWriter::flush() {
    if (erase_pending_) erase_below(pen_, pen_.rows, out_);
    erase_pending_ = false;
    bool began_here = frame_out_ != std::string::npos;
    if (text_kind_ && began_here && window_.rows > 0 && pen_.rows > window_.rows) {
        // Text written all at once and taller than the window: its last
        // window-full, as a console that has scrolled shows it; the modes
        // told meanwhile after it.
        std::string controls = frame_controls_;
        out_.resize(frame_out_);
        out_ += frame_bytes(-1);
        out_ += controls;
    }
    if (in_frame_) out_ += "\x1b[?2026l";
    in_frame_ = false;
    frame_out_ = std::string::npos;
    if (!text_kind_ && too_small(frame_needs(), window_)) return hand_out_notice(false);
    if (notice_shown_) {
        // The window holds the frame again (it grew, or this frame is
        // smaller): the frame goes up whole, in place of the notice.
        notice_shown_ = false;
        std::string controls = controls_;
        out_ = controls + frame_synchronized(top_);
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
    std::string notice = too_small_notice(frame_needs(), window_);
    sent_ = controls_;
    if (again || !notice_shown_ || notice != notice_) {
        sent_ += "\x1b[?2026h";
        if (options_.black) sent_ += black_behind;
        // Over a frame drawn and never sent: what the screen shows is
        // not known.
        forget_ink();
        Pen at(options_.target); // where the notice's text stands
        sent_ += "\x1b[H";
        blank_line(at, sent_);
        sent_ += colour_sequence(too_small_attribute);
        GbkDecoder decoder(options_.target);
        std::string_view rest = notice;
        for (;;) {
            auto nl = rest.find('\n');
            std::string_view line = rest.substr(0, nl);
            decoder.feed(line, sent_);
            decoder.finish(sent_);
            FrameMeasure m;
            m.feed(line);
            at.column = m.needs().columns;
            if (nl == std::string_view::npos) break;
            erase_rest_of_line(at, sent_);
            new_line(at, sent_);
            rest.remove_prefix(nl + 1);
        }
        erase_below(at, at.rows, sent_);
        forget_ink(); // the frame that comes back draws over the notice
        // No colour of the notice's own outlives it.
        sent_ += colour_reset;
        if (options_.black) sent_ += black_behind;
        black_told_ = options_.black;
        sent_ += "\x1b[?2026l";
        notice_ = std::move(notice);
        notice_shown_ = true;
        pen_.shown = -1;
    }
    out_.clear();
    controls_.clear();
    return sent_;
}

void FrameWriter::colour_now() {
    emit_attribute();
    echo_colour_ = true;
    // A typed line follows, which the terminal echoes where it will.
    forget_ink();
}

void FrameWriter::set_window(ScreenSize window) {
    if (window != window_) {
        window_ = window;
        forget_ink();
    }
    pen_.wrap = text_kind_ && window.columns > 0;
}

std::string_view FrameWriter::resize(ScreenSize window) {
    set_window(window);
    if (!text_kind_ && too_small(frame_needs(), window_)) return hand_out_notice(true);
    notice_shown_ = false;
    // Drawn again for the new width: a text's wrapping done anew, its last
    // window-full shown.
    if (!pieces_.empty()) out_ += frame_synchronized(-1);
    return hand_out();
}

void FrameWriter::keep_after_exit(std::string_view gbk_line) {
    GbkDecoder decoder(options_.target);
    kept_after_exit_ += colour_sequence(attribute_);
    decoder.feed(gbk_line, kept_after_exit_);
    decoder.finish(kept_after_exit_);
    kept_after_exit_ += colour_reset;
    kept_after_exit_ += "\r\n";
}

// --- modes -------------------------------------------------------------------

void FrameWriter::control(std::string_view sequence) {
    // Modes and queries are no part of the picture: a redrawn frame must
    // not send them again, and a notice in place of the frame sends them
    // alone.
    out_ += sequence;
    controls_ += sequence;
    if (frame_out_ != std::string::npos) frame_controls_ += sequence;
}

void FrameWriter::query(std::string_view sequence) {
    control(sequence);
    // Not the default either: the end still resets the colours.
    pen_.shown = unknown_colour;
    black_told_ = false;
}

void FrameWriter::enter_alternate_screen() {
    if (screen_) return;
    screen_ = true;
    cursor_hidden_ = true;
    control("\x1b[?1049h\x1b[?25l");
    publish();
}

void FrameWriter::hide_cursor() {
    if (cursor_hidden_) return;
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
    if (on == focus_reports_) return;
    control(on ? "\x1b[?1004h" : "\x1b[?1004l");
    focus_reports_ = on;
    publish();
}

void FrameWriter::set_mouse_reports(bool on) {
    if (on == mouse_reports_) return;
    control(on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1000l\x1b[?1006l");
    mouse_reports_ = on;
    publish();
}

void FrameWriter::push_keyboard_flags() {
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
    if (!screen_ || pieces_.empty()) return {};
    if (!text_kind_ && too_small(frame_needs(), window_)) return hand_out_notice(true);
    // The frame as it stands; the next turn draws afresh anyway.
    notice_shown_ = false;
    out_ += frame_synchronized(top_);
    return hand_out();
}

std::string FrameWriter::restore_sequence(bool emergency) const {
    std::string s;
    // The flags live on the alternate screen's stack: pop them first.
    for (int i = 0; i < pushed_; ++i)
        s += pop_flags;
    if (in_frame_ || (emergency && screen_)) s += "\x1b[?2026l";
    bool clear = options_.clear_at_end && screen_;
    if (pen_.shown != -1 || black_told_ || clear || emergency) s += colour_reset;
    // Where the alternate screen may be the player's own, what the game
    // drew goes, in the terminal's own colours.
    if (clear) s += clear_in_own_colours;
    if (cursor_hidden_) s += "\x1b[?25h";
    if (mouse_reports_) s += "\x1b[?1000l\x1b[?1006l";
    if (focus_reports_) s += "\x1b[?1004l";
    if (screen_) s += "\x1b[?1049l";
    return s;
}

std::string_view FrameWriter::restore() {
    pen_.decoder.finish(out_);
    out_ += restore_sequence(false);
    // Back on the player's screen: what the game keeps for after the run.
    if (screen_) out_ += kept_after_exit_;
    kept_after_exit_.clear();
    notice_shown_ = false;
    in_frame_ = false;
    erase_pending_ = false;
    pen_.shown = -1;
    black_told_ = false;
    forget_ink(); // the player's screen meanwhile
    pushed_ = 0;
    cursor_hidden_ = focus_reports_ = mouse_reports_ = screen_ = false;
    frame_out_ = std::string::npos;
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
