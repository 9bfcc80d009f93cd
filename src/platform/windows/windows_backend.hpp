// The Windows console: frames from the shared frame writer, written with one
// WriteConsoleW each (escape sequences where the console takes them, the
// console's own calls where it does not, a plain transcript with WriteFile
// when the output is no console); held keys from the console's input
// records; line mode with echo while a line is typed; paced waits on a
// high-resolution waitable timer. The console is given back as it was found
// on every way out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/backend.hpp"
#include "frame/frame_writer.hpp"
#include "input/console_keys.hpp"
#include "input/keyboard.hpp"

namespace yq {

class WindowsBackend final : public Backend {
  public:
    WindowsBackend();
    ~WindowsBackend() override;
    WindowsBackend(const WindowsBackend&) = delete;
    WindowsBackend& operator=(const WindowsBackend&) = delete;

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override;
    void clear() override;
    void flush() override;
    void pause() override;
    bool key_down(int vk) override;
    std::int64_t now_us() override;
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override;
    void discard_typeahead() override;
    void keep_after_exit(std::string_view gbk_line) override;
    Keyboard* keyboard() override { return &keyboard_; }

    // Puts the console back as it was found. Safe to call more than once.
    void restore();

  private:
    enum class Output { escapes, console_calls, plain };
    static Output open_output();
    static FrameWriter::Options writer_options(Output output);
    void send(std::string_view bytes);
    void draw_with_console_calls(std::string_view bytes);
    void enter_key_mode();
    void leave_key_mode();
    // Waits until input, an interrupt or the deadline (-1: none); takes in
    // the keys that came. False when the deadline passed.
    bool wait_input(std::int64_t deadline_us);
    void take_records();
    bool read_bytes(); // piped input; false at its end
    void wait_for_keys();
    // Ends the run when the console's control handler asked for it.
    void check_interrupt();
    // The visible window's size, {0, 0} when the output is no console.
    ScreenSize window_size() const;
    // Draws the frame again for the window when its size changed. Called
    // between frames only: at the start of each wait and at each wake.
    void follow_window();

    void* in_ = nullptr;  // HANDLE
    void* out_ = nullptr; // HANDLE
    bool in_console_ = false;
    Output output_ = Output::plain;
    bool key_mode_ = false;
    bool input_ended_ = false;
    bool screen_begun_ = false; // the first frame has been started
    ScreenSize window_;

    FrameWriter writer_;
    void* timer_ = nullptr;     // HANDLE
    bool timer_period_ = false; // timeBeginPeriod(1) taken

    std::string typeahead_; // piped bytes not yet taken
    Keyboard keyboard_;
    ConsoleKeys keys_;
};

} // namespace yq
