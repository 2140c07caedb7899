#pragma once
// Sphere and box colliders. Each trigger step the world pairs the active colliders in which at
// least one side is dynamic (a moving body: the player, an enemy, a thrown grenade) and sends an
// enter event for each pair that has just started to overlap: on_trigger_enter when either side
// is a trigger volume, on_collision_enter otherwise, to the components of both objects.

#include "engine/object.h"

namespace engine {

struct Aabb {
    Vec3 min, max;
};

/// A collider's place in the world for one trigger step: its box, and for a sphere its centre
/// and radius (radius < 0 for a box).
struct ColliderShape {
    Aabb box;
    Vec3 center;
    float radius = -1.0f;
};

/// True when the two shapes touch or overlap.
[[nodiscard]] bool shapes_overlap(const ColliderShape& a, const ColliderShape& b);

class Collider : public Component {
public:
    Vec3 center{};            ///< offset from the object, in its local space
    bool is_trigger = false;  ///< a volume that reports entries instead of blocking
    bool dynamic = false;     ///< a moving body; static pairs are never tested

    void visit_fields(FieldVisitor& v) override;
    /// The world-space box around the collider.
    [[nodiscard]] Aabb bounds() const { return shape().box; }
    [[nodiscard]] bool overlaps(const Collider& other) const { return shapes_overlap(shape(), other.shape()); }
    /// The world-space shape, worked out once per use.
    [[nodiscard]] ColliderShape shape() const;
    /// The centre in world space.
    [[nodiscard]] Vec3 world_center() const;

protected:
    /// The shape, given the world centre and the object's world transform.
    [[nodiscard]] virtual ColliderShape shape_at(Vec3 world_center, const GameObject::WorldTransform& t) const = 0;
};

class SphereCollider final : public Collider {
public:
    static constexpr std::string_view kType = "SphereCollider";
    float radius = 0.5f;
    void visit_fields(FieldVisitor& v) override;

protected:
    [[nodiscard]] ColliderShape shape_at(Vec3 world_center, const GameObject::WorldTransform& t) const override;
};

class BoxCollider final : public Collider {
public:
    static constexpr std::string_view kType = "BoxCollider";
    Vec3 size{1, 1, 1};
    void visit_fields(FieldVisitor& v) override;

protected:
    [[nodiscard]] ColliderShape shape_at(Vec3 world_center, const GameObject::WorldTransform& t) const override;
};

}  // namespace engine
