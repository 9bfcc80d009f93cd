#include <cstdio>
#include <io.h>
#include <string>
#include <windows.h>

#include "platform/windows/help_text.hpp"

namespace yq {

bool windows_display_chinese() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
}

// A console takes the text as UTF-16, so that neither code page 936 nor 437
// garbles it; a file or a pipe gets the UTF-8 bytes.
void write_windows_text(std::FILE* to, std::string_view utf8) {
    std::fflush(to);
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
        int n =
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
        DWORD written = 0;
        if (WriteConsoleW(h, wide.data(), static_cast<DWORD>(n), &written, nullptr)) return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), to);
    std::fflush(to);
}

} // namespace yq
