/*
 * Works out where a collider sits in the world and tests two such places for contact. shape()
 * reads the object's world transform once, places the centre and passes both to the concrete
 * type's shape_at, which adds the world-aligned box. shapes_overlap then needs nothing but the two
 * results, and takes a non-negative radius as the mark of a sphere.
 */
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
    const GameObject::WorldTransform t = object().world_transform();
    // Scale, then rotate, then translate: the offset is in local space, so another order would put
    // the centre elsewhere.
    return t.position + t.rotation.rotate(center * t.scale);
}

ColliderShape Collider::shape() const {
    const GameObject::WorldTransform t = object().world_transform();
    return shape_at(t.position + t.rotation.rotate(center * t.scale), t);
}

bool shapes_overlap(const ColliderShape& a, const ColliderShape& b) {
    const Aabb& x = a.box;
    const Aabb& y = b.box;
    // The boxes decide for two boxes, and rule out every other pair that is apart.
    if (!(x.min.x <= y.max.x && y.min.x <= x.max.x && x.min.y <= y.max.y && y.min.y <= x.max.y && x.min.z <= y.max.z &&
          y.min.z <= x.max.z)) {
        return false;
    }
    if (a.radius >= 0 && b.radius >= 0) return (a.center - b.center).length() <= a.radius + b.radius;
    if (a.radius >= 0 || b.radius >= 0) {
        const ColliderShape& sphere = a.radius >= 0 ? a : b;
        const Aabb& box = a.radius >= 0 ? b.box : a.box;
        const Vec3 c = sphere.center;
        // Clamping gives the box's closest point to the centre; a centre inside the box is its own
        // closest point, at distance 0.
        const Vec3 nearest{std::clamp(c.x, box.min.x, box.max.x), std::clamp(c.y, box.min.y, box.max.y),
                           std::clamp(c.z, box.min.z, box.max.z)};
        return (c - nearest).length() <= sphere.radius;
    }
    return true;
}

void SphereCollider::visit_fields(FieldVisitor& v) {
    Collider::visit_fields(v);
    v.field("radius", radius);
}

ColliderShape SphereCollider::shape_at(Vec3 c, const GameObject::WorldTransform& t) const {
    // The largest axis scale counts, whatever its sign: radius 0.5 under scale (1, -3, 2) gives
    // 1.5.
    const float r = radius * std::max({std::fabs(t.scale.x), std::fabs(t.scale.y), std::fabs(t.scale.z)});
    return {{{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}}, c, r};
}

void BoxCollider::visit_fields(FieldVisitor& v) {
    Collider::visit_fields(v);
    v.field("size", size);
}

ColliderShape BoxCollider::shape_at(Vec3 c, const GameObject::WorldTransform& t) const {
    const Vec3 half = size * t.scale * 0.5f;
    const Quat& r = t.rotation;
    // Extent of the rotated box along each world axis.
    const Vec3 ax = r.rotate({half.x, 0, 0});
    const Vec3 ay = r.rotate({0, half.y, 0});
    const Vec3 az = r.rotate({0, 0, half.z});
    // A unit cube turned 45 degrees about y gets e.x of about 0.354 + 0 + 0.354 = 0.707.
    const Vec3 e{std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x),
                 std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                 std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z)};
    return {{c - e, c + e}, c, -1.0f};
}

}  // namespace engine
