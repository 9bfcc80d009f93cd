// The notice board: the announcements of ./strings/notice1.rtq, read afresh
// at every opening. The first 17 bytes are the heading, in bright blue; in
// the rest a blank is a line break, "L" the coloured title, "D" and "E" runs
// of blanks for laying the text out.
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "screens/screens.hpp"

namespace yq {
namespace {

constexpr const char* notice_path = "./strings/notice1.rtq";
// Read when the game folder has no notice of its own; empty: nowhere else.
std::string second_notice_path;
constexpr std::size_t heading_bytes = 17;
const std::string d_blanks(54, ' ');
const std::string e_blanks(49, ' ');

// The file's bytes; nothing when it cannot be opened.
std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Shows the body from the first byte after the heading. Plain bytes go out
// in runs, so that a long notice is written in one pass.
void write_body(Handle h, std::string_view body) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char b = body[i];
        if (b != ' ' && b != 'L' && b != 'D' && b != 'E') continue;
        write(body.substr(run, i - run));
        run = i + 1;
        if (b == ' ')
            line();
        else if (b == 'L')
            logo(h);
        else
            write(b == 'D' ? d_blanks : e_blanks);
    }
    write(body.substr(run));
}

} // namespace

void set_second_notice(std::string path) {
    second_notice_path = std::move(path);
}

// Every line of the file followed by one LF, whether the file ends its
// lines with LF or with CR LF, and its last line with one or not at all.
std::string notice_in() {
    std::optional<std::string> read = read_file(notice_path);
    if (!read && !second_notice_path.empty()) read = read_file(second_notice_path.c_str());
    std::string bytes = read.value_or("");
    std::string text;
    text.reserve(bytes.size() + 1);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        std::size_t end = lf == std::string::npos ? bytes.size() : lf;
        if (lf != std::string::npos && end > start && bytes[end - 1] == '\r') --end;
        text.append(bytes, start, end - start);
        text += '\n';
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return text;
}

void notice(Handle h) {
    std::string text = notice_in();
    std::string_view all = text;
    // The board is text: it wraps in a narrow window, and one taller than
    // the window shows its end and scrolls back with the wheel.
    text_flows(true);
    // The heading is a count of bytes: a first line of eight glyphs and its
    // LF fill it exactly.
    color(h, bright_blue);
    write(all.substr(0, heading_bytes));
    line();
    colorclear(h);
    if (all.size() > heading_bytes) write_body(h, all.substr(heading_bytes));
    line();
    line("按任意键返回首页"_gbk);
    pause();
}

} // namespace yq
