// A platform for tests of the console over it: what "happens" on it is a
// script of input, typed bytes, window sizes and signals, each at a time of
// a virtual clock; what the console sends and asks of it is kept. Nothing
// sleeps: a wait moves the clock to the next thing that happens, or to its
// deadline.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "port/port.hpp"

namespace yq::test {

class FakePort final : public Port {
  public:
    explicit FakePort(Traits traits) : traits_(traits) {}

    // --- what happens, in the order given, each at a time (ms) ---
    // Terminal bytes (in key mode), or a typed line's bytes (line mode and
    // input that is no keyboard).
    FakePort& keys(std::int64_t at_ms, std::string bytes);
    FakePort& typed(std::int64_t at_ms, std::string bytes);
    FakePort& page(std::int64_t at_ms, PageEvent event);
    // One read of a Windows console's input records.
    FakePort& records(std::int64_t at_ms, std::vector<ConsoleRecord> records);
    FakePort& resize(std::int64_t at_ms, ScreenSize size);
    FakePort& signal(std::int64_t at_ms, Woke woke, GameExit exit = {});
    FakePort& input_ends(std::int64_t at_ms);

    // --- what the console did ---
    const std::string& sent() const { return sent_; }
    // Each send, as it was made.
    const std::vector<std::string>& sends() const { return sends_; }
    // The calls that change the platform, in order: "key mode", "line
    // mode", "discard", "give back", "stop", "wheel on", "wheel off".
    const std::vector<std::string>& calls() const { return calls_; }
    // What the console said of each frame as it began: true for text that
    // flows, false for a picture.
    const std::vector<bool>& flows() const { return flows_; }
    std::int64_t now_ms() const { return now_ / 1000; }
    void set_window(ScreenSize s) { window_ = s; }

    Traits traits() const override { return traits_; }
    void send(std::string_view bytes) override;
    std::int64_t now_us() override { return now_; }
    Woke wait(std::int64_t deadline_us, bool for_input) override;
    GameExit exit() override { return std::exchange(exit_, GameExit{}); }
    bool take_input(InputSink& sink) override;
    void key_mode() override { calls_.emplace_back("key mode"); }
    void line_mode() override { calls_.emplace_back("line mode"); }
    Typed read_typed() override;
    ScreenSize window() override { return window_; }
    void discard_input() override;
    void give_back() override { calls_.emplace_back("give back"); }
    void stop() override { calls_.emplace_back("stop"); }
    void want_wheel(bool on) override { calls_.emplace_back(on ? "wheel on" : "wheel off"); }
    void frame_flows(bool flows) override { flows_.push_back(flows); }
    // What a crash would send.
    PrebuiltRestore* emergency() override { return &emergency_; }

    // A wait that nothing would ever end: the test is wrong.
    struct WouldBlock : std::logic_error {
        WouldBlock() : std::logic_error("the console waits for ever: nothing more happens") {}
    };

  private:
    struct Happening {
        std::int64_t at_us;
        enum class Kind { keys, typed, page, records, resize, signal, input_ends } kind;
        std::string bytes;
        PageEvent event;
        std::vector<ConsoleRecord> records;
        ScreenSize size;
        Woke woke = Woke::input;
        GameExit exit;
    };
    FakePort& add(Happening h);
    bool is_input(const Happening& h) const;
    Woke happen(const Happening& h);

    Traits traits_;
    std::deque<Happening> script_;
    std::vector<Happening> arrived_; // input that came and was not taken
    std::string sent_;
    std::vector<std::string> sends_;
    std::vector<std::string> calls_;
    std::vector<bool> flows_;
    std::int64_t now_ = 0;
    ScreenSize window_;
    PrebuiltRestore emergency_;
    GameExit exit_;
    bool input_ended_ = false;
};

} // namespace yq::test
