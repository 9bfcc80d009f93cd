// The output of a play as an asciicast v2 file (--cast), the form terminal
// recordings are shared in: a header with the terminal's size, then the
// bytes of every flush with its time on the game's clock. It stands between
// the game and the console that records or replays the play, so a replay
// with no waits still writes the play's own times. The bytes are the frame
// writer's, as a UTF-8 terminal is sent them.
#pragma once

#include <functional>
#include <string>

#include "console/backend.hpp"
#include "frame/frame_writer.hpp"

namespace yq {

class CastBackend final : public Backend {
  public:
    using Sink = std::function<void(std::string_view text)>;
    struct Size {
        int width = 80;
        int height = 25;
    };
    // `unix_time`: when the play began, for the header's timestamp (0: no
    // timestamp, for a replay, so that one play always gives one cast).
    CastBackend(Backend& inner, Sink sink, Size size, std::int64_t unix_time);
    ~CastBackend() override;
    CastBackend(const CastBackend&) = delete;
    CastBackend& operator=(const CastBackend&) = delete;

    void write(std::string_view gbk) override;
    void set_attribute(int attribute) override;
    void clear() override;
    void flush() override;
    void pause() override;
    bool key_down(int vk) override { return inner_.key_down(vk); }
    std::int64_t now_us() override { return inner_.now_us(); }
    void sleep_until(std::int64_t deadline_us) override;
    std::optional<std::string> read_line() override;
    void discard_typeahead() override { inner_.discard_typeahead(); }
    void text_frame(bool scrollable) override {
        writer_.text_frame(scrollable);
        inner_.text_frame(scrollable);
    }
    void keep_after_exit(std::string_view gbk_line) override { inner_.keep_after_exit(gbk_line); }
    Keyboard* keyboard() override { return inner_.keyboard(); }

    // JSON string text for bytes that are UTF-8 (escapes and controls as
    // \uXXXX).
    static std::string json_string(std::string_view utf8);

  private:
    void emit(std::string_view bytes);
    void emit_pending();

    Backend& inner_;
    Sink sink_;
    FrameWriter writer_;
    std::int64_t start_us_;
};

} // namespace yq
