/*
 * Turns the arguments into an Options value and prints the help text, both driven by one constant
 * table of rows. The parser walks the arguments from left to right, finds the row for each,
 * settles its value and hands that to the row's setter, which writes into Options. The first
 * argument that fails ends the walk with a message in CommandLine::error; nothing is printed or
 * exited from there. The help printer walks the same rows twice, for the synopsis and for the
 * list, so a row added to the table is parsed and listed without a change to either function.
 */
#include "screens/options.hpp"

#include <array>

namespace yq {
namespace {

// One option: its long name, an optional short name that takes its value
// as the next argument, the form of its value (empty for a switch), its
// lines in --help, and what it sets. A setter returns false for a value it
// does not know.
struct Row {
    // Must begin with two dashes: the message for a refused value cuts off the first two bytes.
    std::string_view name;
    std::string_view short_name;
    // Also decides the parsing: when it is not empty, the option must get a value, after "=" or as
    // the next argument.
    std::string_view value;
    std::string_view help;
    // A plain function pointer, so the lambdas in the table cannot capture. A switch's setter must
    // return true, since the refusal message reads a value that a switch does not have.
    bool (*set)(Options&, std::string_view value);
};

// The order here is the order in the synopsis and the list.
const std::array rows{
    Row{"--keyboard", "", "auto|kitty|legacy",
        "how held keys are known\n"
        "auto: ask the terminal (the default)\n"
        "kitty: the kitty keyboard protocol; its presses and releases\n"
        "       make held keys and chords exact (kitty, foot, Alacritty,\n"
        "       Ghostty, iTerm2, WezTerm with enable_kitty_keyboard)\n"
        "legacy: plain key bytes; a key counts as held while it\n"
        "       repeats (tmux, screen, xterm, GNOME Terminal)",
        [](Options& o, std::string_view v) {
            if (v == "auto")
                o.keys = Options::Keys::automatic;
            else if (v == "kitty")
                o.keys = Options::Keys::kitty;
            else if (v == "legacy")
                o.keys = Options::Keys::legacy;
            else
                return false;
            return true;
        }},
    Row{"--encoding", "", "auto|utf-8|gbk",
        "the terminal's encoding, when the locale does not tell it\n"
        "(auto: from the locale; gbk passes the game's bytes as they are)",
        [](Options& o, std::string_view v) {
            // "utf8" is taken as well, though the help names only "utf-8".
            if (v == "auto")
                o.encoding = Options::Encoding::automatic;
            else if (v == "utf-8" || v == "utf8")
                o.encoding = Options::Encoding::utf8;
            else if (v == "gbk")
                o.encoding = Options::Encoding::gbk;
            else
                return false;
            return true;
        }},
    Row{"--dir", "-C", "DIR", "play in the game folder DIR (see below)",
        [](Options& o, std::string_view v) {
            // "--dir=" arrives here as an empty value and is refused with "unknown dir ''".
            if (v.empty()) return false;
            o.dir = std::string(v);
            return true;
        }},
    Row{"--continue", "", "", "log in with the code saved in file/userdata.txt",
        [](Options& o, std::string_view) { return o.resume = true; }},
    Row{"--record", "", "FILE",
        "write the play into FILE as it goes: its key events and\n"
        "typed lines with their times (docs/plays.md)",
        [](Options& o, std::string_view v) {
            if (v.empty()) return false;
            o.plays.record = std::string(v);
            return true;
        }},
    Row{"--replay", "", "FILE",
        "play FILE back, then exit with the status it ended with;\n"
        "keys do nothing but Ctrl+C, and saves go to a scratch copy\n"
        "of the game folder",
        [](Options& o, std::string_view v) {
            if (v.empty()) return false;
            o.plays.replay = std::string(v);
            return true;
        }},
    Row{"--speed", "", "N",
        "with --replay: N times the recorded pace (0: no waits; with\n"
        "output that is not a terminal, the plain transcript)",
        [](Options& o, std::string_view v) {
            o.plays.speed = parse_speed(v);
            // Tests that a number was parsed, not the number itself, so a speed of 0 is accepted.
            return o.plays.speed.has_value();
        }},
    Row{"--cast", "", "FILE",
        "with --record or --replay: the output as an asciicast v2\n"
        "file too",
        [](Options& o, std::string_view v) {
            if (v.empty()) return false;
            o.plays.cast = std::string(v);
            return true;
        }},
    Row{"--help", "-h", "", "show this help and exit",
        [](Options& o, std::string_view) { return o.help = true; }},
    Row{"--version", "", "", "show the version and exit",
        [](Options& o, std::string_view) { return o.version = true; }},
};

std::string refusal(std::string_view what, std::string_view arg) {
    std::string text = "yanqing: ";
    text.append(what).append(" '").append(arg).append("' (try --help)");
    return text;
}

// How an option is written
// How an option is written in --help: "--name=VALUE", "--name=VALUE, -C VALUE".
std::string form(const Row& row, bool with_short) {
    std::string text(row.name);
    if (!row.value.empty()) text.append("=").append(row.value);
    if (with_short && !row.short_name.empty()) {
        text.append(", ").append(row.short_name);
        if (!row.value.empty()) text.append(" ").append(row.value);
    }
    return text;
}

} // namespace

CommandLine parse_options(int argc, const char* const* argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const Row* found = nullptr;
        std::optional<std::string_view> value;
        for (const Row& row : rows) {
            // An exact match leaves value unset, while "--dir=" sets it to an empty string; the
            // checks below depend on that difference. The "=" form works for long names only, so
            // "-C=DIR" matches no row.
            if (arg == row.name || (!row.short_name.empty() && arg == row.short_name)) {
                found = &row;
            } else if (arg.starts_with(row.name) && arg.size() > row.name.size() &&
                       arg[row.name.size()] == '=') {
                found = &row;
                value = arg.substr(row.name.size() + 1);
            }
            if (found) break;
        }
        if (!found) {
            cl.error = refusal("unknown argument", arg);
            return cl;
        }
        // "--help=" is refused too: its value is empty but present.
        if (found->value.empty() && value) {
            cl.error = refusal("no value is taken by", found->name);
            return cl;
        }
        // A value may also come as the next argument: --dir DIR, -C DIR.
        if (!found->value.empty() && !value) {
            if (i + 1 == argc) {
                cl.error = refusal("a value is needed by", arg);
                return cl;
            }
            // Moving i on keeps the value from being parsed as an option. It is taken whatever it
            // looks like: "--dir --help" names a folder called "--help".
            value = argv[++i];
        }
        if (!found->set(cl.options, value.value_or(""))) {
            // "--speed=fast" gives "unknown speed 'fast'".
            cl.error = refusal("unknown " + std::string(found->name.substr(2)), *value);
            return cl;
        }
    }
    return cl;
}

