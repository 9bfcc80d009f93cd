// The web page's port: frames go to the page's terminal view, the page's
// key events (named by the physical key, with their releases) come in, and
// waits suspend the game until the next event or the deadline; nothing
// polls. The page's side is web/page.js. Built only for the browser.
#pragma once

#include <cstdint>
#include <string>

#include "port/port.hpp"

namespace yq {

class WebPort final : public Port {
  public:
    WebPort();

    Traits traits() const override { return traits_; }
    void send(std::string_view bytes) override;
    std::int64_t now_us() override;
    Woke wait(std::int64_t deadline_us, bool for_input) override;
    GameExit exit() override { return exit_; }
    bool take_input(InputSink& sink) override;
    void key_mode() override {}
    void line_mode() override {}
    Typed read_typed() override;
    ScreenSize window() override;
    void discard_input() override;
    void give_back() override {}
    void frame_flows(bool flows) override;

  private:
    Traits traits_;
    bool piped_ = false;
    GameExit exit_;
};

} // namespace yq
