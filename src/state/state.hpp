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

// What the globals hold, by name.

// c[1], the difficulty the control panel chooses.
inline constexpr int simple_mode = 1; // "简单模式"
inline constexpr int normal_mode = 2; // "普通模式"
// c[2], the levels' story texts.
inline constexpr int stories_shown = 0;
inline constexpr int stories_hidden = 1;
// c[3], the names of levels still locked in the level list.
inline constexpr int names_hidden = 0;
inline constexpr int names_shown = 1;

// cs[1], the chapter-1 progress: the number of levels passed.
inline constexpr int no_level_passed = 0;
inline constexpr int chapter1_passed = 5; // all five levels: the chapter is passed
// cs[0], the reserved save flag: nothing ever sets it.
inline constexpr int reserved_clear = 0;

// ac[0], achievement 1 "数学天才!", earned at level 4's television.
inline constexpr int achievement_locked = 0;
inline constexpr int achievement_unlocked = 1;

// ac[1], cs[2] and c[0]: kept, but nothing reads them.
inline constexpr int unused = 0;

// The values every run starts from (tests start each case from them).
void reset_state();

} // namespace yq
