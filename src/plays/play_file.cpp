/*
 * Reads and writes a play as lines of space-separated words. Parsing cuts the text into lines and
 * words, checks the format line, then hands each line to the parser's header or event half,
 * depending on whether it begins with a digit; a rejected line throws PlayError with its number.
 * Writing goes the other way through the same key names and text escapes, so what is written reads
 * back to equal events. Header lines must all come before events, because an event's defaults
 * depend on the header's keyboard mode.
 */
#include "plays/play_file.hpp"

#include <algorithm>
#include <charconv>

#include "console/keys.hpp"

namespace yq {
namespace {

struct Named {
    int vk;
    const char* name;
};
// Both directions of the key naming search this one table, so an entry added here is written and
// read alike. A name must hold no space, or the file's word splitting would break it in two.
constexpr Named named_keys[] = {
    {vk::control, "Ctrl"},  {vk::enter, "Enter"}, {vk::tab, "Tab"},     {vk::back, "Backspace"},
    {vk::escape, "Escape"}, {vk::space, "Space"}, {vk::other, "Other"},
};

// Splits on spaces only; runs of them count as one and blanks at either end give nothing, so " 5
// go " yields "5" and "go". No word is ever empty, which lets callers look at a word's first
// character unchecked. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// A whole non-negative number of at most 12 digits (three years in ms).
std::optional<std::int64_t> number(std::string_view word) {
    // The cap on length keeps later sums in range: the largest value, 999999999999 ms, times 1000
    // for microseconds still fits 64 bits.
    if (word.empty() || word.size() > 12) return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    // from_chars stops quietly at the first character that is no digit, so the end must be
    // compared too, or "12a" would pass as 12. It also takes a minus sign, hence the test for
    // negatives.
    if (ec != std::errc() || end != word.data() + word.size() || v < 0) return std::nullopt;
    return v;
}

// Makes a word from the file fit for an error message: bytes outside printable ASCII become '?',
// and only the first 40 are shown, with dots after them when more were cut.
std::string quoted(std::string_view word) {
    std::string s = "'";
    for (char ch : word.substr(0, 40))
        s += (ch >= 0x20 && ch < 0x7f) ? ch : '?';
    return s + (word.size() > 40 ? "...'" : "'");
}

const char* keys_word(Play::Keys keys) {
    switch (keys) {
    case Play::Keys::exact:
        return "exact";
    case Play::Keys::approximate:
        return "approximate";
    case Play::Keys::piped:
        return "piped";
    }
    return "exact";
}

// What parsing carries from line to line. line_no must be raised before a line is handled, since
// fail reports it, and last_ms is the earliest time the next event may have.
struct Parser {
    Play play;
    int line_no = 0;
    bool have_game = false;
    bool have_keys = false;
    bool ended = false;
    std::int64_t last_ms = 0;

    [[noreturn]] void fail(const std::string& message) const { throw PlayError(line_no, message); }

