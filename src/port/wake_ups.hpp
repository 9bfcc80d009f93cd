// What woke the console while it could not act on it at once: while a
// terminal's answer was awaited (keyboard_handshake.hpp), or inside the
// input (a Windows console's or a page's window event). The console acts
// on it once it can, the end of the run first.
#pragma once

#include <optional>

#include "console/backend.hpp"
#include "port/port.hpp"

namespace yq {

struct DeferredWakeUps {
    bool window_changed = false;
    bool stop_asked = false;
    bool resumed = false;
    std::optional<GameExit> exit_asked;

    // Keeps a wake-up that waits (a window, a stop, a continue, an end);
    // input, a deadline and the input's end are the waiter's own to act on.
    void keep(Port::Woke woke, Port& port) {
        switch (woke) {
        case Port::Woke::window:
            window_changed = true;
            return;
        case Port::Woke::stop:
            stop_asked = true;
            return;
        case Port::Woke::resumed:
            resumed = true;
            return;
        case Port::Woke::exit:
            exit_asked = port.exit();
            return;
        case Port::Woke::input:
        case Port::Woke::deadline:
        case Port::Woke::input_ended:
            return;
        }
    }
};

} // namespace yq
