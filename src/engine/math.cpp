#include "engine/math.h"

#include "engine/portable_math.h"

#include <numbers>

namespace engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
}

Quat Quat::axis_angle(Vec3 axis, float degrees) {
    const float half = degrees * kDegToRad * 0.5f;
    const float s = engine::sin(half);
    return {engine::cos(half), axis.x * s, axis.y * s, axis.z * s};
}

Quat Quat::euler(Vec3 degrees) {
    return axis_angle({0, 1, 0}, degrees.y) * axis_angle({1, 0, 0}, degrees.x) * axis_angle({0, 0, 1}, degrees.z);
}

Vec3 Quat::to_euler() const {
    // Inverse of yaw * pitch * roll (Y, X, Z order).
    const float sinp = 2.0f * (w * x - y * z);
    float pitch;
    if (std::fabs(sinp) >= 1.0f) {
        pitch = std::copysign(90.0f, sinp);
    } else {
        pitch = engine::asin(sinp) / kDegToRad;
    }
    const float yaw = engine::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) / kDegToRad;
    const float roll = engine::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) / kDegToRad;
    return {pitch, yaw, roll};
}

Vec3 Quat::rotate(Vec3 v) const {
    // v + 2w(u x v) + 2u x (u x v), u the vector part: the product q v q* without forming it.
    const Vec3 u{x, y, z};
    auto cross = [](Vec3 a, Vec3 b) {
        return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
}

Quat operator*(Quat a, Quat b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

}  // namespace engine
