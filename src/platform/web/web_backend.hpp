// The game in a web page: frames go to the page's terminal view, held keys
// come from the page's keydown and keyup events, named by the physical key,
// so they are exact. Waits suspend the game until the next key event or the
// deadline; nothing polls. Built only for the browser.
#pragma once

#include <cstdint>
#include <string>

#include "console/backend.hpp"
#include "frame/frame_writer.hpp"
#include "input/keyboard.hpp"

namespace yq {

class WebBackend final : public Backend {
  public:
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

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
    Keyboard* keyboard() override { return &keyboard_; }

    // Puts the terminal view back to its plain state (colours, cursor).
    void restore();

    // The page asked for a plain transcript (a replay compared as text):
    // no colours, no cursor or screen commands, a clear is an empty line.
    bool transcript() const { return writer_.plain(); }

  private:
    // Takes every key event the page has queued into the held-key model.
    void take_keys();
    void send(std::string_view bytes);

    FrameWriter writer_;
    Keyboard keyboard_;
};

} // namespace yq
