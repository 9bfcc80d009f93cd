/*
 * Measures GBK text as it is written and decides whether it fits a window. FrameMeasure carries
 * the column, the widest line, the line breaks and a pending lead byte from one feed to the next,
 * so text may be cut anywhere, even inside a glyph. The notice measures its own width the same
 * way.
 */
#include "frame/screen_size.hpp"

#include <algorithm>

#include "console/gbk.hpp"

namespace yq {
namespace {

std::string size_text(ScreenSize s) {
    return std::to_string(s.columns) + "x" + std::to_string(s.rows);
}

int columns_of(std::string_view line) {
    FrameMeasure m;
    m.feed(line);
    return m.needs().columns;
}

} // namespace

void FrameMeasure::feed(std::string_view gbk) {
    for (char ch : gbk) {
        auto b = static_cast<unsigned char>(ch);
        if (lead_pending_) {
            lead_pending_ = false;
            // One letter and then a lead and trail pair reach column 3; a lead followed by a
            // letter takes 2 columns.
            if (gbk_trail(b)) {
                column_ += 2;
                widest_ = std::max(widest_, column_);
                continue;
            }
            // No glyph after all: the lead shows as one placeholder, and
            // this byte counts on its own.
            ++column_;
            widest_ = std::max(widest_, column_);
        }
        if (ch == '\n') {
            ++breaks_;
            column_ = 0;
            continue;
        }
        if (gbk_lead(b)) {
            lead_pending_ = true;
            continue;
        }
        ++column_;
        widest_ = std::max(widest_, column_);
    }
}

ScreenSize FrameMeasure::needs() const {
    // A lead byte still waiting for its trail is not in the width yet.
    return {widest_, breaks_ + 1};
}

bool too_small(ScreenSize needs, ScreenSize window) {
    if (window.columns <= 0 || window.rows <= 0) return false;
    return needs.columns > window.columns || needs.rows > window.rows;
}

std::string too_small_notice(ScreenSize needs, ScreenSize window) {
    const std::string parts[] = {
        "窗口太小:"_gbk,
        "需要"_gbk + size_text(needs) + ",",
        "现在"_gbk + size_text(window) + ",",
        "请把窗口放大!"_gbk,
    };
    std::string one_line;
    for (const auto& p : parts)
        one_line += p;
    // With an unknown width of 0 the single line cannot fit, so the notice comes out on separate
    // lines.
    if (columns_of(one_line) <= window.columns) return one_line;
    std::string lines;
    for (const auto& p : parts)
        lines += (lines.empty() ? "" : "\n") + p;
    return lines;
}

} // namespace yq
