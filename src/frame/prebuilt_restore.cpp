/*
 * Keeps two buffers, one being filled while the other is read.
 */
#include "frame/prebuilt_restore.hpp"

#include <algorithm>

namespace yq {

void PrebuiltRestore::publish(std::string_view bytes) noexcept {
    int next = 1 - current_.load();
    std::size_t n = std::min(bytes.size(), capacity);
    std::copy_n(bytes.data(), n, text_[static_cast<std::size_t>(next)].data());
    size_[static_cast<std::size_t>(next)].store(n);
    // The switch comes last, so a handler interrupting the copy still gets the previous sequence
    // with its length.
    current_.store(next);
}

std::string_view PrebuiltRestore::bytes() const noexcept {
    auto i = static_cast<std::size_t>(current_.load());
    return {text_[i].data(), size_[i].load()};
}

} // namespace yq
