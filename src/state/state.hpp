// A game in progress is these four globals and nothing more. Their short
// names, `coin`, `ac`, `cs` and `c`, are the game's own and are kept on
// purpose: the game has always spoken of cs[1] and c[2], and so does every
// part of it. Beside each element below: what it holds, who writes it, who
// reads it.
#pragma once

#include "state/settings.hpp"

namespace yq {

// The coin count the save code carries: 0 to 250 in steps of 10. Written by
// the login only; read by the save code's builder (`save_progress()`).
extern int coin;

// ac[0]: achievement 1 "数学天才!", achievement_locked or _unlocked. Written
//        by the login and by level 4's television; read by the achievements
//        list and the save code's builder.
// ac[1]: nothing writes or reads it.
extern int ac[2];

// cs[0]: the reserved save flag, reserved_clear for the whole run. Written
//        by the start of the run; read by the save code's builder.
// cs[1]: chapter-1 progress, the number of levels passed (0 to
//        chapter1_passed, chapter.hpp). Written by the start of the run, the login and a
//        level's first win (`level::record_win`); read by the home screen,
//        the level list, every level (its intro and its first win) and the
//        save code's builder.
// cs[2]: nothing reads it; the start of the run sets it to `unused`.
extern int cs[3];

// The control panel's settings, for this run only (no save carries them).
// Everything but the start of a run reads and writes them through
// `settings()` and `set_settings()` below.
// c[0]: nothing writes or reads it.
// c[1]: the difficulty, simple_mode or normal_mode.
// c[2]: stories_shown or stories_hidden: whether a level's first play
//       tells its story.
// c[3]: names_hidden or names_shown: whether the level list names the
//       levels still locked.
extern int c[4];

// What the globals hold, by name.

// c[2], the levels' story texts.
inline constexpr int stories_shown = 0;
inline constexpr int stories_hidden = 1;
// c[3], the names of levels still locked in the level list.
inline constexpr int names_hidden = 0;
inline constexpr int names_shown = 1;

// cs[1], the chapter-1 progress: the number of levels passed.
inline constexpr int no_level_passed = 0;
// cs[0], the reserved save flag: nothing ever sets it.
inline constexpr int reserved_clear = 0;

// ac[0], achievement 1 "数学天才!", earned at level 4's television.
inline constexpr int achievement_locked = 0;
inline constexpr int achievement_unlocked = 1;

// ac[1], cs[2] and c[0]: kept, but nothing reads them.
inline constexpr int unused = 0;

// The settings (settings.hpp) as c holds them now.
Settings settings();
// Puts them into c.
void set_settings(const Settings& s);

// The values every run starts from (tests start each case from them).
void reset_state();

} // namespace yq
