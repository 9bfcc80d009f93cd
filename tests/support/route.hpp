// The one key-script language of the tests: the words of a kept route,
// one key wait each, read the same way by the kept routes' keyboard
// (keyed_console.hpp) and by the level tests' scripted console
// (level_support.hpp):
//   D        D held
//   DA       D and A held together
//   ^E       Ctrl+E (Ctrl held with E)
//   -        a tap of Space: a key no screen polls, so nothing is held
//   0@1500   0 held for 1500 ms (where the console keeps time)
//   D*5      five waits with D
//   >x0an    the line "x0an" typed (at a prompt, not a key wait)
//   =SSD.    one key wait per letter, '.' a tap: "S S D -"
//   =SSD@300 the same, each key held 300 ms
//   # ...    a comment to the end of the line
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yq::test {

struct RouteStep {
    std::string keys; // the keys held together, " " for a tap of Space
    std::int64_t hold_ms = 100;
    std::optional<std::string> line; // a typed line instead (without its line end)
    bool tap() const { return keys == " "; }
};

// The steps of a route's words, in order.
std::vector<RouteStep> route_steps(std::string_view words);

} // namespace yq::test
