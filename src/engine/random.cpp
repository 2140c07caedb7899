#include "engine/random.h"

#include <cmath>

#include "engine/check.h"

namespace engine {

int Random::range(int lo, int hi) {
    SORTIE_CHECK(lo <= hi, "Random::range needs lo <= hi");
    // Lemire's multiply-and-shift on the top 32 bits of a draw: the high half of draw * count is
    // uniform in [0, count) once the few low halves below 2^32 mod count are drawn again. Every
    // int range has at most 2^32 values, so the product fits in 64 bits and no wider type is
    // needed. A count that divides 2^32 (a power of two, the full range) never draws again.
    const std::uint64_t count = std::uint64_t{static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo)} + 1;
    constexpr std::uint64_t low_mask = 0xffff'ffffu;
    std::uint64_t product = (gen_() >> 32) * count;
    if ((product & low_mask) < count) {
        const std::uint64_t threshold = ((low_mask + 1) - count) % count;
        while ((product & low_mask) < threshold) product = (gen_() >> 32) * count;
    }
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(product >> 32));
}

float Random::range_float(float lo, float hi) {
    if (!(lo < hi)) return lo;
    // The top 24 bits of a draw make every float of [0, 1) with the step 2^-24 equally likely.
    // Kept as separate statements so that no compiler fuses the multiply and the add: a fused
    // step rounds once instead of twice and would give another float on another machine.
    const float unit = static_cast<float>(gen_() >> 40) * 0x1p-24f;
    const float scaled = (hi - lo) * unit;
    const float value = lo + scaled;
    // Rounding can carry lo + (hi - lo) * unit up to hi itself; the interval is open there.
    return value < hi ? value : std::nextafter(hi, lo);
}

}  // namespace engine
