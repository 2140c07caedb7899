#pragma once
// Functions of the game's angles and decays that give the same float on every C library. The
// standard ones are each library's own approximations (glibc's and the browser build's musl
// differ in the last bit now and then), and one bit of an aim or a step, fed back frame after
// frame, plays another game from the same seed. These are computed in double by this file's own
// steps, which IEEE arithmetic makes the same everywhere, and rounded to float; each is within a
// float's last bit of the exact value.

namespace engine {

/// Radians; arguments beyond ±800000 fall back to the C library's.
[[nodiscard]] float sin(float radians);
[[nodiscard]] float cos(float radians);
/// The angle of (x, y) in radians, in [-pi, pi], with the standard's signed zeros and infinities.
[[nodiscard]] float atan2(float y, float x);
/// For x in [-1, 1]; NaN outside it.
[[nodiscard]] float asin(float x);
[[nodiscard]] float exp(float x);
/// sqrt(x² + y²) without overflow; infinite when either is, whatever the other.
[[nodiscard]] float hypot(float x, float y);
/// The same of doubles, within a bit of the exact value (the sum's rounding, then sqrt's).
[[nodiscard]] double hypot(double x, double y);

// A double would be rounded to float on its way in without a word.
double sin(double) = delete;
double cos(double) = delete;
double atan2(double, double) = delete;
double asin(double) = delete;
double exp(double) = delete;

}  // namespace engine
