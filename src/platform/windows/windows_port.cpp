#include "platform/windows/windows_port.hpp"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mmsystem.h>
#include <vector>

#include "frame/legacy_console.hpp"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace yq {
namespace {

constexpr DWORD typing_modes = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
constexpr DWORD ENABLE_VIRTUAL_TERMINAL_INPUT = 0x0200;
#endif

// The window closed or the session ended, as a POSIX shell reports SIGHUP.
constexpr int closed_status = 129;

// The console as it was found, and what the game told it since: kept where
// the console event handler (another thread) and the crash filter find it.
struct Found {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE out = INVALID_HANDLE_VALUE;
    bool in_console = false;
    bool in_mode_saved = false, out_mode_saved = false;
    DWORD in_mode = 0, out_mode = 0;
    UINT input_cp = 0, output_cp = 0;
    bool cursor_saved = false;
    CONSOLE_CURSOR_INFO cursor{};
    bool attribute_saved = false;
    WORD attribute = 7;
    // What undoes the modes the game set, kept up to date by the console.
    PrebuiltRestore undo;
    volatile LONG given_back = 0;
};
Found found;

HANDLE interrupt_event = nullptr; // set by the console event handler
HANDLE ended_event = nullptr;     // set once the console is given back
volatile LONG interrupt_status = 0;
// The game is in the console's line read, which the console's events do not
// end everywhere (Wine's console only drops the half-typed line).
volatile LONG reading_line = 0;
struct LineRead {
    LineRead() { InterlockedExchange(&reading_line, 1); }
    ~LineRead() { InterlockedExchange(&reading_line, 0); }
    LineRead(const LineRead&) = delete;
    LineRead& operator=(const LineRead&) = delete;
};

// Puts modes, code pages, cursor and attribute back, and throws away what
// was typed and not read, so that none of it reaches the next program:
// once, from whichever way out comes first.
void give_back_found() {
    if (InterlockedExchange(&found.given_back, 1) != 0) return;
    // Escape sequences are ASCII: widened here without allocating.
    std::string_view undo = found.undo.bytes();
    wchar_t wide_undo[PrebuiltRestore::capacity];
    std::size_t n = 0;
    for (char ch : undo)
        wide_undo[n++] = static_cast<unsigned char>(ch);
    DWORD written = 0;
    if (n > 0) WriteConsoleW(found.out, wide_undo, static_cast<DWORD>(n), &written, nullptr);
    if (found.in_mode_saved) SetConsoleMode(found.in, found.in_mode);
    if (found.out_mode_saved) SetConsoleMode(found.out, found.out_mode);
    if (found.input_cp != 0) SetConsoleCP(found.input_cp);
    if (found.output_cp != 0) SetConsoleOutputCP(found.output_cp);
    if (found.cursor_saved) SetConsoleCursorInfo(found.out, &found.cursor);
    if (found.attribute_saved) SetConsoleTextAttribute(found.out, found.attribute);
    if (found.in_console) FlushConsoleInputBuffer(found.in);
    if (ended_event != nullptr) SetEvent(ended_event);
}

BOOL WINAPI on_console_event(DWORD event) {
    LONG status = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        status = interrupted_status;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        status = closed_status;
        break;
    default:
        return FALSE;
    }
    InterlockedExchange(&interrupt_status, status);
    SetEvent(interrupt_event);
    // Every other wait of the game ends at once and gives the console back
    // itself. A typed line holds nothing that could be lost: it ends here,
    // at once, as does a game that has not ended in time (a closing window
    // gives a few seconds at most).
    if (InterlockedCompareExchange(&reading_line, 0, 0) != 0 ||
        WaitForSingleObject(ended_event, 300) != WAIT_OBJECT_0) {
        give_back_found();
        ExitProcess(static_cast<UINT>(status));
    }
    return TRUE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    give_back_found();
    return EXCEPTION_CONTINUE_SEARCH; // and die of it as before
}

extern "C" void on_abort(int) {
    give_back_found();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    interrupt_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ended_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    std::signal(SIGABRT, on_abort);
}

std::wstring wide(std::string_view utf8) {
    std::wstring w;
    if (utf8.empty()) return w;
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    w.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string narrow(std::wstring_view w) {
    std::string s;
    if (w.empty()) return s;
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

// One WriteConsoleW for a frame; only a frame larger than the console's
// write buffer (a huge notice) goes in pieces, never splitting a character.
void write_console(HANDLE out, std::wstring_view text) {
    constexpr std::size_t piece = 16384;
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), piece);
        if (n < text.size() && IS_HIGH_SURROGATE(text[n - 1])) --n;
        DWORD written = 0;
        if (!WriteConsoleW(out, text.data(), static_cast<DWORD>(n), &written, nullptr)) return;
        text.remove_prefix(std::max<std::size_t>(written, 1));
    }
}