    // Takes one header line. Fields may come in any order, and a field given twice keeps its last
    // value. Those not given keep the defaults of Play, save "game" and "keyboard", which must
    // appear.
    void header(const std::vector<std::string_view>& w) {
        auto one = [&](const char* what) {
            if (w.size() != 2) fail(std::string("'") + what + "' takes one value");
            return w[1];
        };
        if (w[0] == "game") {
            auto v = one("game");
            // The version must start with a digit and may go on with digits, dots, lower-case
            // letters and hyphens, 40 characters at most: "0.4.0-rc1" passes, "v0.4" does not.
            bool version = v.size() <= 40 && std::all_of(v.begin(), v.end(), [](char ch) {
                               return (ch >= '0' && ch <= '9') || ch == '.' ||
                                      (ch >= 'a' && ch <= 'z') || ch == '-';
                           });
            if (!version || (v[0] < '0' || v[0] > '9'))
                fail("bad game version " + quoted(v) + " (like " YANQING_VERSION ")");
            play.game = std::string(v);
            have_game = true;
        } else if (w[0] == "keyboard") {
            auto v = one("keyboard");
            if (v == "exact")
                play.keys = Play::Keys::exact;
            else if (v == "approximate")
                play.keys = Play::Keys::approximate;
            else if (v == "piped")
                play.keys = Play::Keys::piped;
            else
                fail("unknown keyboard mode " + quoted(v) + " (exact, approximate or piped)");
            have_keys = true;
        } else if (w[0] == "difficulty") {
            auto v = one("difficulty");
            if (v != "1" && v != "2") fail("difficulty must be 1 or 2, not " + quoted(v));
            play.settings.difficulty = v[0] - '0';
        } else if (w[0] == "story" || w[0] == "names") {
            auto v = one(w[0] == "story" ? "story" : "names");
            bool story = w[0] == "story";
            if (v != (story ? "on" : "shown") && v != (story ? "off" : "hidden"))
                fail(std::string(story ? "story must be on or off"
                                       : "names must be shown or hidden") +
                     ", not " + quoted(v));
            (story ? play.settings.stories : play.settings.all_names) = v == "on" || v == "shown";
        } else if (w[0] == "continue") {
            // An empty code, written \e, is refused here, though a login line may be empty: a
            // player can press Enter on nothing, but continuing needs a code.
            auto text = unescape_text(one("continue"));
            if (!text || text->empty()) fail("bad save code " + quoted(w[1]));
            play.continued = *text;
        } else if (w[0] == "login") {
            if (w.size() != 3) fail("'login' takes a time and the typed text");
            auto ms = number(w[1]);
            if (!ms) fail("bad time " + quoted(w[1]) + " (whole milliseconds)");
            auto text = unescape_text(w[2]);
            if (!text) fail("bad typed text " + quoted(w[2]));
            play.login = *text;
            // The login's time also becomes the floor for events: after "login 3000 ..." an event
            // at 3000 is accepted and one at 2999 is refused.
            play.login_ms = last_ms = *ms;
        } else {
            fail("unknown header field " + quoted(w[0]));
        }
    }

    // Takes one event line: a time, the event's word, then what that event needs. The checks run
    // before anything is stored, so a line that fails leaves no partial event in the play.
    void event(const std::vector<std::string_view>& w) {
        if (!have_game || !have_keys)
            fail(std::string("the header has no '") + (have_game ? "keyboard" : "game") +
                 "' line before the first event");
        if (ended) fail("an event after the end of the play");
        auto ms = number(w[0]);
        if (!ms) fail("bad time " + quoted(w[0]) + " (whole milliseconds from the start)");
        // Equal times are allowed, as several events can fall in one millisecond; their order in
        // the file then decides.
        if (*ms < last_ms)
            fail("time goes back: " + std::to_string(*ms) + " after " + std::to_string(last_ms));
        last_ms = *ms;
        if (w.size() < 2) fail("a time without an event");
        PlayEvent e;
        e.ms = *ms;
        e.line_number = line_no;
        auto what = w[1];
        auto bare = [&](PlayEvent::Kind kind) {
            if (w.size() != 2) fail(quoted(what) + " takes nothing after it");
            e.kind = kind;
        };
        if (what == "press" || what == "repeat" || what == "release") {
            if (w.size() < 3) fail(quoted(what) + " needs a key");
            int vk = key_of_name(w[2]);
            if (vk < 0) fail("unknown key " + quoted(w[2]));
            e.kind = PlayEvent::Kind::key;
            e.key.vk = vk;
            e.key.type = what == "press"    ? InputEvent::Type::press
                         : what == "repeat" ? InputEvent::Type::repeat
                                            : InputEvent::Type::release;
            // The header's mode sets the default, and a flag on the line overrides it. Under
            // "keyboard approximate", "1200 press A" is approximate and "1200 press A exact" is
            // exact. The keyboard line must therefore be known by now.
            e.key.exact = play.keys == Play::Keys::exact;
            for (std::size_t i = 3; i < w.size(); ++i) {
                if (w[i] == "ctrl")
                    e.key.ctrl = true;
                else if (w[i] == "exact")
                    e.key.exact = true;
                else if (w[i] == "approximate")
                    e.key.exact = false;
                else
                    fail("unknown key flag " + quoted(w[i]) + " (ctrl, exact or approximate)");
            }
        } else if (what == "forget") {
            bare(PlayEvent::Kind::forget);
        } else if (what == "go") {
            bare(PlayEvent::Kind::go);
        } else if (what == "discard") {
            bare(PlayEvent::Kind::discard);
        } else if (what == "eof") {
            // The input's end is a line event whose text stays unset. That keeps it apart from
            // "line \e", an empty line the player did type.
            bare(PlayEvent::Kind::line);
        } else if (what == "line") {
            if (w.size() != 3) fail("'line' takes the typed text as one word");
            e.kind = PlayEvent::Kind::line;
            e.text = unescape_text(w[2]);
            if (!e.text) fail("bad typed text " + quoted(w[2]));
        } else if (what == "end") {
            if (w.size() != 3) fail("'end' takes the exit status");
            auto status = number(w[2]);
            // number has already refused negatives, so the status is 0 to 255 and the cast to int
            // loses nothing.
            if (!status || *status > 255) fail("bad exit status " + quoted(w[2]));
            e.kind = PlayEvent::Kind::end;
            e.status = static_cast<int>(*status);
            // From here on another event is an error, while blank lines and # lines may still
            // follow. A play with no end event is accepted as well.
            ended = true;
        } else {
            fail("unknown event " + quoted(what));
        }
        play.events.push_back(std::move(e));
    }
};

} // namespace

// Letters and digits name themselves, then the table is searched, and any other code becomes vk
// and its decimal number, such as vk112.
std::string key_name(int vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, char(vk));
    for (const auto& k : named_keys)
        if (k.vk == vk) return k.name;
    return "vk" + std::to_string(vk);
}

