#include "console/words.hpp"

namespace yq {

std::string named(std::string_view name) {
    return printable(name, LineEnds::escaped);
}

std::string in_quotes(std::string_view name) {
    // Built piece by piece: g++ 12 at -O3 takes "'" + s + "'" for an
    // overlapping copy (-Wrestrict).
    std::string q;
    q.reserve(name.size() + 2);
    q += '\'';
    q += named(name);
    q += '\'';
    return q;
}

} // namespace yq
