#include "engine/physics.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Collider::visit_fields(FieldVisitor& v) {
    v.field("center", center);
    v.field("isTrigger", is_trigger);
    v.field("dynamic", dynamic);
}

Vec3 Collider::world_center() const {
    const GameObject& o = object();
    return o.position() + o.rotation().rotate(center * o.lossy_scale());
}

bool Collider::overlaps(const Collider& other) const {
    const float ra = sphere_radius();
    const float rb = other.sphere_radius();
    if (ra >= 0 && rb >= 0) {
        const float d = (world_center() - other.world_center()).length();
        return d <= ra + rb;
    }
    if (ra >= 0 || rb >= 0) {
        const Collider& sphere = ra >= 0 ? *this : other;
        const Collider& box = ra >= 0 ? other : *this;
        const float r = ra >= 0 ? ra : rb;
        const Aabb b = box.bounds();
        const Vec3 c = sphere.world_center();
        const Vec3 nearest{std::clamp(c.x, b.min.x, b.max.x), std::clamp(c.y, b.min.y, b.max.y),
                           std::clamp(c.z, b.min.z, b.max.z)};
        return (c - nearest).length() <= r;
    }
    const Aabb a = bounds();
    const Aabb b = other.bounds();
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

void SphereCollider::visit_fields(FieldVisitor& v) {
    Collider::visit_fields(v);
    v.field("radius", radius);
}

float SphereCollider::sphere_radius() const {
    const Vec3 s = object().lossy_scale();
    return radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

Aabb SphereCollider::bounds() const {
    const Vec3 c = world_center();
    const float r = sphere_radius();
    return {{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}};
}

void BoxCollider::visit_fields(FieldVisitor& v) {
    Collider::visit_fields(v);
    v.field("size", size);
}

Aabb BoxCollider::bounds() const {
    const GameObject& o = object();
    const Vec3 half = size * o.lossy_scale() * 0.5f;
    const Quat r = o.rotation();
    // Extent of the rotated box along each world axis.
    const Vec3 ax = r.rotate({half.x, 0, 0});
    const Vec3 ay = r.rotate({0, half.y, 0});
    const Vec3 az = r.rotate({0, 0, half.z});
    const Vec3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                 std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                 std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
    const Vec3 c = world_center();
    return {c - e, c + e};
}

}  // namespace engine
