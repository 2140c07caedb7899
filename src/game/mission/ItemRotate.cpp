#include "game/mission/ItemRotate.h"

#include <cmath>

#include "engine/math.h"
#include "engine/world.h"

namespace game {

namespace {

// A turn applied every frame for a whole mission would let rounding grow the quaternion's
// length; kept at unit length, it stays a pure rotation.
engine::Quat Normalised(engine::Quat q) {
    const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (n == 0.0f) return {};
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

}  // namespace

void ItemRotate::update() {
    if (!rotate) return;
    const double degrees = static_cast<double>(rotationSpeed) * world().time().delta;
    if (degrees == 0.0) return;  // paused: nothing to turn, and no drift from renormalising
    engine::GameObject& o = object();
    // Applied on the right: the turn is about the object's own up axis, not the world's.
    o.set_local_rotation(
        Normalised(o.local_rotation() * engine::Quat::axis_angle({0, 1, 0}, static_cast<float>(degrees))));
}

}  // namespace game
