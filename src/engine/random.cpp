/*
 * Draws uniform integers and floats from one generator, whose state carries over from draw to
 * draw.
 */
#include "engine/random.h"

#include "engine/check.h"

namespace engine {

int Random::range(int lo, int hi) {
    SORTIE_CHECK(lo <= hi, "Random::range needs lo <= hi");
    return std::uniform_int_distribution<int>(lo, hi)(gen_);
}

float Random::range_float(float lo, float hi) {
    // An empty or reversed range, or a NaN bound, gives lo without using the generator.
    if (!(lo < hi)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(gen_);
}

}  // namespace engine
