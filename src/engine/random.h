#pragma once
// The world's one random generator: seedable so that a run can be repeated, and the same seed
// gives the same draws whichever standard library the game is built against. The engine of the
// generator (mt19937_64) is defined to the bit by the language, the distributions are not: the
// standard's uniform_int_distribution and uniform_real_distribution map its output differently in
// libstdc++ and libc++, so the mapping from raw output to a range is our own.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}

    void seed(std::uint64_t seed) { gen_.seed(seed); }

    /// A uniform integer from `lo` to `hi`, both included. Checked: lo <= hi.
    [[nodiscard]] int range(int lo, int hi);
    /// A uniform float in [lo, hi); `lo` itself when the interval is empty.
    [[nodiscard]] float range_float(float lo, float hi);

private:
    std::mt19937_64 gen_;
};

}  // namespace engine
