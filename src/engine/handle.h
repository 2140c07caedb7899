#pragma once
// Handles to objects that can die: an index plus a generation, so a stale handle is detected
// instead of followed.

#include <cstdint>

namespace engine {

struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 never names a live object.

    [[nodiscard]] constexpr bool empty() const { return generation == 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
};

}  // namespace engine
