// The engine's own floating-point text forms, which the browser build uses in place of the
// standard library's, read and written exactly as libstdc++'s are: the same shortest text for
// every value, and the same verdict, end and value for every text.

#include "engine/charconv.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

template <class T>
std::string standard_text(T v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}

template <class T>
std::string portable_text(T v) {
    char buffer[64];
    const auto [end, ec] = engine::portable::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}

TEST(PortableToChars, WritesTheStandardShortestTextOfChosenValues) {
    const double doubles[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.2 + 0.1, 1.6, 2.5, 100.0, 1234.5, 0.001, 1e-5, 1e-7,
                              1.0 / 60, 25.4, 1e15, 1e16, 123456789012345680.0, 1e21, 1e22, 1e23, 9007199254740993.0,
                              5e-324, 2.2250738585072014e-308, DBL_MAX, -DBL_MIN, 4.35, 0.3, 1e100, 65536.0,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const double v : doubles) EXPECT_EQ(portable_text(v), standard_text(v)) << "double " << v;
    const float floats[] = {0.0f, -0.0f, 1.6f, 0.1f, 1.0f / 3, 16777216.0f, 1e7f, 1e10f, 3.4028235e38f, 1e-45f,
                            1.17549435e-38f, -2.75f, 0.016666668f, 1e-3f, 123456.79f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()};
    for (const float v : floats) EXPECT_EQ(portable_text(v), standard_text(v)) << "float " << v;
}

// Every bit pattern is a value some sum could reach; a seeded sample of each width, and values
// of the size the game writes (positions, seconds, volumes).
TEST(PortableToChars, WritesTheStandardShortestTextOfSampledValues) {
    std::mt19937_64 draw(20240531);
    int mismatches = 0;
    for (int i = 0; i < 5000 && mismatches < 5; ++i) {
        const auto d = std::bit_cast<double>(draw());
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(draw()));
        const double game = static_cast<double>(static_cast<std::int64_t>(draw() % 2000001) - 1000000) / 1000;
        for (const auto& [got, want] : {std::pair{portable_text(d), standard_text(d)},
                                        std::pair{portable_text(f), standard_text(f)},
                                        std::pair{portable_text(static_cast<float>(game)),
                                                  standard_text(static_cast<float>(game))},
                                        std::pair{portable_text(game), standard_text(game)}}) {
            if (got != want) ++mismatches;
            EXPECT_EQ(got, want);
        }
    }
}

TEST(PortableToChars, RefusesABufferTooShort) {
    char buffer[3];
    const auto [end, ec] = engine::portable::to_chars(buffer, buffer + sizeof buffer, 1234.5);
    EXPECT_EQ(ec, std::errc::value_too_large);
    EXPECT_EQ(end, buffer + sizeof buffer);
}

template <class T>
void expect_same_reading(const std::string& text) {
    constexpr T untouched = static_cast<T>(-42.25);
    T standard = untouched;
    T portable = untouched;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto want = std::from_chars(first, last, standard);
    const auto got = engine::portable::from_chars(first, last, portable);
    EXPECT_EQ(got.ec, want.ec) << '"' << text << '"';
    EXPECT_EQ(got.ptr - first, want.ptr - first) << '"' << text << '"';
    if (std::isnan(standard)) {
        EXPECT_TRUE(std::isnan(portable)) << '"' << text << '"';
    } else {
        using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
        EXPECT_EQ(std::bit_cast<Bits>(portable), std::bit_cast<Bits>(standard))
            << '"' << text << "\" read " << portable << ", not " << standard;
    }
}

TEST(PortableFromChars, ReadsEveryTextAsTheStandardDoes) {
    const char* texts[] = {"1.5", "-0", "0", "42", "1e5", "1E-3", "1e", "1e+", "1e+x", ".5", "5.", ".", "-", "-.",
                           "+1", " 1", "", "inf", "-Infinity", "INFx", "infin", "nan", "-NaN", "nan(123)", "nan(",
                           "0x1p3", "0x", "1e400", "-1e400", "1e-400", "1e-310", "3.4028236e38", "1e-46",
                           "12abc", "1.5e-3x", "00012.50", "1..2", "9007199254740993", "0.1666666666666666666666",
                           "2.4703282292062327e-324"};
    for (const char* text : texts) {
        expect_same_reading<double>(text);
        expect_same_reading<float>(text);
    }
}

}  // namespace
