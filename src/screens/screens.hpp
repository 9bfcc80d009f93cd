// The screens around the levels. Each takes the console handle, runs its own
// loop and returns when the player leaves it.
#pragma once

#include <cstddef>
#include <string>

#include "console/console.hpp"

namespace yq {

// The home screen: one turn of drawing, a key wait and the five key tests.
void home(Handle h);
// The whole run after start-up: login, then the home screen for ever.
void run(Handle h);

void ch_case1(Handle h); // chapter 1's level list and the launch screens
void ctrl(Handle h);     // the control panel
void atimet(Handle h);   // the achievements list
void notice(Handle h);   // the notice board
std::string notice_in(); // the notice file as one text
// How much of the notice file the board reads.
inline constexpr std::size_t notice_limit = 16 * 1024;
// The notice read when the game folder has none of its own (the installed
// game's); an empty path leaves the board empty then.
void set_second_notice(std::string path);

} // namespace yq
