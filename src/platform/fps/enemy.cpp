#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/portable_math.h"
#include "engine/world.h"
#include "platform/fps/effects.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {

constexpr double kFallSeconds = 1.0;
constexpr float kFallDegrees = 90.0f;

}  // namespace

// ---- HitZone ----

void HitZone::visit_fields(engine::FieldVisitor& v) { v.field("multiplier", multiplier); }

// ---- BodyRemoval ----

BodyRemoval::BodyRemoval() {
    // Not yet part of an object, so this only sets the flag: no callbacks run.
    set_enabled(false);
}

void BodyRemoval::visit_fields(engine::FieldVisitor& v) { v.field("delay", delay); }

void BodyRemoval::on_enable() {
    // Drops a removal still waiting under this name, so that two countdowns cannot run side by
    // side.
    stop_sequence("BodyRemoval");
    start_sequence(remove(), "BodyRemoval");
}

void BodyRemoval::on_disable() { stop_sequence("BodyRemoval"); }

engine::Sequence BodyRemoval::remove() {
    co_await engine::seconds(delay);
    // The sequence dies with this component, so the object is still there; the body is the
    // object of the enemy this component belongs to.
    engine::GameObject* body = &object();
    // Climbs from this component's own object, so a BodyRemoval on a child still removes the whole
    // enemy. With no Enemy on the way up, only its own object goes.
    for (engine::GameObject* o = &object(); o != nullptr; o = o->parent()) {
        if (o->get<Enemy>() != nullptr) {
            body = o;
            break;
        }
    }
    // Has to come last: destroying the body takes this component with it.
    world().destroy(*body);
}

// ---- Enemy ----

void Enemy::install(engine::World& world, Hooks hooks) { world.context().get_or_emplace<Hooks>() = std::move(hooks); }

const Enemy::Hooks& Enemy::hooks(const engine::World& world) {
    // Static because a reference is returned: the empty set must outlive the call.
    static const Hooks none{};
    const Hooks* installed = world.context().find<Hooks>();
    return installed != nullptr ? *installed : none;
}

void Enemy::visit_fields(engine::FieldVisitor& v) {
    v.field("health", health);
    v.field("moveSpeed", moveSpeed);
    v.field("sightRange", sightRange);
    v.field("attackRange", attackRange);
    v.field("fireInterval", fireInterval);
    v.field("shotDamage", shotDamage);
    v.field("accuracy", accuracy);
    v.field("radius", radius);
    v.field("bodyPart", bodyPart);
    v.field("points", points);
    v.field("isDead", isDead);
}

void Enemy::start() {
    // The first shot comes one interval after the player is first seen.
    cooldown_ = fireInterval;
    if (const auto& hook = hooks(world()).on_start) {
        const auto run = hook;  // the hook may install others
        run(*this);
    }
}

void Enemy::update() {
    const double dt = world().time().delta;
    if (!(dt > 0)) return;
    if (dying_ && fall_ < kFallSeconds) {
        // Cuts the last step so that the fall adds up to 90 degrees however the frames land: with
        // 0.95 s done and dt 0.1, only 0.05 s counts, which is 4.5 degrees.
        const double step = std::min(dt, kFallSeconds - fall_);
        fall_ += step;
        engine::GameObject& o = object();
        const auto degrees = static_cast<float>(step / kFallSeconds) * kFallDegrees;
        o.set_local_rotation(o.local_rotation() * engine::Quat::axis_angle({1, 0, 0}, degrees));
    }
    // Stands after the fall, since a dead enemy still has to finish falling.
    if (isDead) return;
    PlayerController* player = player_.get();
    if (player == nullptr || !player->is_active_and_enabled()) {
        player = world().find_component<PlayerController>();
        player_.set(player);
    }
    if (player == nullptr || player->dead()) return;
    chase(*player, dt);
}

void Enemy::chase(PlayerController& player, double dt) {
    engine::GameObject& me = object();
    const engine::Vec3 from = me.position();
    const engine::Vec3 target = player.body().position();
    const float dx = target.x - from.x;
    const float dz = target.z - from.z;
    const float distance = engine::hypot(dx, dz);
    if (distance > sightRange) return;
    FloorPlan* plan = FloorPlan::active(world(), floor_);
    if (plan != nullptr && !plan->clear_line(from, target)) return;

    if (distance > 1e-4f) me.set_rotation(engine::Quat::axis_angle({0, 1, 0}, engine::atan2(dx, dz) / kRadPerDeg));
    const auto fdt = static_cast<float>(dt);
    if (distance > attackRange) {
        const float step = std::min(moveSpeed * fdt, distance - attackRange);
        const engine::Vec3 delta{dx / distance * step, 0, dz / distance * step};
        me.set_position(plan != nullptr ? plan->slide(from, delta, radius) : from + delta);
    }
    cooldown_ = std::max(0.0, cooldown_ - dt);
    if (distance <= attackRange && cooldown_ <= 1e-6) {  // slack: float intervals
        cooldown_ = fireInterval;
        raise_effect(world(), "enemy_shot", from);
        if (world().random().range_float(0.0f, 1.0f) < accuracy) {
            raise_effect(world(), "player_hurt", from);
            player.apply_damage(shotDamage);
        }
    }
}

void Enemy::apply_damage(float amount, engine::GameObject* zone) {
    if (isDead || !(amount > 0)) return;
    // Written before die(), so that the death hook can read which zone took the last hit; a blast
    // leaves it empty.
    bodyPart = zone != nullptr ? zone->name() : std::string();
    health = std::max(0.0f, health - amount);
    if (health <= 0) die();
}

void Enemy::die() {
    if (isDead) return;
    isDead = true;
    raise_effect(world(), "enemy_death", object().position());
    if (const auto& hook = hooks(world()).on_death) {
        const auto run = hook;
        run(*this);
        return;
    }
    start_death_animation();
    enable_body_removal();
}

void Enemy::start_death_animation() {
    // A repeated call must not set fall_ back to 0, or the body would turn past 90 degrees.
    if (dying_) return;
    dying_ = true;
    fall_ = 0;
}

void Enemy::enable_body_removal() {
    // Enabling is what starts the countdown, through on_enable().
    if (BodyRemoval* removal = object().get_in_children<BodyRemoval>()) removal->set_enabled(true);
}

}  // namespace fps
