// The first draws of a few seeds, pinned. The same file is built with the preset's compiler and
// standard library and, at test time, by clang against libc++ (libcxx_known_answers.sh): a seed
// must play the same game whichever library the program was built with. It has its own main and
// no test framework because the installed gtest is built for libstdc++ only.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "engine/random.h"

namespace {

int failures = 0;

void fail_int(const char* what, std::uint64_t seed, int lo, int hi, int draw, long long got, long long want) {
    std::printf("FAIL %s: seed %#llx, range(%d, %d), draw %d: got %lld, want %lld\n", what,
                static_cast<unsigned long long>(seed), lo, hi, draw, got, want);
    ++failures;
}

void fail_float(const char* what, std::uint64_t seed, float lo, float hi, int draw, float got, float want) {
    std::printf("FAIL %s: seed %#llx, range_float(%a, %a), draw %d: got %a, want %a\n", what,
                static_cast<unsigned long long>(seed), static_cast<double>(lo), static_cast<double>(hi), draw,
                static_cast<double>(got), static_cast<double>(want));
    ++failures;
}

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();
constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15;

struct IntCase {
    std::uint64_t seed;
    int lo, hi;
    int draws[8];
};

// Small ranges as the game draws them (a 1-in-3 pick, a percentage), one across zero, the full
// range, and 2^31 + 1 values, where about every second raw draw is refused and drawn again.
constexpr IntCase kIntCases[] = {
    {1, 1, 3, {1, 1, 2, 1, 2, 3, 2, 1}},
    {1, 0, 99, {13, 13, 45, 2, 35, 91, 47, 7}},
    {1, -10, 10, {-8, -8, -1, -10, -3, 9, -1, -9}},
    {1, kMin, kMax, {-1572487841, -1561619888, -209530393, -2057185275, -640387726, 1766769362, -125618635, -1827830535}},
    {1, -1, kMax, {287497902, 968976626, 45149185, 1957126504, 1010932505, 159826555, 1364148653, 192099269}},
    {7, 1, 3, {3, 3, 1, 3, 1, 1, 3, 3}},
    {7, 0, 99, {75, 94, 11, 89, 14, 5, 83, 90}},
    {7, -10, 10, {5, 9, -8, 8, -8, -9, 7, 8}},
    {7, kMin, kMax, {1092576561, 1929733972, -1643193151, 1683254276, -1540726905, -1910860334, 1428175326, 1721038391}},
    {7, -1, kMax, {2038608809, 252145247, 1915368961, 303378370, 1787829486, 552242746, 1622950103, 662560372}},
    {kOdd, 1, 3, {3, 3, 2, 2, 1, 3, 3, 2}},
    {kOdd, 0, 99, {98, 71, 58, 47, 0, 89, 90, 38}},
    {kOdd, -10, 10, {10, 4, 2, 0, -10, 8, 8, -2}},
    {kOdd, kMin, kMax, {2082253655, 906835608, 350043682, -101265629, -2111398791, 1685951123, 1726336578, -495919141}},
    {kOdd, -1, kMax, {1527159627, 1248763664, 1023109008, 18042427, 1936910112, 825782252, 1240003122, 1025324625}},
};

struct FloatCase {
    std::uint64_t seed;
    float lo, hi;
    float draws[6];
};

// Exact floats: the unit interval, a weapon's spread around zero, and a wide interval.
constexpr FloatCase kFloatCases[] = {
    {1, 0.0f, 1.0f, {0x1.122de8p-3f, 0x1.175c9p-3f, 0x1.ce0b44p-2f, 0x1.5876p-6f, 0x1.6751d4p-2f, 0x1.d29d84p-1f}},
    {1, -0.05f, 0.05f, {-0x1.2beda4p-5f, -0x1.29dafap-5f, -0x1.3fb7ep-8f, -0x1.88608p-5f, -0x1.e893cp-7f, 0x1.50fc06p-5f}},
    {1, -100.0f, 250.0f, {-0x1.a9253cp+5f, -0x1.a20f74p+5f, 0x1.cf66dp+5f, -0x1.7290eap+6f, 0x1.6d078p+4f, 0x1.b5f35cp+7f}},
    {7, 0.0f, 1.0f, {0x1.823ecap-1f, 0x1.e60acep-1f, 0x1.e0edcp-4f, 0x1.c8a8d8p-1f, 0x1.2152f8p-3f, 0x1.c352ap-5f}},
    {7, -0.05f, 0.05f, {0x1.a0c8ecp-6f, 0x1.70114ap-5f, -0x1.396a0cp-5f, 0x1.410e26p-5f, -0x1.25dedp-5f, -0x1.6c77bep-5f}},
    {7, -100.0f, 250.0f, {0x1.4811d8p+7f, 0x1.d082c4p+7f, -0x1.d73d7ap+5f, 0x1.a856d8p+7f, -0x1.94709p+5f, -0x1.42deap+6f}},
    {kOdd, 0.0f, 1.0f, {0x1.f83956p-1f, 0x1.6c1a6cp-1f, 0x1.29ba7cp-1f, 0x1.e7db3cp-2f, 0x1.134ep-7f, 0x1.c8fb24p-1f}},
    {kOdd, -0.05f, 0.05f, {0x1.8d288ap-5f, 0x1.59ee24p-6f, 0x1.0b0fe8p-7f, -0x1.3509cp-9f, -0x1.92b7a6p-5f, 0x1.4191d2p-5f}},
    {kOdd, -100.0f, 250.0f, {0x1.e95e64p+7f, 0x1.29cc2p+7f, 0x1.9e19ecp+6f, 0x1.0afdbcp+6f, -0x1.843cdap+6f, 0x1.a8c75cp+7f}},
};

void pinned_draws() {
    for (const IntCase& c : kIntCases) {
        engine::Random random(c.seed);
        for (int i = 0; i < 8; ++i) {
            const int got = random.range(c.lo, c.hi);
            if (got != c.draws[i]) fail_int("pinned", c.seed, c.lo, c.hi, i, got, c.draws[i]);
        }
    }
    for (const FloatCase& c : kFloatCases) {
        engine::Random random(c.seed);
        for (int i = 0; i < 6; ++i) {
            const float got = random.range_float(c.lo, c.hi);
            if (got != c.draws[i]) fail_float("pinned", c.seed, c.lo, c.hi, i, got, c.draws[i]);
        }
    }
}

// The generator itself is the language's mt19937_64, whose 10,000th output from the default seed
// the standard states; and the ranges that divide 2^32 take the top bits of each output as they
// are, which ties the mapping to that generator draw by draw.
void raw_generator() {
    std::mt19937_64 standard;
    standard.discard(9999);
    if (standard() != 9981545732273789042ull) {
        std::printf("FAIL mt19937_64 is not the standard's generator\n");
        ++failures;
    }
    constexpr std::uint64_t kSeeds[] = {1, 7, kOdd};
    for (const std::uint64_t seed : kSeeds) {
        engine::Random eights(seed), full(seed), halves(seed);
        std::mt19937_64 a(seed), b(seed), c(seed);
        for (int i = 0; i < 1000; ++i) {
            const long long want_eight = static_cast<long long>(a() >> 61);
            const int eight = eights.range(0, 7);
            if (eight != want_eight) fail_int("power of two", seed, 0, 7, i, eight, want_eight);
            const long long want_full = kMin + static_cast<long long>(b() >> 32);
            const int any = full.range(kMin, kMax);
            if (any != want_full) fail_int("full range", seed, kMin, kMax, i, any, want_full);
            const long long want_half = static_cast<long long>(c() >> 33);
            const int half = halves.range(0, kMax);
            if (half != want_half) fail_int("power of two", seed, 0, kMax, i, half, want_half);
        }
    }
}

// One value is always that value; every draw lands inside its range, both ends reached.
void bounds() {
    struct Range {
        int lo, hi;
    };
    constexpr Range kRanges[] = {{5, 5}, {kMin, kMin}, {kMax, kMax}, {-3, -2}, {1, 3}, {kMax - 2, kMax}, {kMin, kMin + 2}};
    engine::Random random(42);
    for (const Range r : kRanges) {
        bool saw_lo = false, saw_hi = false;
        for (int i = 0; i < 2000; ++i) {
            const int got = random.range(r.lo, r.hi);
            if (got < r.lo || got > r.hi) fail_int("outside", 42, r.lo, r.hi, i, got, r.lo);
            saw_lo = saw_lo || got == r.lo;
            saw_hi = saw_hi || got == r.hi;
        }
        if (!saw_lo || !saw_hi) {
            std::printf("FAIL range(%d, %d) never reached one of its ends in 2000 draws\n", r.lo, r.hi);
            ++failures;
        }
    }
}

// Each of a few values comes up about as often as the others: a mapping that favours or never
// reaches one would be far outside these bounds (expected 20,000 each, deviation about 125).
void evenness() {
    engine::Random random(3);
    int counts[3] = {};
    for (int i = 0; i < 60000; ++i) ++counts[random.range(0, 2)];
    for (int v = 0; v < 3; ++v) {
        if (counts[v] < 19400 || counts[v] > 20600) {
            std::printf("FAIL range(0, 2) gave %d %d times in 60000 draws\n", v, counts[v]);
            ++failures;
        }
    }
    int below_half = 0;
    for (int i = 0; i < 60000; ++i) below_half += random.range_float(0.0f, 1.0f) < 0.5f ? 1 : 0;
    if (below_half < 29400 || below_half > 30600) {
        std::printf("FAIL range_float(0, 1) was below 0.5 %d times in 60000 draws\n", below_half);
        ++failures;
    }
}

// The float interval is half open even where rounding lands on its top, and an empty or
// reversed interval gives its low end.
void float_edges() {
    engine::Random random(9);
    const float one_up = std::nextafter(1.0f, 2.0f);
    struct Interval {
        float lo, hi;
    };
    const Interval kIntervals[] = {{1.0f, one_up}, {-1.0f, 1.0f}, {1e-30f, 1e30f}, {-0.05f, 0.05f}};
    for (const Interval in : kIntervals) {
        for (int i = 0; i < 20000; ++i) {
            const float got = random.range_float(in.lo, in.hi);
            if (!(got >= in.lo && got < in.hi)) fail_float("outside", 9, in.lo, in.hi, i, got, in.lo);
        }
    }
    if (random.range_float(2.0f, 2.0f) != 2.0f) fail_float("empty", 9, 2.0f, 2.0f, 0, 0.0f, 2.0f);
    if (random.range_float(3.0f, -3.0f) != 3.0f) fail_float("reversed", 9, 3.0f, -3.0f, 0, 0.0f, 3.0f);
}

}  // namespace

int main() {
    pinned_draws();
    raw_generator();
    bounds();
    evenness();
    float_edges();
#if defined(_LIBCPP_VERSION)
    const char* library = "libc++";
#elif defined(__GLIBCXX__)
    const char* library = "libstdc++";
#else
    const char* library = "another standard library";
#endif
    std::printf("seeded draws under %s: %s\n", library, failures == 0 ? "all known answers match" : "FAILED");
    return failures == 0 ? 0 : 1;
}
