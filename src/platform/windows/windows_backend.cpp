#include "platform/windows/windows_backend.hpp"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mmsystem.h>
#include <utility>

#include "console/gbk.hpp"
#include "console/palette.hpp"
#include "frame/legacy_console.hpp"
#include "input/key_wait.hpp"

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
    bool in_mode_saved = false, out_mode_saved = false;
    DWORD in_mode = 0, out_mode = 0;
    UINT input_cp = 0, output_cp = 0;
    bool cursor_saved = false;
    CONSOLE_CURSOR_INFO cursor{};
    bool attribute_saved = false;
    WORD attribute = 7;
    // What undoes the modes the game set, kept up to date by the writer.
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

// Puts modes, code pages, cursor and attribute back: once, from whichever
// way out comes first.
void give_back() {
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
        give_back();
        ExitProcess(static_cast<UINT>(status));
    }
    return TRUE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
    give_back();
    return EXCEPTION_CONTINUE_SEARCH; // and die of it as before
}

extern "C" void on_abort(int) {
    give_back();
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

bool console_input() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Is the key physically down now? Asked only of keys the records hold.
bool physically_down(int windows_vk) {
    return (GetAsyncKeyState(windows_vk) & 0x8000) != 0;
}

} // namespace

WindowsBackend::Output WindowsBackend::open_output() {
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

FrameWriter::Options WindowsBackend::writer_options(Output output) {
    FrameWriter::Options o;
    o.target = GbkDecoder::Target::utf8; // turned into UTF-16 for the console
    // A transcript in a file or a pipe is read later, as text.
    o.plain = output == Output::plain;
    // With escapes, the game plays on a screen of its own and the player's
    // console comes back as it was.
    o.alternate_screen = output == Output::escapes;
    return o;
}

// Input that is no console (a pipe, a file): one key per key wait.
WindowsBackend::WindowsBackend()
    : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      in_console_(console_input()), output_(open_output()), writer_(writer_options(output_)),
      keyboard_(!in_console_), keys_(keyboard_, physically_down) {
    found.in = in_;
    DWORD mode = 0;
    if (in_console_ && GetConsoleMode(in_, &mode)) {
        found.in_mode = mode;
        found.in_mode_saved = true;
        found.input_cp = GetConsoleCP();
        // The console says press and release: held keys are exact.
        keyboard_.set_exact(true);
    }
    if (output_ == Output::escapes)
        writer_.publish_to(&found.undo);
    else
        found.undo.publish({});
    window_ = window_size();
    writer_.set_window(window_);
    timer_ = make_timer(timer_period_);
    install_handlers();
}

WindowsBackend::~WindowsBackend() {
    restore();
    writer_.publish_to(nullptr);
    if (timer_ != nullptr) CloseHandle(timer_);
    if (timer_period_) timeEndPeriod(1);
}

void WindowsBackend::restore() {
    send(writer_.restore());
    writer_.restore_sent();
    key_mode_ = false;
    give_back();
}

void WindowsBackend::send(std::string_view bytes) {
    if (bytes.empty()) return;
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

void WindowsBackend::draw_with_console_calls(std::string_view bytes) {
    auto window = [&] {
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
            auto info = window();
            SetConsoleCursorPosition(out_, COORD{info.srWindow.Left, info.srWindow.Top});
            break;
        }
        case DrawStep::Kind::erase_line: {
            auto info = window();
            blank_to(info.dwCursorPosition,
                     static_cast<DWORD>(std::max(0, info.dwSize.X - info.dwCursorPosition.X)),
                     info.wAttributes);
            break;
        }
        case DrawStep::Kind::erase_below: {
            auto info = window();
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

void WindowsBackend::write(std::string_view gbk) {
    // The game's screen from its first word on: the login is a frame like
    // any other, drawn again when the window changes, and with escapes it
    // goes away at the end with the game's screen, typed code and all.
    if (output_ != Output::plain && !screen_begun_) writer_.clear();
    screen_begun_ = true;
    writer_.write(gbk);
}

void WindowsBackend::keep_after_exit(std::string_view gbk_line) {
    writer_.keep_after_exit(gbk_line);
}

void WindowsBackend::set_attribute(int attribute) {
    writer_.set_attribute(attribute);
}

void WindowsBackend::clear() {
    screen_begun_ = true;
    writer_.clear();
}

void WindowsBackend::flush() {
    send(writer_.flush());
}

std::int64_t WindowsBackend::now_us() {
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

void WindowsBackend::enter_key_mode() {
    if (key_mode_) return;
    key_mode_ = true;
    writer_.hide_cursor();
    if (!in_console_) return;
    // Every key as a record: no line editing, no echo, Ctrl+C a key press;
    // no mouse records, and none of the terminal's escape sequences; a
    // record when the window's buffer changes size.
    SetConsoleMode(in_, (found.in_mode &
                         ~(typing_modes | ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                            ENABLE_WINDOW_INPUT);
}

void WindowsBackend::leave_key_mode() {
    key_mode_ = false;
    // The cursor stands where the typed text goes.
    writer_.show_cursor();
    flush();
    if (!in_console_) return;
    SetConsoleMode(in_, (found.in_mode & ~(ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                            typing_modes);
}

void WindowsBackend::check_interrupt() {
    LONG status = InterlockedExchange(&interrupt_status, 0);
    if (status != 0) throw GameExit{static_cast<int>(status)};
}

void WindowsBackend::take_records() {
    // Every record that has arrived, one read at a time: a press and its
    // release in the same read came from a console fed keys, not a keyboard.
    if (!in_console_ || !key_mode_) return;
    for (;;) {
        DWORD pending = 0;
        if (!GetNumberOfConsoleInputEvents(in_, &pending)) {
            input_ended_ = true;
            return;
        }
        if (pending == 0) return;
        INPUT_RECORD raw[128];
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, raw, static_cast<DWORD>(std::size(raw)), &got)) {
            input_ended_ = true;
            return;
        }
        std::vector<ConsoleRecord> records;
        records.reserve(got);
        for (DWORD i = 0; i < got; ++i) {
            ConsoleRecord r;
            if (raw[i].EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& k = raw[i].Event.KeyEvent;
                r.kind = ConsoleRecord::Kind::key;
                r.down = k.bKeyDown != 0;
                r.vk = k.wVirtualKeyCode;
                if (r.vk == VK_CONTROL)
                    r.vk = (k.dwControlKeyState & ENHANCED_KEY) != 0 ? VK_RCONTROL : VK_LCONTROL;
                r.ctrl = (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
            } else if (raw[i].EventType == FOCUS_EVENT) {
                r.kind = ConsoleRecord::Kind::focus;
                r.down = raw[i].Event.FocusEvent.bSetFocus != 0;
            }
            records.push_back(r);
        }
        keys_.take(records, now_us());
    }
}

bool WindowsBackend::read_bytes() {
    char buffer[512];
    DWORD got = 0;
    if (!ReadFile(in_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
        input_ended_ = true; // the end of the file, or the pipe's writer is gone
        return false;
    }
    typeahead_.append(buffer, got);
    return true;
}

bool WindowsBackend::wait_input(std::int64_t deadline_us) {
    HANDLE handles[3];
    DWORD n = 0;
    handles[n++] = interrupt_event;
    // Typed text waits in the console until a line is read.
    bool keys = in_console_ && key_mode_ && !input_ended_;
    DWORD keys_at = n;
    if (keys) handles[n++] = in_;
    DWORD timer_at = n;
    if (deadline_us >= 0) {
        std::int64_t left = deadline_us - now_us();
        if (left <= 0) return false;
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(left) * 10; // relative, in 100 ns
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
        handles[n++] = timer_;
    }
    DWORD r = WaitForMultipleObjects(n, handles, FALSE, INFINITE);
    if (keys && r == WAIT_OBJECT_0 + keys_at) take_records();
    if (r == WAIT_FAILED) input_ended_ = true;
    // A resized window comes as a record of its own; a console that
    // resizes only its visible window says nothing, and is seen here at
    // the next wake.
    follow_window();
    return deadline_us < 0 || r != WAIT_OBJECT_0 + timer_at;
}

void WindowsBackend::pause() {
    // Key mode is one call on the console: the frame and the hidden cursor
    // then leave in one write.
    auto show = [this] {
        enter_key_mode();
        flush();
    };
    key_wait(keyboard_, {.now_us = [this] { return now_us(); },
                         .take_arrived = [this] { take_records(); },
                         .show = show,
                         .wait_for_more = [this] { wait_for_keys(); }});
}

void WindowsBackend::wait_for_keys() {
    if (!in_console_) {
        // Piped keys, one byte per wait; the rest stays for a line read.
        if (!feed_piped_key(keyboard_, typeahead_, input_ended_, now_us())) read_bytes();
        return;
    }
    if (input_ended_) throw GameExit{0};
    follow_window();
    wait_input(-1);
    check_interrupt();
}

bool WindowsBackend::key_down(int vk) {
    if (!key_mode_) enter_key_mode();
    take_records();
    keys_.confirm(now_us());
    check_interrupt();
    return key_held(keyboard_, vk, now_us());
}

void WindowsBackend::sleep_until(std::int64_t deadline_us) {
    flush();
    follow_window();
    // Ctrl+C is a key record in key mode: it ends the wait the moment it
    // arrives, not when the time is up.
    stop_if_interrupted(keyboard_);
    while (now_us() < deadline_us) {
        wait_input(deadline_us);
        check_interrupt();
        stop_if_interrupted(keyboard_);
    }
}

ScreenSize WindowsBackend::window_size() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output_ == Output::plain || !GetConsoleScreenBufferInfo(out_, &info)) return {};
    return {info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1};
}

void WindowsBackend::follow_window() {
    if (output_ == Output::plain) return;
    ScreenSize now = window_size();
    if (now == window_) return;
    window_ = now;
    flush();
    send(writer_.resize(now));
}

std::optional<std::string> WindowsBackend::read_line() {
    // The echo of what the player types takes the colour the game set.
    writer_.colour_now();
    flush();
    // The console edits the typed line itself and says nothing of the
    // window until Enter: the screen is fitted to the window before.
    follow_window();
    if (!in_console_) {
        for (;;) {
            auto nl = typeahead_.find('\n');
            if (nl != std::string::npos) {
                std::string line = typeahead_.substr(0, nl + 1);
                typeahead_.erase(0, nl + 1);
                // A file written on Windows ends its lines with CR LF.
                if (line.size() >= 2 && line[line.size() - 2] == '\r')
                    line.erase(line.size() - 2, 1);
                return line;
            }
            if (input_ended_ || !read_bytes()) {
                if (typeahead_.empty()) return std::nullopt;
                return std::exchange(typeahead_, std::string());
            }
        }
    }
    bool was_key_mode = key_mode_;
    leave_key_mode();
    std::wstring typed;
    for (;;) {
        wchar_t buffer[256];
        DWORD got = 0;
        BOOL read = FALSE;
        {
            LineRead during;
            // An interrupt that came just before the read is not waited out.
            check_interrupt();
            read = ReadConsoleW(in_, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr);
        }
        if (!read) {
            input_ended_ = true;
            break;
        }
        if (got == 0) {
            // Ctrl+C ends the read before its handler has run.
            WaitForSingleObject(interrupt_event, 100);
        }
        check_interrupt();
        typed.append(buffer, got);
        if (typed.find(L'\n') != std::wstring::npos) break;
    }
    if (was_key_mode) {
        enter_key_mode();
        keyboard_.forget();
        keys_.forget();
    }
    // Ctrl+Z at the start of a line is the console's end of input.
    if (typed.empty() || typed[0] == L'\x1a') {
        input_ended_ = true;
        return std::nullopt;
    }
    if (auto cr = typed.find(L"\r\n"); cr != std::wstring::npos) typed.erase(cr, 1);
    return gbk(narrow(typed));
}

void WindowsBackend::discard_typeahead() {
    if (!in_console_) return; // a pipe's bytes are the player's script: keep them
    FlushConsoleInputBuffer(in_);
    keyboard_.forget();
    keys_.forget();
}

} // namespace yq
