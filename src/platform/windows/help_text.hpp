// What --help and the command line's complaints need from Windows: the
// language the player reads, and a console that shows Chinese whatever its
// code page.
#pragma once

#include <cstdio>
#include <string_view>

namespace yq {

// The user's display language is Chinese.
bool windows_display_chinese();
// The text in a console whatever its code page, or as UTF-8 bytes to a
// file or a pipe.
void write_windows_text(std::FILE* to, std::string_view utf8);

} // namespace yq
