// The notice board: the announcements of ./strings/notice1.rtq, read afresh
// at every opening. The first 17 bytes are the heading, in bright blue; in
// the rest a blank is a line break, "L" the coloured title, "D" and "E" runs
// of blanks for laying the text out.
//
// Only a plain file is read, and only its first 16 KiB: some 25 times the
// notice the game ships, a few hundred lines of a window, which the board
// scrolls back. A longer file shows that much and says so; a folder, a FIFO
// or a device where the notice should be gets a line saying so, at once.
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "screens/screens.hpp"
#include "state/save_file.hpp"

namespace yq {
namespace {

constexpr const char* notice_path = "./strings/notice1.rtq";
// Read when the game folder has no notice of its own; empty: nowhere else.
std::string second_notice_path;
constexpr std::size_t heading_bytes = 17;
const std::string d_blanks(54, ' ');
const std::string e_blanks(49, ' ');

// The notice as the board shows it.
struct NoticeText {
    std::string text;
    bool cut = false;        // the file went on past the limit
    bool not_a_file = false; // a folder, a FIFO, a device: nothing read
};

// Every line of the bytes followed by one LF, whether they end their lines
// with LF or with CR LF, and their last line with one or not at all.
std::string lines_of(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + 1);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        if (lf != std::string_view::npos && end > start && bytes[end - 1] == '\r') --end;
        text.append(bytes, start, end - start);
        text += '\n';
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return text;
}

NoticeText read_notice() {
    SaveFiles& files = save_files();
    FileRead read = files.read_file(notice_path, notice_limit);
    bool none =
        read.outcome == FileRead::Outcome::missing || read.outcome == FileRead::Outcome::failed;
    if (none && !second_notice_path.empty())
        read = files.read_file(second_notice_path, notice_limit);
    NoticeText notice;
    notice.not_a_file = read.outcome == FileRead::Outcome::not_a_file;
    if (read.outcome != FileRead::Outcome::read) return notice;
    std::string_view bytes = read.bytes;
    notice.cut = read.cut;
    // What fits ends with the last whole line in it, when it has one.
    if (notice.cut && bytes.rfind('\n') != std::string_view::npos)
        bytes = bytes.substr(0, bytes.rfind('\n') + 1);
    notice.text = lines_of(bytes);
    return notice;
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

std::string notice_in() {
    return read_notice().text;
}

void notice(Handle h) {
    NoticeText notice = read_notice();
    std::string_view all = notice.text;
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
    if (notice.cut || notice.not_a_file) {
        color(h, grey);
        line(notice.cut ? "公告太长,只显示了前16KB"_gbk : "公告文件不是普通文件,没有读取"_gbk);
        colorclear(h);
    }
    line("按任意键返回首页"_gbk);
    pause();
}

} // namespace yq
