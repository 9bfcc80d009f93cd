#include "input/console_keys.hpp"

#include <vector>

#include "console/keys.hpp"
#include "input/key_codes.hpp"

namespace yq {

int ConsoleKeys::game_vk(int windows_vk) {
    if (windows_vk == 0 || windows_vk == win_vk::packet) return no_key;
    return vk_of_windows(windows_vk);
}

void ConsoleKeys::take(std::span<const ConsoleRecord> records, std::int64_t now_us) {
    using Type = InputEvent::Type;
    // Releases already counted with their press in this read.
    std::vector<bool> taken(records.size(), false);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ConsoleRecord& r = records[i];
        if (r.kind == ConsoleRecord::Kind::focus) {
            // Releases made in another window never come.
            if (!r.down) {
                down_.clear();
                keyboard_.focus_lost();
            }
            continue;
        }
        if (r.kind != ConsoleRecord::Kind::key) continue;
        int game = game_vk(r.vk);
        if (game == 0) continue;
        if (taken[i]) {
            keyboard_.report({game, Type::release, r.ctrl, false}, now_us);
            continue;
        }
        if (game == no_key) {
            // Text the input method or a paste delivered: a tap of no key.
            if (r.down) keyboard_.report({vk::other, Type::press, r.ctrl, false}, now_us);
            continue;
        }
        bool held = down_.contains(r.vk);
        if (!r.down) {
            if (held) release(r.vk, game, r.ctrl, now_us);
            continue;
        }
        if (!held) {
            // Is its release in this read too? Then it was a tap.
            std::size_t j = i + 1;
            while (j < records.size() && !(records[j].kind == ConsoleRecord::Kind::key &&
                                           records[j].vk == r.vk && !records[j].down))
                ++j;
            if (j < records.size()) {
                taken[j] = true;
                keyboard_.report({game, Type::press, r.ctrl, false}, now_us);
                continue;
            }
        }
        down_[r.vk] = game;
        keyboard_.report({game, held ? Type::repeat : Type::press, r.ctrl, true}, now_us);
    }
}

void ConsoleKeys::release(int windows_vk, int game, bool ctrl, std::int64_t now_us) {
    down_.erase(windows_vk);
    // Both Ctrl keys are one key to the game: up when both are.
    for (const auto& [other, its_game] : down_)
        if (its_game == game) return;
    keyboard_.report({game, InputEvent::Type::release, ctrl, true}, now_us);
}

void ConsoleKeys::confirm(std::int64_t now_us) {
    if (!probe_) return;
    std::vector<std::pair<int, int>> gone;
    for (const auto& [windows_vk, game] : down_)
        if (!probe_(windows_vk)) gone.emplace_back(windows_vk, game);
    for (const auto& [windows_vk, game] : gone)
        release(windows_vk, game, false, now_us);
}

} // namespace yq
