/*
 * Turns the command line into settings and writes the matching help and refusal texts, in Chinese
 * or English. One constant table of rows drives it all: the parser looks each argument up there
 * and calls the row's setter, while the help page and the list of accepted values are built from
 * the same rows, so a new row reaches parsing and help together. The language has to be settled
 * first, since refusals and help are both worded in it. Nothing here prints: texts go back to the
 * caller as strings, and parsing stops at the first argument refused.
 */
#include "run/options.hpp"

#include <array>
#include <cstdlib>

namespace yq {
namespace {

// One option: its long name, an optional short name that takes its value
// as the next argument, the form of its value (empty for a switch;
// "a|b|c" for a choice of words), its lines in --help, the values it takes
// when that is not a choice of words, and what it sets. A setter returns
// false for a value it does not know.
struct Row {
    std::string_view name;
    // Empty when there is none. The parser tests for that before comparing, or an empty argument
    // would match every row without a short name.
    std::string_view short_name;
    // Read in three ways: empty tells the parser to refuse a value, help prints it after the name,
    // and values_taken splits it at the bars. The setter compares the words on its own, so a new
    // choice has to be added in both places.
    std::string_view value;
    Words help;
    // Needed where the setter can refuse but the value is a mere placeholder: without it, a
    // refused --speed would be told that it takes "N".
    Words takes;
    // A plain function pointer, so the lambdas below can capture nothing and reach the settings
    // only through their argument. Switches return the assignment itself, which is true, so a
    // switch is never refused here.
    bool (*set)(Options&, std::string_view value);
};

// The order of the rows is the order of the synopsis and of the option list. The array's length is
// deduced, so a row can be added without touching a count.
const std::array rows{
    Row{"--keyboard",
        "",
        "auto|kitty|legacy",
        {"如何得知按着哪些键\n"
         "auto:询问终端(默认)\n"
         "kitty:kitty 键盘协议,按下和松开都精确,组合键也精确\n"
         "       (kitty、foot、Alacritty、Ghostty、iTerm2、\n"
         "       打开 enable_kitty_keyboard 的 WezTerm)\n"
         "legacy:普通的按键字节,按键在自动连发期间算作按着\n"
         "       (tmux、screen、xterm、GNOME Terminal)",
         "how held keys are known\n"
         "auto: ask the terminal (the default)\n"
         "kitty: the kitty keyboard protocol; its presses and releases\n"
         "       make held keys and chords exact (kitty, foot, Alacritty,\n"
         "       Ghostty, iTerm2, WezTerm with enable_kitty_keyboard)\n"
         "legacy: plain key bytes; a key counts as held while it\n"
         "       repeats (tmux, screen, xterm, GNOME Terminal)"},
        {},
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
    Row{"--encoding",
        "",
        "auto|utf-8|gbk",
        {"locale 不对时指定终端编码\n"
         "(auto:按 locale 判断;gbk:原样输出游戏的 GBK 字节)",
         "the terminal's encoding, when the locale does not tell it\n"
         "(auto: from the locale; gbk passes the game's bytes as they are)"},
        {},
        [](Options& o, std::string_view v) {
            // "utf8" is taken too, though help and refusals list only "utf-8". The comparison is
            // exact, so "UTF-8" is refused.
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
    Row{"--dir",
        "-C",
        "DIR",
        {"在游戏文件夹 DIR 里玩(见下文)", "play in the game folder DIR (see below)"},
        {},
        [](Options& o, std::string_view v) {
            o.dir = std::string(v);
            return true;
        }},
    Row{"--continue",
        "",
        "",
        {"用 file/userdata.txt 里保存的读档码登录",
         "log in with the code saved in file/userdata.txt"},
        {},
        [](Options& o, std::string_view) { return o.resume = true; }},
    Row{"--record",
        "",
        "FILE",
        {"边玩边把这局游戏写进 FILE:每个按键和输入的文字\n"
         "连同时间(docs/plays.md)",
         "write the play into FILE as it goes: its key events and\n"
         "typed lines with their times (docs/plays.md)"},
        {},
        [](Options& o, std::string_view v) {
            o.plays.record = std::string(v);
            return true;
        }},
    Row{"--replay",
        "",
        "FILE",
        {"回放 FILE,然后以它结束时的状态码退出;按键不起作用\n"
         "(Ctrl+C 除外),存档写进游戏文件夹的临时副本",
         "play FILE back, then exit with the status it ended with;\n"
         "keys do nothing but Ctrl+C, and saves go to a scratch copy\n"
         "of the game folder"},
        {},
        [](Options& o, std::string_view v) {
            o.plays.replay = std::string(v);
            return true;
        }},
    Row{"--speed",
        "",
        "N",
        {"与 --replay 一起用:N 倍速,0.01 到 1000(0:不等待;\n"
         "输出不是终端时写纯文本记录)",
         "with --replay: N times the recorded pace, 0.01 to 1000 (0: no\n"
         "waits; with output that is not a terminal, the plain transcript)"},
        {"0 或 0.01 到 1000 之间的数(1 为原速,0 不等待)",
         "0, or a number from 0.01 to 1000 (1 the recorded pace, 0 no waits)"},
        [](Options& o, std::string_view v) {
            // The result is stored before it is judged: a refused text leaves the speed empty and
            // makes the setter return false, and the refusal then quotes the words given just
            // above.
            o.plays.speed = parse_speed(v);
            return o.plays.speed.has_value();
        }},
    Row{"--colours",
        "",
        "",
        {"输出不是终端时(文件、管道),纯文本记录也保留游戏的颜色,\n"
         "写成终端的颜色序列",
         "a transcript (the output to a file or a pipe) keeps the\n"
         "game's colours too, as terminal colour sequences"},
        {},
        [](Options& o, std::string_view) { return o.colours = true; }},
    Row{"--cast",
        "",
        "FILE",
        {"与 --record 或 --replay 一起用:同时把画面写成\n"
         "asciicast v2 文件",
         "with --record or --replay: the output as an asciicast v2\n"
         "file too"},
        {},
        [](Options& o, std::string_view v) {
            o.plays.cast = std::string(v);
            return true;
        }},
    Row{"--help",
        "-h",
        "",
        {"显示这份帮助,然后退出", "show this help and exit"},
        {},
        [](Options& o, std::string_view) { return o.help = true; }},
    Row{"--version",
        "",
        "",
        {"显示版本,然后退出", "show the version and exit"},
        {},
        [](Options& o, std::string_view) { return o.version = true; }},
};

// What a row takes, said for a value it refused: its own words, or its
// choices ("auto, kitty or legacy").
std::string values_taken(const Row& row, Language l) {
    if (!row.takes.in(l).empty()) return row.takes.in(l);
    std::string_view choices = row.value;
    std::string text;
    // "auto|kitty|legacy" gives "auto", then ", " as a bar is still left, then "kitty" and " or "
    // as none is; "legacy" is added after the loop. A value without a bar skips the loop and comes
    // back whole.
    for (auto bar = choices.find('|'); bar != std::string_view::npos; bar = choices.find('|')) {
        text.append(choices.substr(0, bar));
        choices.remove_prefix(bar + 1);
        // Looked up after the prefix is cut, so it asks about the words still to come: the joining
        // word before the final choice differs from the others.
        bool last = choices.find('|') == std::string_view::npos;
        text.append(last ? Words{" 或 ", " or "}.in(l) : Words{"、", ", "}.in(l));
    }
    return text.append(choices);
}

// How an option is written in --help: "--name=VALUE", "--name=VALUE, -C VALUE".
std::string form(const Row& row, bool with_short) {
    std::string text(row.name);
    if (!row.value.empty()) text.append("=").append(row.value);
    // The synopsis passes false, because it puts the short form in front of the long one itself.
    if (with_short && !row.short_name.empty()) {
        text.append(", ").append(row.short_name);
        if (!row.value.empty()) text.append(" ").append(row.value);
    }
    return text;
}

// The columns a UTF-8 text takes on a terminal: a character outside ASCII
// is counted as two, as the game's Chinese characters are.
std::size_t columns(std::string_view utf8) {
    std::size_t n = 0;
    for (char ch : utf8) {
        // Plain char may be signed; without the cast, the bytes of a Chinese character would be
        // negative and pass the ASCII test.
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            n += 1;
        else if (b >= 0xC0)
            n += 2;
    }
    return n;
}

// Governs the synopsis only; the help texts below are broken into lines by hand.
constexpr std::size_t page_width = 80;

// "Usage: yanqing [--a] [--b] ...", its words wrapped under the first one.
std::string synopsis(std::string_view lead) {
    std::string text(lead);
    // "Usage: yanqing" gives 14 and "用法: yanqing" 13, though the latter has more bytes: the indent
    // has to be counted in columns, not bytes.
    std::size_t indent = columns(lead), at = indent;
    for (const Row& row : rows) {
        std::string word = "[";
        if (!row.short_name.empty()) {
            word.append(row.short_name);
            if (!row.value.empty()) word.append(" ").append(row.value);
            word.append("|");
        }
        word.append(form(row, false)).append("]");
        // The 1 is the space before the word, and a word ending exactly at column 80 still fits.
        // In English the first two words bring the position to 45 and 73; "[-C DIR|--dir=DIR]"
        // would end at 92, so it wraps. Bytes serve as columns here because names and value forms
        // are ASCII.
        if (at + 1 + word.size() > page_width) {
            // The indent stops one short of the word, since the space added next lines it up with
            // the first word above. A word too wide for any line is still written, on a line of
            // its own.
            text.append("\n").append(indent, ' ');
            at = indent;
        }
        text.append(" ").append(word);
        at += 1 + word.size();
    }
    return text + "\n";
}

// Each option, its help beside it (a long option stands on its own line,
// its help below).
std::string option_lines(Language l) {
    constexpr std::size_t column = 16;
    std::string text;
    for (const Row& row : rows) {
        std::string head = "  " + form(row, true);
        // A head of exactly 16 would touch its help, so it stands alone as well. "  --record=FILE"
        // is 15 wide and keeps one space; "  --dir=DIR, -C DIR" is 19 and goes above.
        if (head.size() >= column) {
            text.append(head).append("\n");
            head.clear();
        }
        std::string_view help = row.help.in(l);
        while (!help.empty()) {
            auto end = help.find('\n');
            // Pads the head on the first pass; later the head is empty and becomes 16 blanks,
            // which indents the remaining lines.
            head.resize(column, ' ');
            text.append(head).append(help.substr(0, end)).append("\n");
            head.clear();
            // The last line has no line break after it. Without this test, npos + 1 would wrap to
            // 0 and the same text would be printed for ever.
            help = end == std::string_view::npos ? "" : help.substr(end + 1);
        }
    }
    return text;
}

// Ends with a blank line, as the key list does, because usage adds no separator after either.
const Words how_to_begin{"新·砚青棠梨坊(yanqing):由五个小迷宫组成的终端文字冒险。\n"
                         "\n"
                         "开始:在登录画面输入读档码并回车,新游戏输入 x0an。\n"
                         "退出:任何时候按 Ctrl+C。\n"
                         "\n",
                         "新·砚青棠梨坊 (yanqing): a text-console adventure of five small mazes.\n"
                         "\n"
                         "To begin, type a save code at the login and press Enter: x0an starts a\n"
                         "new game. To quit, press Ctrl+C, at any time.\n"
                         "\n"};

const Words keys{"按键:\n"
                 "  W A S D      在关卡里走动\n"
                 "  0 1 9        首页:存档、第一章、成就列表\n"
                 "  4 - 8, B     关卡列表:进入关卡、返回首页\n"
                 "  Ctrl+E       控制台(首页)\n"
                 "  Ctrl+Z       公告栏(首页)\n"
                 "  Ctrl+C       退出,任何时候都可以\n"
                 "\n",
                 "Keys:\n"
                 "  W A S D      walk, in a level\n"
                 "  0 1 9        home: save, chapter 1, achievements\n"
                 "  4 - 8, B     level list: a level, back home\n"
                 "  Ctrl+E       the control panel (home)\n"
                 "  Ctrl+Z       the notice board (home)\n"
                 "  Ctrl+C       quit, at any time\n"
                 "\n"};

const Words folder_rule{
    "游戏文件夹(公告在 strings/ 里,存档在 file/ 里):给了 --dir=DIR 就是它;\n"
    "否则是当前文件夹,如果里面有 strings/notice1.rtq;否则是\n"
    "$XDG_DATA_HOME/yanqing(~/.local/share/yanqing),它没有自己的公告时\n"
    "读安装的公告。存档只写进你自己的文件夹:别的用户的文件夹或链接里,\n"
    "存档会失败(红字显示读档码)。\n",
    "The game folder (notices in strings/, saves in file/): --dir=DIR when\n"
    "given; else the current folder when it holds strings/notice1.rtq; else\n"
    "$XDG_DATA_HOME/yanqing (~/.local/share/yanqing), with the installed notice\n"
    "when it has none of its own. Saves go only into folders of your own: in a\n"
    "folder or through a link of another user a save fails (shown in red).\n"};

std::string folder_lines(Language l, const FolderShown& f) {
    std::string text(folder_rule.in(l));
    text.append(Words{"现在:\n  ", "Now:\n  "}.in(l));
    // An empty path means no folder was found: the error stands in its place, and the notes about
    // the folder are left out.
    if (f.path.empty()) return text.append(f.error).append("\n");
    text.append(f.path);
    if (f.made_on_first_use) text.append(Words{"(第一次使用时创建)", " (made on first use)"}.in(l));
    if (f.another_users)
        text.append(
            Words{"(别的用户的文件夹:这里存档会失败)", " (another user's: saves here fail)"}.in(l));
    text.append("\n");
    if (!f.installed_notice.empty())
        text.append(Words{"它没有公告时读:\n  ", "Its notice while it has none:\n  "}.in(l))
            .append(f.installed_notice)
            .append("\n");
    return text;
}

} // namespace

Language language_from(std::string_view lc_all, std::string_view lc_messages, std::string_view lang,
                       bool system_chinese) {
    // The first variable that isn't empty decides, even against Chinese: with LC_MESSAGES
    // "en_US.UTF-8" and LANG "zh_CN.UTF-8" the answer is English. The system's own language counts
    // only when all three are empty.
    for (std::string_view name : {lc_all, lc_messages, lang})
        if (!name.empty()) return name.starts_with("zh") ? Language::chinese : Language::english;
    return system_chinese ? Language::chinese : Language::english;
}

Language user_language(bool system_chinese) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        // A string_view can't be built from a null pointer, so an unset variable becomes an empty
        // one, which language_from passes over.
        return std::string_view(v == nullptr ? "" : v);
    };
    return language_from(env("LC_ALL"), env("LC_MESSAGES"), env("LANG"), system_chinese);
}

std::string complaint(Language l, const Words& why) {
    std::string text = "yanqing: ";
    return text.append(why.in(l));
}

std::string refusal(Language l, const Words& why) {
    return complaint(l, why).append(Words{"(帮助:yanqing --help)", " (try yanqing --help)"}.in(l));
}

CommandLine parse_options(int argc, const char* const* argv, Language l) {
    CommandLine cl;
    // Returns a copy of the result so far: settings from earlier arguments stay in it beside the
    // error.
    auto refuse = [&](const Words& why) {
        cl.error = refusal(l, why);
        return cl;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const Row* found = nullptr;
        std::optional<std::string_view> value;
        for (const Row& row : rows) {
            // A short name has to be the whole argument: "-C=DIR" and "-CDIR" match no row.
            if (arg == row.name || (!row.short_name.empty() && arg == row.short_name)) {
                found = &row;
            } else if (arg.starts_with(row.name) && arg.size() > row.name.size() &&
                       arg[row.name.size()] == '=') {
                // The "=" must follow the name directly, so "--directory=x" isn't taken for --dir.
                // Only that first "=" splits: "--dir=a=b" gives "a=b".
                found = &row;
                value = arg.substr(row.name.size() + 1);
            }
            if (found) break;
        }
        // An argument without a dash is most likely a save code, hence a message of its own that
        // points to the login.
        if (!found && !arg.starts_with("-"))
            return refuse({in_quotes(arg) + " 不是选项;读档码请在登录画面输入",
                           in_quotes(arg) + " is not an option; type the save code at the login"});
        if (!found)
            return refuse(
                {"没有 " + in_quotes(arg) + " 这个选项", "unknown option " + in_quotes(arg)});
        std::string name(found->name);
        if (found->value.empty() && value)
            return refuse({name + " 不带值", name + " takes no value"});
        // A value may also come as the next argument: --dir DIR, -C DIR.
        if (!found->value.empty() && !value && i + 1 < argc) value = argv[++i];
        // Catches an option at the end of the line, "--dir=" and an empty next argument alike. The
        // message cuts at "=", so it names the option as typed: "--dir" or "-C".
        if (!found->value.empty() && (!value || value->empty()))
            return refuse({std::string(arg.substr(0, arg.find('='))) + " 需要一个值",
                           std::string(arg.substr(0, arg.find('='))) + " needs a value"});
        // Setters overwrite, so the last of a repeated option wins. Reading *value in the refusal
        // relies on two rules: switches never return false, and an option that takes a value has
        // one by now.
        if (!found->set(cl.options, value.value_or("")))
            return refuse(
                {name + " 的值只能是 " + values_taken(*found, l) + ",不能是 " + in_quotes(*value),
                 name + " takes " + values_taken(*found, l) + ", not " + in_quotes(*value)});
    }
    return cl;
}

std::string usage(Language l, const FolderShown& folder) {
    std::string text(how_to_begin.in(l));
    text.append(synopsis(Words{"用法: yanqing", "Usage: yanqing"}.in(l))).append("\n");
    text.append(Words{"选项:\n", "Options:\n"}.in(l)).append(option_lines(l)).append("\n");
    text.append(keys.in(l));
    return text.append(folder_lines(l, folder));
}

} // namespace yq
