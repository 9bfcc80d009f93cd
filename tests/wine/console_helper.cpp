// What a player does to the game's console window, for the Wine tests:
// Wine's console takes its size from the pty once, at start, and never hears
// of a resized pty; a window dragged larger or smaller is this program
// joining the game's console and setting its size there.
//
//   yanqing_console_helper EXE COLUMNS ROWS
//
// EXE names the running game by its file name (each test runs a copy of
// yanqing.exe under a name of its own). The console's buffer and window both
// take the size, as a window resized by the player, and the console's input
// then gets the record of the new size that a window dragged to it sends.
// Exit status 0 when done; 1 when the game is not found or the console
// refused, with the reason on stderr.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD find_process(const char* exe) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
         more = Process32Next(snapshot, &entry))
        if (_stricmp(entry.szExeFile, exe) == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

int fail(const char* what) {
    std::fprintf(stderr, "yanqing_console_helper: %s (error %lu)\n", what, GetLastError());
    return 1;
}

// The buffer and the window together. The window may never be larger than
// the buffer: first the window within both sizes, then the buffer, then the
// window.
int resize(HANDLE out, SHORT columns, SHORT rows) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out, &info)) return fail("no console size");
    auto window = [](SHORT c, SHORT r) {
        return SMALL_RECT{0, 0, static_cast<SHORT>(c - 1), static_cast<SHORT>(r - 1)};
    };
    SMALL_RECT within = window(std::min(columns, info.dwSize.X), std::min(rows, info.dwSize.Y));
    SMALL_RECT wanted = window(columns, rows);
    bool ok = SetConsoleWindowInfo(out, TRUE, &within) &&
              SetConsoleScreenBufferSize(out, COORD{columns, rows}) &&
              SetConsoleWindowInfo(out, TRUE, &wanted);
    return ok ? 0 : fail("the console refused the size");
}

// The record a resized window sends, once the whole size is in place: the
// buffer's own record came before the window had its last step (a window
// grown is set after its buffer), and a game woken by it then saw the old
// window and was told nothing more.
int tell_new_size(SHORT columns, SHORT rows) {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return fail("no console input");
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = COORD{columns, rows};
    DWORD written = 0;
    if (!WriteConsoleInputW(in, &record, 1, &written) || written != 1)
        return fail("the console took no record of the size");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: yanqing_console_helper EXE COLUMNS ROWS\n");
        return 2;
    }
    DWORD game = find_process(argv[1]);
    if (game == 0) return fail("the game is not running");
    FreeConsole();
    if (!AttachConsole(game)) return fail("cannot join the game's console");
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return fail("no console output");
    auto columns = static_cast<SHORT>(std::atoi(argv[2]));
    auto rows = static_cast<SHORT>(std::atoi(argv[3]));
    if (int failed = resize(out, columns, rows)) return failed;
    return tell_new_size(columns, rows);
}
