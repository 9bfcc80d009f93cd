#include "input/input_parser.hpp"

#include "console/keys.hpp"
#include "input/key_codes.hpp"

namespace yq {
namespace {

constexpr char esc = 0x1B;

// A field of a CSI sequence: numbers separated by ':'; -1 where empty.
using Field = std::vector<int>;

std::vector<Field> split_params(std::string_view params) {
    std::vector<Field> fields(1);
    int value = -1;
    for (char ch : params) {
        if (ch >= '0' && ch <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (ch - '0');
            if (value > 0x10FFFF) value = 0x10FFFF; // no code is larger
        } else if (ch == ':' || ch == ';') {
            fields.back().push_back(value);
            value = -1;
            if (ch == ';') fields.emplace_back();
        }
    }
    fields.back().push_back(value);
    return fields;
}

int part(const std::vector<Field>& fields, std::size_t field, std::size_t index, int fallback) {
    if (field >= fields.size() || index >= fields[field].size()) return fallback;
    int v = fields[field][index];
    return v < 0 ? fallback : v;
}

InputEvent key_event(int code, const std::vector<Field>& fields, bool reported) {
    InputEvent e;
    e.code = code;
    e.vk = vk_of_terminal(code);
    int m = part(fields, 1, 0, 1);
    // Caps Lock and Num Lock are states, not keys held with this one.
    e.mods = (m >= 1 ? m - 1 : 0) & ~(64 | 128);
    int type = part(fields, 1, 1, 1);
    e.type = type == 2   ? InputEvent::Type::repeat
             : type == 3 ? InputEvent::Type::release
                         : InputEvent::Type::press;
    e.reported = reported;
    return e;
}

} // namespace

void InputParser::byte_event(unsigned char b, std::vector<InputEvent>& out) {
    InputEvent e;
    e.code = b;
    switch (b) {
    case 0x08:
    case 0x7F:
        e.vk = vk::back;
        break;
    case 0x09:
        e.vk = vk::tab;
        break;
    case 0x0A:
    case 0x0D:
        e.code = 13;
        e.vk = vk::enter;
        break;
    case 0x1B:
        e.vk = vk::escape;
        break;
    case 0x20:
        e.vk = vk::space;
        break;
    default:
        if (b >= 'A' && b <= 'Z') e.code = b - 'A' + 'a';
        if (b >= 0x01 && b <= 0x1A) {
            // Ctrl+A to Ctrl+Z arrive as the bytes 1 to 26.
            e.code = 'a' + b - 1;
            e.mods = 4;
            e.ctrl_byte = true;
        }
        e.vk = vk_of_terminal(e.code);
        if (b >= 0x80) e.vk = vk::other; // typed text, not a key
        break;
    }
    out.push_back(e);
}

void InputParser::sequence(std::vector<InputEvent>& out) {
    // pending_ is ESC [ params intermediates final.
    std::string_view body(pending_);
    body.remove_prefix(2);
    char final_byte = body.back();
    std::string_view params = body.substr(0, body.size() - 1);
    for (char ch : params)
        if (ch >= 0x20 && ch <= 0x2F) return; // a reply such as CSI ? 2026 ; 2 $ y
    char prefix = !params.empty() && params[0] >= '<' && params[0] <= '?' ? params[0] : 0;
    if (prefix == '<' && (final_byte == 'M' || final_byte == 'm')) {
        // A mouse report (SGR form): only the wheel means anything here.
        // Shift, Alt and Ctrl add 4, 8 and 16 to the button.
        int button = part(split_params(params.substr(1)), 0, 0, 0) & ~(4 | 8 | 16);
        if (final_byte == 'M' && (button == 64 || button == 65)) {
            InputEvent e;
            e.kind = InputEvent::Kind::wheel;
            e.flags = button == 64 ? -1 : 1;
            out.push_back(e);
        }
        return;
    }
    if (prefix != 0) {
        if (prefix != '?') return;
        auto fields = split_params(params.substr(1));
        InputEvent e;
        if (final_byte == 'u') {
            e.kind = InputEvent::Kind::flags_reply;
            e.flags = part(fields, 0, 0, 0);
            out.push_back(e);
        } else if (final_byte == 'c') {
            e.kind = InputEvent::Kind::attributes_reply;
            out.push_back(e);
        }
        return;
    }
    auto fields = split_params(params);
    int first = part(fields, 0, 0, -1);
    switch (final_byte) {
    case 'u':
        if (first >= 0) out.push_back(key_event(first, fields, true));
        return;
    case 'I':
    case 'O':
        if (params.empty()) {
            InputEvent e;
            e.kind = final_byte == 'I' ? InputEvent::Kind::focus_in : InputEvent::Kind::focus_out;
            out.push_back(e);
            return;
        }
        break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'H':
    case 'P':
    case 'Q':
    case 'S':
        if (first == -1 || first == 1) {
            out.push_back(key_event(functional_code(final_byte), fields, true));
            return;
        }
        break;
    case 'R':
        // F3 as CSI 1;m R; anything else is a cursor report nobody asked for.
        if (first == -1 || first == 1) out.push_back(key_event(functional_code('R'), fields, true));
        return;
    case '~':
        if (first >= 0) out.push_back(key_event(functional_code('~', first), fields, true));
        return;
    default:
        break;
    }
    // Some key this game does not know: it still ends a key wait.
    InputEvent e;
    e.code = functional_code(final_byte);
    e.vk = vk::other;
    out.push_back(e);
}

void InputParser::feed(std::string_view bytes, std::vector<InputEvent>& out) {
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (pending_.empty()) {
            if (ch == esc)
                pending_.assign(1, esc);
            else
                byte_event(b, out);
            continue;
        }
        if (pending_.size() == 1) {
            if (ch == '[' || ch == 'O') {
                pending_ += ch;
            } else if (ch == esc) {
                byte_event(0x1B, out); // Escape, then maybe a sequence
            } else {
                // Alt+key: the Escape, then the key itself.
                pending_.clear();
                byte_event(0x1B, out);
                byte_event(b, out);
            }
            continue;
        }
        if (pending_[1] == 'O') {
            // SS3: F1 to F4 and the arrows in application mode.
            pending_.clear();
            InputEvent e;
            e.code = functional_code(ch);
            e.vk = vk::other;
            out.push_back(e);
            continue;
        }
        if (b >= 0x40 && b <= 0x7E) {
            if (!skipping_) {
                pending_ += ch;
                sequence(out);
            }
            pending_.clear();
            skipping_ = false;
        } else if (b >= 0x20 && b <= 0x3F) {
            if (!skipping_) pending_ += ch;
            // Too long to be real: the rest of it is skipped, up to its end.
            if (pending_.size() > longest_sequence) {
                pending_.resize(2);
                skipping_ = true;
            }
        } else {
            // Not part of a sequence: the broken one is dropped, the byte
            // counts on its own.
            pending_.clear();
            skipping_ = false;
            if (ch == esc)
                pending_.assign(1, esc);
            else
                byte_event(b, out);
        }
    }
}

void InputParser::flush(std::vector<InputEvent>& out) {
    if (pending_.size() == 1) byte_event(0x1B, out);
    pending_.clear();
    skipping_ = false;
}

} // namespace yq
