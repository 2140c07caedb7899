#include "engine/portable_math.h"

#include <cmath>
#include <limits>
#include <numbers>

// The reductions and polynomials are the classic ones of the freely distributed fdlibm (Sun's),
// trimmed to double arguments whose result is rounded to float: their last corrections, which
// only move the double's last bit, are left out.

namespace engine {

namespace {

constexpr double kPi = std::numbers::pi;

// sin and cos on [-pi/4, pi/4].
double sin_kernel(double x) {
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return x + x * z * (S1 + z * r);
}

double cos_kernel(double x) {
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + z * r);
}

constexpr double kLargestReduced = 800000.0;

// x less the nearest multiple n of pi/2, in three parts of pi/2 so that n·part is exact.
double reduce(double x, int& quadrant) {
    constexpr double kInvPio2 = 6.36619772367581382433e-01;
    constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_2 = 6.07710050630396597660e-11,
                     kPio2_3 = 2.02226624871116645580e-21;
    const double n = std::floor(x * kInvPio2 + 0.5);
    quadrant = static_cast<int>(static_cast<long long>(n) & 3);
    return ((x - n * kPio2_1) - n * kPio2_2) - n * kPio2_3;
}

double sin_d(double x) {
    if (std::fabs(x) < 7.450580596923828125e-9) return x;  // 2^-27: x itself, signed zero kept
    int q = 0;
    const double r = reduce(x, q);
    switch (q) {
        case 0: return sin_kernel(r);
        case 1: return cos_kernel(r);
        case 2: return -sin_kernel(r);
        default: return -cos_kernel(r);
    }
}

double cos_d(double x) {
    int q = 0;
    const double r = reduce(x, q);
    switch (q) {
        case 0: return cos_kernel(r);
        case 1: return -sin_kernel(r);
        case 2: return -cos_kernel(r);
        default: return sin_kernel(r);
    }
}

// atan of x >= 0: a fixed point nearest x, and the series about it.
double atan_d(double x) {
    constexpr double hi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01, 9.82793723247329054082e-01,
                             1.57079632679489655800e+00};
    constexpr double lo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17, 1.39033110312309984516e-17,
                             6.12323399573676603587e-17};
    constexpr double aT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
                             -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                             6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
                             -3.65315727442169155270e-02, 1.62858201153657823623e-02};
    if (x > 7.3786976294838206464e19) return hi[3] + lo[3];  // 2^66: atan is pi/2 to the last bit
    int id = -1;
    if (x < 0.4375) {
        if (x < 7.450580596923828125e-9) return x;  // 2^-27
    } else if (x < 1.1875) {
        if (x < 0.6875) {
            id = 0;
            x = (2.0 * x - 1.0) / (2.0 + x);
        } else {
            id = 1;
            x = (x - 1.0) / (x + 1.0);
        }
    } else if (x < 2.4375) {
        id = 2;
        x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {
        id = 3;
        x = -1.0 / x;
    }
    const double z = x * x;
    const double w = z * z;
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0) return x - x * (s1 + s2);
    return hi[id] - ((x * (s1 + s2) - lo[id]) - x);
}

double atan2_d(double y, double x) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (y == 0) return std::signbit(x) ? std::copysign(kPi, y) : y;
    if (x == 0) return std::copysign(kPi / 2, y);
    if (std::isinf(x)) {
        if (std::isinf(y)) return std::copysign(std::signbit(x) ? 3 * kPi / 4 : kPi / 4, y);
        return std::signbit(x) ? std::copysign(kPi, y) : std::copysign(0.0, y);
    }
    if (std::isinf(y)) return std::copysign(kPi / 2, y);
    const double a = atan_d(std::fabs(y / x));
    return std::copysign(x > 0 ? a : kPi - a, y);
}

double exp_d(double x) {
    constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10,
                     kInvLn2 = 1.44269504088896338700e+00;
    constexpr double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03,
                     P3 = 6.61375632143793436117e-05, P4 = -1.65339022054652515390e-06,
                     P5 = 4.13813679705723846039e-08;
    if (std::isnan(x)) return x;
    if (x > 709.782712893383973096) return std::numeric_limits<double>::infinity();
    if (x < -745.13321910194110842) return 0.0;
    if (std::fabs(x) < 3.725290298461914e-9) return 1.0 + x;  // 2^-28
    const double k = std::floor(x * kInvLn2 + 0.5);
    const double hi = x - k * kLn2Hi;
    const double lo = k * kLn2Lo;
    const double r = hi - lo;
    const double t = r * r;
    const double c = r - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    const double y = 1.0 - ((lo - (r * c) / (2.0 - c)) - hi);
    return std::ldexp(y, static_cast<int>(k));
}

}  // namespace

float sin(float radians) {
    // Written so that NaN falls back as well: reducing it would turn it into an integer.
    if (!(std::fabs(radians) <= kLargestReduced)) return std::sin(radians);
    return static_cast<float>(sin_d(radians));
}

float cos(float radians) {
    if (!(std::fabs(radians) <= kLargestReduced)) return std::cos(radians);
    return static_cast<float>(cos_d(radians));
}

float atan2(float y, float x) { return static_cast<float>(atan2_d(y, x)); }

float asin(float x) {
    const double d = x;
    if (!(std::fabs(d) <= 1.0)) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(atan2_d(d, std::sqrt((1.0 - d) * (1.0 + d))));
}

float exp(float x) { return static_cast<float>(exp_d(x)); }

float hypot(float x, float y) {
    if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<float>::infinity();
    const double dx = x;
    const double dy = y;
    // Squares of floats are exact in double, and the sum's one rounding and sqrt are IEEE's.
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

double hypot(double x, double y) {
    if (std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::infinity();
    // Scaled by a power of two (exact) when the squares could leave the double's range.
    const double big = std::fmax(std::fabs(x), std::fabs(y));
    if (big == 0 || std::isnan(big)) return std::fabs(x) + std::fabs(y);
    int e = 0;
    std::frexp(big, &e);
    if (e > 500 || e < -500) {
        const double a = std::ldexp(x, -e), b = std::ldexp(y, -e);
        return std::ldexp(std::sqrt(a * a + b * b), e);
    }
    return std::sqrt(x * x + y * y);
}

}  // namespace engine
