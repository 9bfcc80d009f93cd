// A play file comes from anywhere (shared by a player, edited by hand).
// Whatever it holds, reading it either refuses it naming a line that is in
// the file, or gives a play that, written out again, reads back the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "plays/play_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    yq::Play play;
    try {
        play = yq::parse_play(text);
    } catch (const yq::PlayError& e) {
        auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        FUZZ_CHECK(e.line >= 0 && e.line <= lines);
        FUZZ_CHECK(std::string_view(e.what()).size() < 300);
        return 0;
    }
    std::string again = yq::format_header(play);
    for (const auto& e : play.events)
        again += yq::format_event(e, play.keys);
    yq::Play back = yq::parse_play(again);
    FUZZ_CHECK(back.events == play.events);
    FUZZ_CHECK(back.login == play.login && back.login_ms == play.login_ms);
    FUZZ_CHECK(back.keys == play.keys && back.settings == play.settings);
    FUZZ_CHECK(back.game == play.game);
    return 0;
}
