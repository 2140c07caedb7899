#pragma once
// The world's one random generator: seedable so that a run can be repeated.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}

    void seed(std::uint64_t seed) { gen_.seed(seed); }

    /// A uniform integer from `lo` to `hi`, both included. Checked: lo <= hi.
    [[nodiscard]] int range(int lo, int hi);
    /// A uniform float in [lo, hi).
    [[nodiscard]] float range_float(float lo, float hi);

private:
    std::mt19937_64 gen_;
};

}  // namespace engine
