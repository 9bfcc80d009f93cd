// A restore sequence built ahead, for a signal handler or a console control
// handler, where a dying process cannot build one: the frame writer keeps
// it up to date with every mode it tells the screen, and a port hands it to
// its handler.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace yq {

// bytes() allocates nothing, takes no lock and always sees a whole
// sequence, because publish() fills the buffer not in use and then
// switches.
class PrebuiltRestore {
  public:
    static constexpr std::size_t capacity = 160;
    // Not from a handler. A longer sequence is cut (none comes near).
    void publish(std::string_view bytes) noexcept;
    // Async-signal-safe.
    std::string_view bytes() const noexcept;

  private:
    std::array<std::array<char, capacity>, 2> text_{};
    std::array<std::atomic<std::size_t>, 2> size_{};
    std::atomic<int> current_{0};
    static_assert(std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free);
};

} // namespace yq