void write_file(HANDLE out, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written == 0)
            return; // the reader is gone
        bytes.remove_prefix(written);
    }
}

// The console's output mode with escape sequences on; false where the
// console has no such mode (before Windows 10 1511). The deferred wrap at
// the last column is asked for too where there is one, so that a full line
// and its line break make one line.
bool enable_escapes(HANDLE out, DWORD mode) {
    for (DWORD extra : {DWORD{DISABLE_NEWLINE_AUTO_RETURN}, DWORD{0}}) {
        DWORD want = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | extra;
        DWORD now = 0;
        if (SetConsoleMode(out, want) && GetConsoleMode(out, &now) &&
            (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
            return true;
    }
    SetConsoleMode(out, mode);
    return false;
}

// A test of the fallback where every console takes escapes (Wine's does):
// YANQING_WINDOWS_OUTPUT=console-calls draws with the console's own calls.
bool console_calls_asked() {
    const char* v = std::getenv("YANQING_WINDOWS_OUTPUT");
    return v != nullptr && std::strcmp(v, "console-calls") == 0;
}

// The high-resolution timer (Windows 10 1803 and later); elsewhere a plain
// waitable timer with the system timer at 1 ms, so that 30 ms stays 30 ms
// instead of the 31.25 ms of the default 15.6 ms tick.
HANDLE make_timer(bool& period_taken) {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
    if (t != nullptr) return t;
    period_taken = timeBeginPeriod(1) == TIMERR_NOERROR;
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

bool console_input(HANDLE in) {
    DWORD mode = 0;
    return GetConsoleMode(in, &mode) != 0;
}

ConsoleRecord record_of(const INPUT_RECORD& raw) {
    ConsoleRecord r;
    switch (raw.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD& k = raw.Event.KeyEvent;
        r.kind = ConsoleRecord::Kind::key;
        r.down = k.bKeyDown != 0;
        r.vk = k.wVirtualKeyCode;
        if (r.vk == VK_CONTROL)
            r.vk = (k.dwControlKeyState & ENHANCED_KEY) != 0 ? VK_RCONTROL : VK_LCONTROL;
        r.ctrl = (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
        break;
    }
    case FOCUS_EVENT:
        r.kind = ConsoleRecord::Kind::focus;
        r.down = raw.Event.FocusEvent.bSetFocus != 0;
        break;
    case MOUSE_EVENT:
        if ((raw.Event.MouseEvent.dwEventFlags & MOUSE_WHEELED) != 0) {
            // The high word of the button state: the wheel's turn, more than
            // 0 away from the player.
            r.kind = ConsoleRecord::Kind::wheel;
            r.down = static_cast<SHORT>(HIWORD(raw.Event.MouseEvent.dwButtonState)) < 0;
        }
        break;
    case WINDOW_BUFFER_SIZE_EVENT:
        r.kind = ConsoleRecord::Kind::window;
        break;
    default:
        break;
    }
    return r;
}

} // namespace

WindowsPort::Output WindowsPort::open_output() {
    found.out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(found.out, &mode)) return Output::plain;
    found.out_mode = mode;
    found.out_mode_saved = true;
    found.output_cp = GetConsoleOutputCP();
    found.cursor_saved = GetConsoleCursorInfo(found.out, &found.cursor) != 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(found.out, &info)) {
        found.attribute = info.wAttributes;
        found.attribute_saved = true;
    }
    if (!console_calls_asked() && enable_escapes(found.out, mode)) return Output::escapes;
    return Output::console_calls;
}

WindowsPort::WindowsPort(bool transcript_colours)
    : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      in_console_(console_input(in_)), output_(open_output()) {
    found.in = in_;
    found.in_console = in_console_;
    DWORD mode = 0;
    if (in_console_ && GetConsoleMode(in_, &mode)) {
        found.in_mode = mode;
        found.in_mode_saved = true;
        found.input_cp = GetConsoleCP();
    }
    found.undo.publish({});
    // A transcript in a file or a pipe is read later, as text. With
    // escapes, the game plays on a screen of its own and the player's
    // console comes back as it was. Text goes out as UTF-8, turned into
    // UTF-16 for the console; typed lines come back the same way.
    traits_.screen = output_ != Output::plain;
    traits_.transcript_colours = !traits_.screen && transcript_colours;
    traits_.alternate_screen = output_ == Output::escapes;
    // The console's own attributes are white on black, and the game's
    // have no background bits: black behind, as the game was drawn.
    traits_.black_behind = true;
    traits_.keyboard = in_console_;
    // The console says press and release: held keys are exact.
    traits_.reported_keys = true;
    window_ = window();
    timer_ = make_timer(timer_period_);
    install_handlers();
}

