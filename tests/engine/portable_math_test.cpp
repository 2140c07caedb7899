// The game's own sin, cos, atan2, asin, exp and hypot: within a float's last bit of the exact
// value (the C library's double result stands in for it) over the ranges the game feeds them,
// and the standard's answers at the edges. That they agree across C libraries is what the
// browser build's demo comparison checks.

#include "engine/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = std::numbers::pi_v<float>;

// How many floats lie between got and the exact value's float neighbours: 0 when got is one of
// the two floats around it.
bool within_last_bit(float got, double exact) {
    const auto below = static_cast<float>(exact);
    return got == below || got == std::nextafter(below, kInf) || got == std::nextafter(below, -kInf);
}

TEST(PortableMath, StaysWithinTheLastBitOverTheGamesRanges) {
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> angle(-50 * kPi, 50 * kPi);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> decay(-80.0f, 10.0f);
    for (int i = 0; i < 20000; ++i) {
        const float a = angle(draw), x = coordinate(draw), y = coordinate(draw), u = unit(draw), d = decay(draw);
        ASSERT_TRUE(within_last_bit(engine::sin(a), std::sin(static_cast<double>(a)))) << "sin " << a;
        ASSERT_TRUE(within_last_bit(engine::cos(a), std::cos(static_cast<double>(a)))) << "cos " << a;
        ASSERT_TRUE(within_last_bit(engine::atan2(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x))))
            << "atan2 " << y << ", " << x;
        ASSERT_TRUE(within_last_bit(engine::asin(u), std::asin(static_cast<double>(u)))) << "asin " << u;
        ASSERT_TRUE(within_last_bit(engine::exp(d), std::exp(static_cast<double>(d)))) << "exp " << d;
        ASSERT_TRUE(within_last_bit(engine::hypot(x, y), std::hypot(static_cast<double>(x), static_cast<double>(y))))
            << "hypot " << x << ", " << y;
    }
}

TEST(PortableMath, GivesTheStandardAnswersAtTheEdges) {
    const struct {
        const char* what;
        float got;
        float want;
    } cases[] = {
        {"sin 0", engine::sin(0.0f), 0.0f},
        {"sin -0", engine::sin(-0.0f), -0.0f},
        {"cos 0", engine::cos(0.0f), 1.0f},
        {"sin pi/2", engine::sin(kPi / 2), 1.0f},
        {"atan2 +0, +1", engine::atan2(0.0f, 1.0f), 0.0f},
        {"atan2 -0, +1", engine::atan2(-0.0f, 1.0f), -0.0f},
        {"atan2 +0, -1", engine::atan2(0.0f, -1.0f), kPi},
        {"atan2 -0, -1", engine::atan2(-0.0f, -1.0f), -kPi},
        {"atan2 +0, -0", engine::atan2(0.0f, -0.0f), kPi},
        {"atan2 1, 0", engine::atan2(1.0f, 0.0f), kPi / 2},
        {"atan2 -1, 0", engine::atan2(-1.0f, 0.0f), -kPi / 2},
        {"atan2 1, 1", engine::atan2(1.0f, 1.0f), kPi / 4},
        {"atan2 -1, -1", engine::atan2(-1.0f, -1.0f), -3 * kPi / 4},
        {"atan2 inf, -inf", engine::atan2(kInf, -kInf), 3 * kPi / 4},
        {"atan2 1, inf", engine::atan2(1.0f, kInf), 0.0f},
        {"atan2 1, -inf", engine::atan2(1.0f, -kInf), kPi},
        {"atan2 -inf, 5", engine::atan2(-kInf, 5.0f), -kPi / 2},
        {"asin 1", engine::asin(1.0f), kPi / 2},
        {"asin -1", engine::asin(-1.0f), -kPi / 2},
        {"asin -0", engine::asin(-0.0f), -0.0f},
        {"exp 0", engine::exp(0.0f), 1.0f},
        {"exp 1", engine::exp(1.0f), std::numbers::e_v<float>},
        {"exp -inf", engine::exp(-kInf), 0.0f},
        {"exp inf", engine::exp(kInf), kInf},
        {"exp 100", engine::exp(100.0f), kInf},
        {"exp -200", engine::exp(-200.0f), 0.0f},
        {"hypot 3, 4", engine::hypot(3.0f, 4.0f), 5.0f},
        {"hypot inf, nan", engine::hypot(kInf, std::numeric_limits<float>::quiet_NaN()), kInf},
        {"hypot 3e38, 3e38", engine::hypot(3e38f, 3e38f), kInf},
        {"hypot -0, 0", engine::hypot(-0.0f, 0.0f), 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
        EXPECT_EQ(std::signbit(c.got), std::signbit(c.want)) << c.what;
    }
    EXPECT_TRUE(std::isnan(engine::asin(1.5f)));
    EXPECT_TRUE(std::isnan(engine::sin(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(engine::cos(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(engine::sin(kInf)));
    EXPECT_TRUE(std::isnan(engine::cos(-kInf)));
    EXPECT_TRUE(std::isnan(engine::atan2(std::numeric_limits<float>::quiet_NaN(), 1.0f)));
    EXPECT_DOUBLE_EQ(engine::hypot(3e300, 4e300), 5e300);
    EXPECT_DOUBLE_EQ(engine::hypot(3e-300, 4e-300), 5e-300);
    EXPECT_DOUBLE_EQ(engine::hypot(0.6, 0.8), 1.0);
}

}  // namespace
