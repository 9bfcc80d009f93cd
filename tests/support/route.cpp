/*
 * Turns a route's text into a flat list of steps, one for each key wait or typed line. The loop
 * cuts the text at blanks and takes each word by its first character; the helpers read a suffix
 * and cut it off the view they are given, so what stays is the keys alone.
 */
#include "support/route.hpp"

namespace yq::test {
namespace {

constexpr std::int64_t default_hold_ms = 100;
const std::string space = " ";

// "KEYS@MS": the hold time, or the default.
std::int64_t held_for(std::string_view& keys) {
    auto at = keys.find('@');
    if (at == std::string_view::npos) return default_hold_ms;
    std::int64_t ms = std::stoll(std::string(keys.substr(at + 1)));
    keys = keys.substr(0, at);
    return ms;
}

// "KEYS*N": how many waits, 1 unless said.
int times_of(std::string_view& keys) {
    auto star = keys.find('*');
    if (star == std::string_view::npos) return 1;
    int n = std::stoi(std::string(keys.substr(star + 1)));
    keys = keys.substr(0, star);
    return n;
}

} // namespace

std::vector<RouteStep> route_steps(std::string_view words) {
    std::vector<RouteStep> steps;
    std::size_t at = 0;
    while (at < words.size()) {
        std::size_t end = words.find_first_of(" \n\t", at);
        if (end == std::string_view::npos) end = words.size();
        std::string_view w = words.substr(at, end - at);
        at = end + 1;
        if (w.empty()) continue;
        if (w.front() == '#') { // a comment to the end of its line
            // Searches from the blank that ended the word, which may itself be the newline;
            // starting past it would swallow the next line.
            at = words.find('\n', end);
            if (at == std::string_view::npos) at = words.size();
            continue;
        }
        if (w.front() == '>') {
            steps.push_back({"", 0, std::string(w.substr(1))});
            continue;
        }
        if (w.front() == '=') {
            std::string_view letters = w.substr(1);
            // Cuts the hold off first, or its digits would become keys: "SSD@300" gives three
            // steps of 300 ms.
            std::int64_t hold = held_for(letters);
            for (char ch : letters)
                steps.push_back({ch == '.' ? space : std::string(1, ch), hold, {}});
            continue;
        }
        // The count comes off before the hold, so "D@300*5" becomes "D@300", then "D": five waits
        // of 300 ms.
        int times = times_of(w);
        std::int64_t hold = held_for(w);
        RouteStep s{w == "-" ? space : std::string(w), hold, {}};
        for (int i = 0; i < times; ++i)
            steps.push_back(s);
    }
    return steps;
}

} // namespace yq::test
