#include <cmath>
#include <limits>
#include <optional>

#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "platform/fps/ammo_readout.h"
#include "platform/fps/cues.h"
#include "platform/fps/fps.h"
#include "platform/fps/level_look.h"

namespace fps {

namespace {

// Distance along the unit ray `d` from `o` to where it enters the collider (0 from inside).
std::optional<float> ray_enters(const engine::Collider& c, engine::Vec3 o, engine::Vec3 d) {
    if (const auto* sphere = dynamic_cast<const engine::SphereCollider*>(&c)) {
        const engine::Vec3 s = sphere->object().lossy_scale();
        // The largest axis scale counts, so an unevenly scaled sphere is still tested as a sphere:
        // radius 0.5 at scale (1, 2, 1) gives 1.
        const float r = sphere->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        const engine::Vec3 oc = o - sphere->world_center();
        const float b = oc.dot(d);
        // From |oc + t*d| = r with d of length 1, t is -b minus or plus the root. A sphere of
        // radius 1 centred 10 units ahead gives b = -10 and disc = 1, so the ray enters at 9.
        const float disc = b * b - (oc.dot(oc) - r * r);
        if (disc < 0) return std::nullopt;
        const float root = std::sqrt(disc);
        if (-b + root < 0) return std::nullopt;  // behind the origin
        return std::max(0.0f, -b - root);
    }
    // Boxes (and anything else) by their world bounds.
    const engine::Aabb box = c.bounds();
    // `near` becomes the last entry into the three pairs of faces and `far` the first exit; once
    // they cross, the ray misses. Starting `near` at 0 yields 0 from inside and rejects a box
    // behind the origin.
    float near = 0.0f;
    float far = std::numeric_limits<float>::infinity();
    const float origin[3] = {o.x, o.y, o.z};
    const float dir[3] = {d.x, d.y, d.z};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to these faces cannot be divided by its direction; it can only hit when
        // the origin already lies between them.
        if (std::fabs(dir[axis]) < 1e-12f) {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) return std::nullopt;
            continue;
        }
        float t1 = (lo[axis] - origin[axis]) / dir[axis];
        float t2 = (hi[axis] - origin[axis]) / dir[axis];
        if (t1 > t2) std::swap(t1, t2);
        near = std::max(near, t1);
        far = std::min(far, t2);
        if (near > far) return std::nullopt;
    }
    return near;
}

}  // namespace

ShotHit trace_shot(engine::World& world, engine::Vec3 origin, engine::Vec3 direction, float range) {
    ShotHit best;
    const float len = direction.length();
    if (!(len > 0) || !(range > 0)) return best;
    const engine::Vec3 d = direction * (1.0f / len);
    float limit = range;
    if (const FloorPlan* plan = FloorPlan::active(world)) limit = plan->ray_to_wall(origin, d, range);

    float nearest = std::numeric_limits<float>::infinity();
    auto consider = [&](const engine::GameObject& on, bool triggers, auto&& take) {
        for (const auto& c : on.components()) {
            const auto* col = dynamic_cast<const engine::Collider*>(c.get());
            if (col == nullptr || !col->is_active_and_enabled() || (col->is_trigger && !triggers)) continue;
            // A collider exactly at the wall's distance still counts. On a tie the earlier one
            // stays, so enemies win over explosives.
            if (const auto t = ray_enters(*col, origin, d); t && *t <= limit && *t < nearest) {
                nearest = *t;
                take();
            }
        }
    };
    for (Enemy* e : world.view<Enemy>()) {
        if (e->isDead) continue;
        for (HitZone* z : e->object().get_all_in_children<HitZone>(false)) {
            if (!z->is_active_and_enabled()) continue;
            consider(z->object(), true, [&] { best = ShotHit{e, &z->object(), nullptr, 0}; });
        }
    }
    for (Explosive* x : world.view<Explosive>()) {
        if (x->exploded() || !(x->health > 0) || x->fuse >= 0) continue;
        consider(x->object(), false, [&] { best = ShotHit{nullptr, nullptr, x, 0}; });
    }
    // The callbacks above leave the distance at 0; it is filled in once, when the nearest is
    // final.
    best.distance = best.hit() ? nearest : limit;
    return best;
}

void register_components(engine::ComponentRegistry& registry) {
    registry.add<FloorPlan>();
    registry.add<Weapon>();
    registry.add<WeaponSet>();
    registry.add<PlayerController>();
    registry.add<HitZone>();
    registry.add<BodyRemoval>();
    registry.add<Enemy>();
    registry.add<HealthItem>();
    registry.add<AmmoItem>();
    registry.add<GrenadeItem>();
    registry.add<WeaponItem>();
    registry.add<Explosive>();
    registry.add<OnEffect>();
    registry.add<AmmoReadout>();
    registry.add<LevelLook>();
}

}  // namespace fps
