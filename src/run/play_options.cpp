#include "run/play_options.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "run/options.hpp"

namespace yq {

std::optional<double> parse_speed(std::string_view v) {
    // Plain decimal numbers only: no sign, blank, hexadecimal or word that
    // strtod would take as well. (The browser build's C++ library has no
    // std::from_chars for double.)
    if (v.empty() || v.find_first_not_of("0123456789.eE+-") != std::string_view::npos ||
        !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.'))
        return std::nullopt;
    std::string text(v);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
    // 0 waits not at all; other speeds stay where the replay's pacing keeps
    // every wait of a play (up to three years of them) on the clock.
    if (d != 0 && (d < slowest_speed || d > fastest_speed)) return std::nullopt;
    return d;
}

std::string check_play_options(const PlayOptions& o, Language l) {
    if (o.record && o.replay)
        return refusal(
            l, {"--record 和 --replay 不能同时使用", "--record and --replay do not go together"});
    if (o.speed && !o.replay)
        return refusal(l, {"--speed 只能与 --replay 一起使用", "--speed goes only with --replay"});
    if (o.cast && !o.record && !o.replay)
        return refusal(l, {"--cast 只能与 --record 或 --replay 一起使用",
                           "--cast goes only with --record or --replay"});
    return {};
}

} // namespace yq