int key_of_name(std::string_view name) {
    if (name.size() == 1 &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return name[0];
    for (const auto& k : named_keys)
        if (name == k.name) return k.vk;
    if (name.starts_with("vk")) {
        auto n = number(name.substr(2));
        // Only the spelling key_name would write is accepted, so each key has one name in the
        // file: "vk65" is refused because 65 is written "A", and "vk007" because 7 is written
        // "vk7".
        if (n && *n >= 1 && *n <= 254 && key_name(static_cast<int>(*n)) == name)
            return static_cast<int>(*n);
    }
    return -1;
}

// Works byte by byte, so text in any encoding survives: "a b" and a line end become a\x20b\n in
// one word. The backslash is doubled so that it can't be taken for the start of an escape.
std::string escape_text(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b == '\n') {
            s += "\\n";
        } else if (b == '\\') {
            s += "\\\\";
        } else if (b > 0x20 && b < 0x7f) {
            s += ch;
        } else {
            s += "\\x";
            s += hex[b >> 4];
            s += hex[b & 15];
        }
    }
    // An empty line still makes a word.
    return s.empty() ? "\\e" : s;
}

// Undoes escape_text and gives nothing for a malformed word. The mark \e counts only as the whole
// word; inside a longer one it is an unknown escape. Hex digits may be upper case too, though the
// writer uses lower.
std::optional<std::string> unescape_text(std::string_view word) {
    if (word == "\\e") return std::string();
    auto hexval = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string s;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char ch = word[i];
        auto b = static_cast<unsigned char>(ch);
        // A raw blank, control or non-ASCII byte can't come from escape_text, so it marks the word
        // as bad.
        if (b <= 0x20 || b >= 0x7f) return std::nullopt;
        if (ch != '\\') {
            s += ch;
            continue;
        }
        if (++i >= word.size()) return std::nullopt;
        if (word[i] == 'n') {
            s += '\n';
        } else if (word[i] == '\\') {
            // The index stands on the letter after the backslash here. For \x both digits must lie
            // inside the word, so "\x4" fails, while "\x41" gives 'A' and skips the two digits.
            s += '\\';
        } else if (word[i] == 'x' && i + 2 < word.size() && hexval(word[i + 1]) >= 0 &&
                   hexval(word[i + 2]) >= 0) {
            s += static_cast<char>(hexval(word[i + 1]) * 16 + hexval(word[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return s;
}

Keyboard played_keyboard(Play::Keys keys) {
    Keyboard k(keys == Play::Keys::piped);
    // Set for approximate plays as well, since each report brings its own exact flag.
    k.set_exact(true);
    return k;
}

// Event times are milliseconds and the model's are microseconds, hence the factor of 1000. Kinds
// other than key and forget leave the model untouched, so the caller has to act on those.
void take_in(Keyboard& keyboard, const PlayEvent& event) {
    if (event.kind == PlayEvent::Kind::forget)
        keyboard.forget();
    else if (event.kind == PlayEvent::Kind::key)
        keyboard.report(event.key, event.ms * 1000);
}

// Compares what stands before the first dot. With no dot, find gives npos and the whole string is
// compared, so "1" matches "1.2".
bool same_major(std::string_view a, std::string_view b) {
    return a.substr(0, a.find('.')) == b.substr(0, b.find('.'));
}

// Reads line by line, counting from 1. The format line must be the very first, before even a blank
// or # line; the demands on the whole play are checked after the last line.
Play parse_play(std::string_view text) {
    Parser p;
    bool magic = false;
    std::size_t at = 0;
    while (at < text.size()) {
        ++p.line_no;
        std::size_t end = text.find('\n', at);
        // Every line is written with its line end, so a last line without one was cut short.
        // Without this test "12 end 10" cut to "12 end 1" would read as a valid event.
        if (end == std::string_view::npos)
            p.fail("the file is cut off: its last line has no line end");
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Files with CR LF line ends are read too; left in place, the CR would stick to the last
        // word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto w = words_of(line);
        if (!magic) {
            if (w.size() != 2 || w[0] != "yanqing-play")
                p.fail("not a play file: it must begin with 'yanqing-play 1'");
            auto v = number(w[1]);
            if (!v || *v != play_format)
                p.fail("unknown play format version " + quoted(w[1]) + " (this game reads " +
                       std::to_string(play_format) + ")");
            magic = true;
            continue;
        }
        if (w.empty() || w[0].starts_with("#")) continue;
        if (w[0][0] >= '0' && w[0][0] <= '9')
            p.event(w);
        else if (!p.play.events.empty())
            p.fail("header field " + quoted(w[0]) + " after the first event");
        else
            p.header(w);
    }
    if (!magic) throw PlayError(0, "the file is empty: not a play file");
    if (!p.have_game || !p.have_keys)
        throw PlayError(p.line_no, std::string("the file is cut off: the header has no '") +
                                       (p.have_game ? "keyboard" : "game") + "' line");
    if (!same_major(p.play.game, YANQING_VERSION))
        throw PlayError(0, "the play was recorded by yanqing " + p.play.game + "; this is " +
                               YANQING_VERSION + ", another major version");
    // The play is a member of the parser, not a local variable, so without the move it would be
    // copied with all its events.
    return std::move(p.play);
}

// Optional fields are written only when set, so parsing leaves them unset again. The login comes
// last, just before the events that may not precede its time.
std::string format_header(const Play& play) {
    std::string s = "yanqing-play " + std::to_string(play.format) + "\n";
    s += "game " + play.game + "\n";
    s += std::string("keyboard ") + keys_word(play.keys) + "\n";
    s += "difficulty " + std::to_string(play.settings.difficulty) + "\n";
    s += std::string("story ") + (play.settings.stories ? "on" : "off") + "\n";
    s += std::string("names ") + (play.settings.all_names ? "shown" : "hidden") + "\n";
    if (play.continued) s += "continue " + escape_text(*play.continued) + "\n";
    if (play.login)
        s += "login " + std::to_string(play.login_ms) + " " + escape_text(*play.login) + "\n";
    return s;
}

std::string format_event(const PlayEvent& e, Play::Keys keys) {
    std::string s = std::to_string(e.ms) + " ";
    switch (e.kind) {
    case PlayEvent::Kind::key: {
        s += e.key.type == InputEvent::Type::press    ? "press "
             : e.key.type == InputEvent::Type::repeat ? "repeat "
                                                      : "release ";
        s += key_name(e.key.vk);
        if (e.key.ctrl) s += " ctrl";
        // The flag is written only where the key differs from the header's default, the same
        // default the parser applies. The mode passed must therefore be the one in the written
        // header, or the flags would read back reversed.
        if (e.key.exact != (keys == Play::Keys::exact))
            s += e.key.exact ? " exact" : " approximate";
        break;
    }
    case PlayEvent::Kind::forget:
        s += "forget";
        break;
    case PlayEvent::Kind::go:
        s += "go";
        break;
    case PlayEvent::Kind::discard:
        s += "discard";
        break;
    case PlayEvent::Kind::line:
        // Unset text is written as eof and empty text as "line \e", matching what the parser tells
        // apart.
        s += e.text ? "line " + escape_text(*e.text) : std::string("eof");
        break;
    case PlayEvent::Kind::end:
        s += "end " + std::to_string(e.status);
        break;
    }
    return s + "\n";
}

} // namespace yq
