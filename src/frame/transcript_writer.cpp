#include "frame/transcript_writer.hpp"

#include "frame/colours.hpp"

namespace yq {

TranscriptWriter::TranscriptWriter(Options options)
    : colours_(options.colours), decoder_(options.target) {}

void TranscriptWriter::write(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view part = text.substr(0, nl);
        if (colours_) colour_before(part, attribute_, decoder_, shown_, out_);
        decoder_.feed(part, out_);
        if (!part.empty()) at_line_start_ = cleared_ = false;
        if (nl == std::string_view::npos) break;
        decoder_.finish(out_);
        out_ += "\n";
        at_line_start_ = true;
        cleared_ = false;
        text.remove_prefix(nl + 1);
    }
}

void TranscriptWriter::set_attribute(int attribute) {
    attribute_ = attribute & 15;
}

void TranscriptWriter::clear() {
    // A transcript keeps every screen: a new one starts after an empty
    // line, however many clears come in a row.
    decoder_.finish(out_);
    if (!cleared_) out_ += at_line_start_ ? "\n" : "\n\n";
    at_line_start_ = cleared_ = true;
}

std::string_view TranscriptWriter::flush() {
    return hand_out();
}

std::string_view TranscriptWriter::restore() {
    decoder_.finish(out_);
    // A transcript with colours ends in none.
    if (shown_ != -1) out_ += colour_reset;
    shown_ = -1;
    return hand_out();
}

std::string_view TranscriptWriter::hand_out() {
    sent_.swap(out_);
    out_.clear();
    return sent_;
}

} // namespace yq
