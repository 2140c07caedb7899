#include <algorithm>
#include <cmath>

#include "engine/portable_math.h"
#include "engine/physics.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace fps {

void Explosive::visit_fields(engine::FieldVisitor& v) {
    v.field("radius", radius);
    v.field("damage", damage);
    v.field("health", health);
    v.field("triggeredByContact", triggeredByContact);
    v.field("fuse", fuse);
    v.field("velocity", velocity);
}

void Explosive::update() {
    if (exploded_ || fuse < 0) return;
    const double dt = world().time().delta;
    if (!(dt > 0)) return;
    age_ += dt;
    engine::GameObject& o = object();
    engine::Vec3 p = o.position();
    const auto fdt = static_cast<float>(dt);
    // No bounce: a wall stops the part of the motion that would enter it.
    FloorPlan* plan = FloorPlan::active(world(), floor_);
    const float nx = p.x + velocity.x * fdt;
    if (plan != nullptr && plan->blocked(nx, p.z)) {
        velocity.x = 0;
    } else {
        p.x = nx;
    }
    const float nz = p.z + velocity.z * fdt;
    if (plan != nullptr && plan->blocked(p.x, nz)) {
        velocity.z = 0;
    } else {
        p.z = nz;
    }
    p.y += velocity.y * fdt;
    o.set_position(p);
    velocity = velocity * engine::exp(-kGrenadeDrag * fdt);
    if (age_ + 1e-6 >= static_cast<double>(fuse)) explode();  // slack: a float fuse
}

void Explosive::on_trigger_enter(engine::Collider& other) {
    if (triggeredByContact && other.dynamic) explode();
}

void Explosive::apply_damage(float amount) {
    if (exploded_ || !(amount > 0)) return;
    health -= amount;
    if (health <= 0) explode();
}

void Explosive::explode() {
    if (exploded_) return;
    exploded_ = true;
    engine::World& w = world();
    const engine::ObjectRef self(&object());
    const engine::Vec3 centre = object().position();
    BlastLog::of(w).add({centre, radius, w.time().real_time});
    auto distance = [&](engine::Vec3 p) { return engine::hypot(p.x - centre.x, p.z - centre.z); };
    auto blast = [&](engine::Vec3 p) {
        const float d = distance(p);
        return d < radius ? damage * (1.0f - d / radius) : 0.0f;
    };

    // Gather first: damage runs the game's death hooks, which may create, hide or destroy
    // objects; each target is checked again before it is touched.
    std::vector<engine::Ref<PlayerController>> players;
    std::vector<engine::Ref<Enemy>> enemies;
    std::vector<engine::Ref<Explosive>> others;
    for (PlayerController* p : w.view<PlayerController>()) players.emplace_back(p);
    for (Enemy* e : w.view<Enemy>()) {
        if (!e->isDead) enemies.emplace_back(e);
    }
    for (Explosive* x : w.view<Explosive>()) {
        if (x != this && !x->exploded()) others.emplace_back(x);
    }
    for (const auto& ref : players) {
        if (PlayerController* p = ref.get()) {
            if (const float hurt = blast(p->body().position()); hurt > 0) p->apply_damage(hurt);
        }
    }
    for (const auto& ref : enemies) {
        if (Enemy* e = ref.get(); e != nullptr && !e->isDead) {
            if (const float hurt = blast(e->object().position()); hurt > 0) e->apply_damage(hurt, nullptr);
        }
    }
    for (const auto& ref : others) {
        if (Explosive* x = ref.get(); x != nullptr && !x->exploded() && distance(x->object().position()) < radius) {
            x->explode();
        }
    }
    if (engine::GameObject* o = self.get()) w.destroy(*o);
}

void BlastLog::add(const Blast& blast) {
    // Forget what has burnt out, and keep a chain of barrels from growing the list for ever.
    std::erase_if(blasts_, [&](const Blast& b) { return blast.real_time - b.real_time > kBlastMemory; });
    // The list is in order of time, so the front entry is the oldest.
    if (blasts_.size() >= kMaxBlasts) blasts_.erase(blasts_.begin());
    blasts_.push_back(blast);
}

BlastLog& BlastLog::of(engine::World& world) { return world.context().get_or_emplace<BlastLog>(); }

}  // namespace fps
