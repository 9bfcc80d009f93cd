// Terminals whose own colours are black on white, as xterm's are: xterm
// itself (bce, an alternate screen), and GNU screen inside it as screen
// starts by default (bce off, altscreen off), known by STY or by its TERM.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace yq::pty {

struct WhiteTerminal {
    const char* name;
    bool background_erase;
    bool alternate_screen;
    std::vector<std::string> environment;
};

inline const WhiteTerminal xterm_white{"XtermWhite", true, true, {}};
inline const WhiteTerminal screen_in_xterm{"GnuScreen", false, false, {"STY=4242.pts-0.host"}};
inline const WhiteTerminal screen_by_term{
    "GnuScreenTerm", false, false, {"TERM=screen.xterm-256color"}};

inline void PrintTo(const WhiteTerminal& t, std::ostream* os) {
    *os << t.name;
}

// A legacy terminal (xterm's keys) with these colours and ways.
inline Options white_terminal(const WhiteTerminal& t) {
    Options o;
    o.terminal = Terminal::legacy;
    o.white_background = true;
    o.background_erase = t.background_erase;
    o.alternate_screen = t.alternate_screen;
    o.environment = t.environment;
    return o;
}

} // namespace yq::pty