WindowsPort::~WindowsPort() {
    give_back();
    if (timer_ != nullptr) CloseHandle(timer_);
    if (timer_period_) timeEndPeriod(1);
}

PrebuiltRestore* WindowsPort::emergency() {
    return &found.undo;
}

void WindowsPort::give_back() {
    give_back_found();
}

void WindowsPort::send(std::string_view bytes) {
    switch (output_) {
    case Output::escapes:
        write_console(out_, wide(bytes));
        return;
    case Output::console_calls:
        draw_with_console_calls(bytes);
        return;
    case Output::plain:
        write_file(out_, bytes);
        return;
    }
}

void WindowsPort::draw_with_console_calls(std::string_view bytes) {
    auto window_info = [&] {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out_, &info);
        return info;
    };
    auto blank_to = [&](COORD from, DWORD count, WORD attribute) {
        DWORD done = 0;
        FillConsoleOutputCharacterW(out_, L' ', count, from, &done);
        FillConsoleOutputAttribute(out_, attribute, count, from, &done);
    };
    for (const DrawStep& s : draw_steps(bytes)) {
        switch (s.kind) {
        case DrawStep::Kind::text:
            write_console(out_, wide(s.text));
            break;
        case DrawStep::Kind::attribute:
            SetConsoleTextAttribute(out_,
                                    static_cast<WORD>(s.value < 0 ? found.attribute : s.value));
            break;
        case DrawStep::Kind::home: {
            auto info = window_info();
            SetConsoleCursorPosition(out_, COORD{info.srWindow.Left, info.srWindow.Top});
            break;
        }
        case DrawStep::Kind::erase_line: {
            auto info = window_info();
            blank_to(info.dwCursorPosition,
                     static_cast<DWORD>(std::max(0, info.dwSize.X - info.dwCursorPosition.X)),
                     info.wAttributes);
            break;
        }
        case DrawStep::Kind::erase_below: {
            auto info = window_info();
            int rows = info.srWindow.Bottom - info.dwCursorPosition.Y + 1;
            int cells = rows * info.dwSize.X - info.dwCursorPosition.X;
            blank_to(info.dwCursorPosition, static_cast<DWORD>(std::max(0, cells)),
                     info.wAttributes);
            break;
        }
        case DrawStep::Kind::cursor: {
            CONSOLE_CURSOR_INFO c = found.cursor;
            if (!found.cursor_saved) c.dwSize = 25;
            c.bVisible = s.value != 0 ? TRUE : FALSE;
            SetConsoleCursorInfo(out_, &c);
            break;
        }
        }
    }
}

std::int64_t WindowsPort::now_us() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return static_cast<std::int64_t>(c.QuadPart / frequency * 1'000'000 +
                                     c.QuadPart % frequency * 1'000'000 / frequency);
}

