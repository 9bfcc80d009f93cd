// A game in progress is these four globals and nothing more.
#pragma once

namespace yq {

// The coin count the save code carries: 0 to 250 in steps of 10.
extern int coin;
// ac[0]: achievement 1 "数学天才!" unlocked. ac[1]: unused.
extern int ac[2];
// cs[0]: reserved save flag, always 0. cs[1]: chapter-1 progress, the
// number of levels passed (0 to 5). cs[2]: unused.
extern int cs[3];
// c[1]: difficulty, 1 simple, 2 normal. c[2]: 1 hides the levels' story
// texts. c[3]: 1 names locked levels in the level list. c[0]: unused.
extern int c[4];

// The values every run starts from (tests start each case from them).
void reset_state();

} // namespace yq
