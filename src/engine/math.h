#pragma once
// Small value types for transforms and colours.

#include <cmath>

namespace engine {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend constexpr bool operator==(Vec3, Vec3) = default;
    [[nodiscard]] float length() const { return std::sqrt(x * x + y * y + z * z); }
    [[nodiscard]] constexpr float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
};

/// A rotation as a unit quaternion.
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;

    /// Rotation about a unit axis by `degrees`.
    [[nodiscard]] static Quat axis_angle(Vec3 axis, float degrees);
    /// Yaw (about y), then pitch (about x), then roll (about z), in degrees, as scene files write
    /// rotations.
    [[nodiscard]] static Quat euler(Vec3 degrees);
    /// The angles `euler` would take to give this rotation (degrees, yaw in -180..180).
    [[nodiscard]] Vec3 to_euler() const;

    [[nodiscard]] Vec3 rotate(Vec3 v) const;
    [[nodiscard]] Quat inverse() const { return {w, -x, -y, -z}; }
    friend Quat operator*(Quat a, Quat b);
    friend constexpr bool operator==(Quat, Quat) = default;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace engine
