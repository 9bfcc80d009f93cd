// The frames of an asciicast, as a terminal shows them: each output event
// of the cast is fed to libvterm, and the screen after it is written as a
// .cells file (the form scripts/screenshots.py draws), so that
// scripts/cast-render can draw the cast as an animated picture.
//
// Usage: yanqing_cast_frames CAST OUT_FOLDER
// Writes OUT_FOLDER/NNNNN.cells, one per event that changed the screen,
// and OUT_FOLDER/frames: "NNNNN SECONDS" a line, when each frame begins.
// Only what this game writes is read: one event a line, [time, "o", text].
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vterm.h>

#include "cells.hpp"

namespace fs = std::filesystem;

namespace {

// A JSON string starting at `at` (its opening quote); moves past it.
std::optional<std::string> json_string(std::string_view s, std::size_t& at) {
    if (at >= s.size() || s[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < s.size(); ++at) {
        char ch = s[at];
        if (ch == '"') {
            ++at;
            return out;
        }
        if (ch != '\\') {
            out += ch;
            continue;
        }
        if (++at >= s.size()) return std::nullopt;
        switch (s[at]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            if (at + 4 >= s.size()) return std::nullopt;
            yq::pty::append_utf8(out, static_cast<std::uint32_t>(std::stoul(
                                          std::string(s.substr(at + 1, 4)), nullptr, 16)));
            at += 4;
            break;
        }
        default:
            out += s[at];
        }
    }
    return std::nullopt;
}

int header_number(const std::string& header, const char* name, int fallback) {
    auto at = header.find(std::string("\"") + name + "\":");
    if (at == std::string::npos) return fallback;
    return std::stoi(header.substr(at + std::char_traits<char>::length(name) + 3));
}

void on_reply(const char*, std::size_t, void*) {}

std::string screen_cells(VTermScreen* screen, int rows, int cols) {
    std::ostringstream out;
    out << "screen " << rows << ' ' << cols << "\ncursor hidden\n";
    yq::pty::write_screen_cells(out, screen, rows, cols);
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: yanqing_cast_frames CAST OUT_FOLDER\n";
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string header;
    if (!std::getline(in, header) || header.find("\"version\": 2") == std::string::npos) {
        std::cerr << argv[1] << ": not an asciicast v2 file\n";
        return 65;
    }
    int rows = header_number(header, "height", 25);
    int cols = header_number(header, "width", 80);
    fs::path out = argv[2];
    fs::create_directories(out);

    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, on_reply, nullptr);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);

    std::ofstream frames(out / "frames");
    std::string line, last;
    int n = 0, number = 0;
    while (std::getline(in, line)) {
        ++number;
        // [time, "o", "text"]
        std::size_t at = 1;
        double t = std::stod(line.substr(at));
        at = line.find(", \"o\", ");
        if (line.empty() || line[0] != '[' || at == std::string::npos) {
            std::cerr << argv[1] << ":" << number + 1 << ": not an output event\n";
            return 65;
        }
        at += 7;
        auto text = json_string(line, at);
        if (!text) {
            std::cerr << argv[1] << ":" << number + 1 << ": bad text\n";
            return 65;
        }
        vterm_input_write(vt, text->data(), text->size());
        std::string cells = screen_cells(screen, rows, cols);
        if (cells == last) continue;
        last = cells;
        char name[32];
        std::snprintf(name, sizeof name, "%05d", n++);
        std::ofstream(out / (std::string(name) + ".cells"), std::ios::binary) << cells;
        frames << name << ' ' << t << '\n';
    }
    vterm_free(vt);
    return 0;
}