void WindowsPort::apply_mode() {
    if (!in_console_) return;
    DWORD base = found.in_mode & ~(ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (!key_mode_) {
        SetConsoleMode(in_, base | typing_modes);
        return;
    }
    // Every key as a record: no line editing, no echo, Ctrl+C a key press;
    // none of the terminal's escape sequences; a record when the window's
    // buffer changes size; the wheel only when it is wanted, with the
    // console's own selection by mouse (Quick Edit) off meanwhile.
    DWORD mode = (base & ~typing_modes) | ENABLE_WINDOW_INPUT;
    if (wheel_)
        mode = (mode & ~ENABLE_QUICK_EDIT_MODE) | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
    SetConsoleMode(in_, mode);
}

void WindowsPort::key_mode() {
    key_mode_ = true;
    apply_mode();
}

void WindowsPort::line_mode() {
    key_mode_ = false;
    apply_mode();
}

void WindowsPort::want_wheel(bool on) {
    wheel_ = on;
    apply_mode();
}

GameExit WindowsPort::exit() {
    LONG status = InterlockedExchange(&interrupt_status, 0);
    if (status == 0) return {};
    ResetEvent(interrupt_event);
    return GameExit{static_cast<int>(status)};
}

bool WindowsPort::window_changed() {
    // A resized window comes as a record of its own; a console that
    // resizes only its visible window says nothing, and is seen here.
    if (output_ == Output::plain) return false;
    ScreenSize now = window();
    if (now == window_) return false;
    window_ = now;
    return true;
}

Port::Woke WindowsPort::wait(std::int64_t deadline_us, bool for_input) {
    if (InterlockedCompareExchange(&interrupt_status, 0, 0) != 0) return Woke::exit;
    if (window_changed()) return Woke::window;
    HANDLE handles[3];
    DWORD n = 0;
    handles[n++] = interrupt_event;
    // Typed text waits in the console until a line is read.
    bool keys = for_input && in_console_ && key_mode_ && !input_ended_;
    DWORD keys_at = n;
    if (keys) handles[n++] = in_;
    DWORD timer_at = n;
    if (deadline_us >= 0) {
        std::int64_t left = deadline_us - now_us();
        if (left <= 0) return Woke::deadline;
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(left) * 10; // relative, in 100 ns
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        handles[n++] = timer_;
    }
    DWORD r = WaitForMultipleObjects(n, handles, FALSE, INFINITE);
    if (InterlockedCompareExchange(&interrupt_status, 0, 0) != 0) return Woke::exit;
    if (window_changed()) return Woke::window;
    if (r == WAIT_FAILED) {
        input_ended_ = true;
        return Woke::input_ended;
    }
    if (keys && r == WAIT_OBJECT_0 + keys_at) return Woke::input;
    if (deadline_us >= 0 && r == WAIT_OBJECT_0 + timer_at) return Woke::deadline;
    return Woke::input;
}

bool WindowsPort::take_input(InputSink& sink) {
    // Every record that has arrived, one read at a time: a press and its
    // release in the same read came from a console fed keys, not a keyboard.
    if (!in_console_ || !key_mode_) return !input_ended_;
    for (;;) {
        DWORD pending = 0;
        if (!GetNumberOfConsoleInputEvents(in_, &pending)) {
            input_ended_ = true;
            return false;
        }
        if (pending == 0) return true;
        INPUT_RECORD raw[128];
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, raw, static_cast<DWORD>(std::size(raw)), &got)) {
            input_ended_ = true;
            return false;
        }
        std::vector<ConsoleRecord> records;
        records.reserve(got);
        for (DWORD i = 0; i < got; ++i)
            records.push_back(record_of(raw[i]));
        sink.records(records, now_us());
    }
}

Port::Typed WindowsPort::read_typed() {
    if (input_ended_) return {Woke::input_ended, {}};
    if (!in_console_) {
        // Piped input: its bytes as they come.
        char buffer[512];
        DWORD got = 0;
        if (!ReadFile(in_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            input_ended_ = true; // the end of the file, or the pipe's writer is gone
            return {Woke::input_ended, {}};
        }
        return {Woke::input, std::string(buffer, got)};
    }
    wchar_t buffer[256];
    DWORD got = 0;
    BOOL read = FALSE;
    {
        LineRead during;
        // An interrupt that came just before the read is not waited out.
        if (InterlockedCompareExchange(&interrupt_status, 0, 0) != 0) return {Woke::exit, {}};
        read = ReadConsoleW(in_, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr);
    }
    if (!read) {
        input_ended_ = true;
        return {Woke::input_ended, {}};
    }
    // Ctrl+C ends the read before its handler has run.
    if (got == 0) WaitForSingleObject(interrupt_event, 100);
    if (InterlockedCompareExchange(&interrupt_status, 0, 0) != 0) return {Woke::exit, {}};
    std::wstring_view typed(buffer, got);
    // Ctrl+Z at the start of a line is the console's end of input.
    if (line_start_ && (typed.empty() || typed[0] == L'\x1a')) {
        input_ended_ = true;
        return {Woke::input_ended, {}};
    }
    line_start_ = typed.ends_with(L'\n');
    return {Woke::input, narrow(typed)};
}

ScreenSize WindowsPort::window() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output_ == Output::plain || !GetConsoleScreenBufferInfo(out_, &info)) return {};
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
}

void WindowsPort::discard_input() {
    if (in_console_) FlushConsoleInputBuffer(in_);
}

bool WindowsPort::physically_down(int windows_vk) {
    // Asked only of keys the records hold down.
    return (GetAsyncKeyState(windows_vk) & 0x8000) != 0;
}

} // namespace yq
