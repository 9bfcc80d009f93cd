// The control panel's three settings by name, apart from the globals that
// hold them (c[1] to c[3], state.hpp), so that a play file can keep them
// too.
#pragma once

namespace yq {

// The difficulty the control panel chooses.
inline constexpr int simple_mode = 1; // "简单模式"
inline constexpr int normal_mode = 2; // "普通模式"

// The three settings of c[1] to c[3] by name: what the control panel shows
// and changes, what the levels and the level list follow, and what a play
// file keeps. The defaults are those every run starts with.
struct Settings {
    int difficulty = normal_mode; // c[1]
    bool stories = true;          // c[2] is stories_shown
    bool all_names = false;       // c[3] is names_shown
    bool operator==(const Settings&) const = default;
    bool simple() const { return difficulty == simple_mode; }
    bool normal() const { return difficulty == normal_mode; }
};

} // namespace yq
