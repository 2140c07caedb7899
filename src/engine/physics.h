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

class Collider : public Component {
public:
    Vec3 center{};           ///< offset from the object, in its local space
    bool is_trigger = false; ///< a volume that reports entries instead of blocking
    bool dynamic = false;    ///< a moving body; static pairs are never tested

    void visit_fields(FieldVisitor& v) override;
    /// The world-space box around the collider.
    [[nodiscard]] virtual Aabb bounds() const = 0;
    [[nodiscard]] bool overlaps(const Collider& other) const;
    /// The centre in world space.
    [[nodiscard]] Vec3 world_center() const;

protected:
    [[nodiscard]] virtual float sphere_radius() const { return -1.0f; }  ///< < 0: not a sphere
};

class SphereCollider final : public Collider {
public:
    static constexpr std::string_view kType = "SphereCollider";
    float radius = 0.5f;
    void visit_fields(FieldVisitor& v) override;
    [[nodiscard]] Aabb bounds() const override;

protected:
    [[nodiscard]] float sphere_radius() const override;
};

class BoxCollider final : public Collider {
public:
    static constexpr std::string_view kType = "BoxCollider";
    Vec3 size{1, 1, 1};
    void visit_fields(FieldVisitor& v) override;
    [[nodiscard]] Aabb bounds() const override;
};

}  // namespace engine
