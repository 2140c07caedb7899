#pragma once
// Cash and score arithmetic. Cash is a signed 32-bit integer in the store; sums that would leave
// that range stop at its limits instead of wrapping, so a long-lived save cannot turn rich into
// broke.

#include <cstdint>
#include <limits>

namespace game {

/// `value` clamped to the range of a signed 32-bit integer.
[[nodiscard]] constexpr std::int32_t saturate_int32(std::int64_t value) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < lo ? lo : (value > hi ? hi : value));
}

/// a + b, stopping at the limits of a signed 32-bit integer.
[[nodiscard]] constexpr std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    return saturate_int32(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b));
}

}  // namespace game