void usage(std::FILE* to, std::string_view game_folder) {
    std::string synopsis = "yanqing";
    for (const Row& row : rows) {
        synopsis.append(" [");
        // The row for the folder comes out as "[-C|--dir=DIR]".
        if (!row.short_name.empty()) synopsis.append(row.short_name).append("|");
        synopsis.append(form(row, false)).append("]");
    }
    std::fprintf(to, "用法: %s\nUsage: %s\n\n", synopsis.c_str(), synopsis.c_str());

    // A long option stands on its own line, its help below it.
    constexpr int column = 16;
    for (const Row& row : rows) {
        std::string head = "  ";
        head.append(form(row, true));
        // At 15 bytes, "  --record=FILE" still leaves one blank before its help. "  --dir=DIR, -C
        // DIR" has 19 and goes on a line of its own, with an empty head padding the help below it.
        if (head.size() >= column) {
            std::fprintf(to, "%s\n", head.c_str());
            head.clear();
        }
        std::string_view help = row.help;
        while (!help.empty()) {
            auto end = help.find('\n');
            std::string_view part = help.substr(0, end);
            // The precision is needed because a part is a slice of the help text with no
            // terminating zero at its end.
            std::fprintf(to, "%-*s%.*s\n", column, head.c_str(), int(part.size()), part.data());
            head.clear();
            // On the last line end is npos, and npos + 1 wraps to 0: without the test the same
            // line would be printed forever.
            help = end == std::string_view::npos ? "" : help.substr(end + 1);
        }
    }
    std::fputs("\n"
               "按键 / Keys:\n"
               "  W A S D      走动 / walk, in a level\n"
               "  0 1 9        首页: 存档, 第一章, 成就 / home: save, chapter 1, achievements\n"
               "  4 - 8, B     关卡列表: 关卡, 返回 / level list: a level, back\n"
               "  Ctrl+E       控制台 / the control panel\n"
               "  Ctrl+Z       公告栏 / the notice board\n"
               "  Ctrl+C       退出 / quit\n"
               "\n"
               "游戏文件夹 / The game folder (notices in strings/, saves in file/):\n"
               "  --dir=DIR when given; else the current folder when it holds\n"
               "  strings/notice1.rtq; else $XDG_DATA_HOME/yanqing (~/.local/share/yanqing),\n"
               "  with the installed notice when it has none of its own.\n",
               to);
    std::fprintf(to, "  Now / 现在: %.*s\n", int(game_folder.size()), game_folder.data());
}

} // namespace yq
