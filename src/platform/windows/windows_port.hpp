// The Windows console's port: WriteConsoleW (escape sequences where the
// console takes them, the console's own calls where it does not, WriteFile
// for a transcript when the output is no console); the console's input
// records for keys; its line editing for typed lines; waits on the input,
// a high-resolution waitable timer and the console's control events. The
// console's modes are given back as they were found on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "port/port.hpp"

namespace yq {

class WindowsPort final : public Port {
  public:
    // `transcript_colours`: a transcript keeps the game's colours.
    explicit WindowsPort(bool transcript_colours);
    ~WindowsPort() override;
    WindowsPort(const WindowsPort&) = delete;
    WindowsPort& operator=(const WindowsPort&) = delete;

    Traits traits() const override { return traits_; }
    void send(std::string_view bytes) override;
    std::int64_t now_us() override;
    Woke wait(std::int64_t deadline_us, bool for_input) override;
    GameExit exit() override;
    bool take_input(InputSink& sink) override;
    void key_mode() override;
    void line_mode() override;
    Typed read_typed() override;
    ScreenSize window() override;
    void discard_input() override;
    void give_back() override;
    PrebuiltRestore* emergency() override;
    bool physically_down(int windows_vk) override;
    void want_wheel(bool on) override;

  private:
    enum class Output { escapes, console_calls, plain };
    static Output open_output();
    void draw_with_console_calls(std::string_view bytes);
    void apply_mode();
    bool window_changed();

    void* in_ = nullptr;  // HANDLE
    void* out_ = nullptr; // HANDLE
    bool in_console_ = false;
    Output output_ = Output::plain;
    Traits traits_;
    bool key_mode_ = false;
    bool wheel_ = false;
    bool input_ended_ = false;
    bool line_start_ = true; // a typed line begins with the next read
    ScreenSize window_;
    void* timer_ = nullptr;     // HANDLE
    bool timer_period_ = false; // timeBeginPeriod(1) taken
};

} // namespace yq
