#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/portable_math.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {


// NaN would pass through std::clamp unchanged, so non-finite input becomes 0 before it can reach
// the pitch or the position.
float unit(float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

// Heading about the up axis, degrees; 0 looks along +z, 90 along +x.
float yaw_of(const engine::GameObject& o) {
    const engine::Vec3 f = o.forward();
    return engine::atan2(f.x, f.z) / kRadPerDeg;
}

}  // namespace

void PlayerController::install(engine::World& world, Hooks hooks) {
    world.context().get_or_emplace<Hooks>() = std::move(hooks);
}

// With nothing installed this yields a shared empty set, so callers test just the hook they want.
// An installed set is returned by reference into the world's context, and a later install assigns
// over it.
const PlayerController::Hooks& PlayerController::hooks(const engine::World& world) {
    static const Hooks none{};
    const Hooks* installed = world.context().find<Hooks>();
    return installed != nullptr ? *installed : none;
}

void PlayerController::visit_fields(engine::FieldVisitor& v) {
    v.field("autoFire", autoFire);
    v.field("hitPoints", hitPoints);
    v.field("maxHitPoints", maxHitPoints);
    v.field("healthRegeneration", healthRegeneration);
    v.field("regenerationRate", regenerationRate);
    v.field("regenerationDelay", regenerationDelay);
    v.field("moveSpeed", moveSpeed);
    v.field("turnSpeed", turnSpeed);
    v.field("radius", radius);
    v.field("painFlash", painFlash);
    v.field("crosshair", crosshair);
    v.field("hitMarker", hitMarker);
    v.field("weapons", weapons);
    v.field("root", root);
}

void PlayerController::visit_handlers(engine::Handlers& h) {
    h.on("Fire", [&] { fire(); });
    h.on("ThrowGrenade", [&] { throw_grenade(); });
}

void PlayerController::start() {
    // The overlays are flashes: whatever the scene left showing goes until something happens.
    engine::show(painFlash, false);
    engine::show(hitMarker, false);
    if (const auto& hook = hooks(world()).on_start) {
        const auto run = hook;  // the hook may install others
        run(*this);
    }
}

// The object that turns and moves: the root if it resolves, else the parent, else this object. The
// eye position still comes from this object.
engine::GameObject& PlayerController::body() const {
    if (engine::GameObject* r = root.get()) return *r;
    if (engine::GameObject* p = object().parent()) return *p;
    return object();
}

WeaponSet* PlayerController::weapon_set() const {
    if (WeaponSet* set = weapons.get()) return set;
    return body().get_in_children<WeaponSet>();
}

engine::Vec3 PlayerController::eye() const { return object().position(); }

engine::Vec3 PlayerController::view_direction() const {
    const float yaw = yaw_of(body()) * kRadPerDeg;
    const float pitch = pitch_ * kRadPerDeg;
    return {engine::sin(yaw) * engine::cos(pitch), engine::sin(pitch), engine::cos(yaw) * engine::cos(pitch)};
}

Enemy* PlayerController::aimed_enemy(float range, engine::GameObject** zone) const {
    const ShotHit hit = trace_shot(world(), eye(), view_direction(), range);
    if (zone != nullptr) *zone = hit.zone;
    return hit.enemy;
}

void PlayerController::set_pitch(float degrees) {
    if (std::isfinite(degrees)) pitch_ = std::clamp(degrees, -kMaxPitch, kMaxPitch);
}

// Takes degrees relative to the present view, and one non-finite value rejects both. The rotation
// is rebuilt from the heading alone, so any tilt of the body is dropped.
void PlayerController::look(float yaw, float pitch) {
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    engine::GameObject& b = body();
    b.set_rotation(engine::Quat::axis_angle({0, 1, 0}, yaw_of(b) + yaw));
    set_pitch(pitch_ + pitch);
}

void PlayerController::update() {
    const double dt = world().time().delta;
    // Runs before the death check so that the flash of the fatal hit still fades.
    tick_overlays(dt);
    if (died_) return;
    // Nothing moves, fires or regenerates while time stands still.
    if (!(dt > 0)) return;
    const auto fdt = static_cast<float>(dt);

    engine::GameObject& b = body();
    if (const float turn = unit(input.turn); turn != 0) {
        b.set_rotation(engine::Quat::axis_angle({0, 1, 0}, turn * turnSpeed * fdt) * b.rotation());
    }
    pitch_ = std::clamp(pitch_ + unit(input.pitch) * turnSpeed * fdt, -kMaxPitch, kMaxPitch);
    // Comes after the turn, so the step follows this frame's new heading.
    move(unit(input.forward), unit(input.strafe), fdt);

    // Regeneration switches on once per quiet spell; whoever clears it in between (the game
    // does above a threshold) keeps it off until the next hurt and quiet spell.
    quiet_ += dt;
    // The slack lets summed frame times that land a hair short of the delay still count as having
    // reached it.
    if (!quiet_spell_done_ && quiet_ + 1e-6 >= static_cast<double>(regenerationDelay)) {
        quiet_spell_done_ = true;
        healthRegeneration = true;
    }
    // Testing against the cap first keeps hit points already above it from being pulled down by
    // the min.
    if (healthRegeneration && hitPoints < kRegenerationCap) {
        hitPoints = std::min(kRegenerationCap, hitPoints + regenerationRate * fdt);
    }

    WeaponSet* set = weapon_set();
    Weapon* weapon = set != nullptr ? set->current() : nullptr;
    // The aiming trace runs only when autoFire is on and fire is not held. Calling every frame is
    // fine, as the weapon refuses until its interval or reload is over.
    if (weapon != nullptr && (input.fire || (autoFire && aimed_enemy(weapon->range) != nullptr))) {
        weapon->fire(*this);
    }
}

void PlayerController::move(float forward, float strafe, float dt) {
    float length = engine::hypot(forward, strafe);
    if (length <= 0) return;
    if (length > 1) {
        forward /= length;
        strafe /= length;
    }
    engine::GameObject& b = body();
    const float yaw = yaw_of(b) * kRadPerDeg;
    const engine::Vec3 ahead{engine::sin(yaw), 0, engine::cos(yaw)};
    const engine::Vec3 right{engine::cos(yaw), 0, -engine::sin(yaw)};
    const engine::Vec3 delta = (ahead * forward + right * strafe) * (moveSpeed * dt);
    const engine::Vec3 from = b.position();
    FloorPlan* plan = FloorPlan::active(world(), floor_);
    b.set_position(plan != nullptr ? plan->slide(from, delta, radius) : from + delta);
}

void PlayerController::tick_overlays(double dt) {
    if (pain_left_ > 0) {
        pain_left_ -= dt;
        if (pain_left_ <= 1e-6) engine::show(painFlash, false);
    }
    if (marker_left_ > 0) {
        marker_left_ -= dt;
        if (marker_left_ <= 1e-6) engine::show(hitMarker, false);
    }
}

void PlayerController::apply_damage(float amount) {
    if (died_ || !(amount > 0)) return;
    hitPoints = std::max(0.0f, hitPoints - amount);
    hurt_real_ = world().time().real_time;
    engine::show(painFlash, true);
    pain_left_ = kPainFlashTime;
    healthRegeneration = false;
    quiet_ = 0;
    quiet_spell_done_ = false;
    if (hitPoints <= 0) die();
}

void PlayerController::heal(float amount, bool ordinary) {
    if (died_ || !(amount > 0)) return;
    // Healing that is not ordinary counts half: an amount of 20 adds 10.
    const float gain = ordinary ? amount : amount * 0.5f;
    // A player already above the cap (set so by the game) keeps what he has.
    if (hitPoints < maxHitPoints) hitPoints = std::min(maxHitPoints, hitPoints + gain);
}

void PlayerController::die() {
    if (died_) return;
    died_ = true;
    died_real_ = world().time().real_time;
    if (const auto& hook = hooks(world()).on_death) {
        const auto run = hook;
        run(*this);
    }
    // The framework's own handling comes after the game's hook.
    dead_ = true;
    input = {};
    healthRegeneration = false;
    engine::show(crosshair, false);
}

void PlayerController::show_hit_marker() {
    engine::show(hitMarker, true);
    marker_left_ = kHitMarkerTime;
}

// Gives 0 when zoom is not held, the player has died, no weapon is in hand or the weapon has no
// positive zoom value.
float PlayerController::zoom_field_of_view() const {
    if (!input.zoom || died_) return 0.0f;
    WeaponSet* set = weapon_set();
    const Weapon* weapon = set != nullptr ? set->current() : nullptr;
    return weapon != nullptr && weapon->zoomFieldOfView > 0 ? weapon->zoomFieldOfView : 0.0f;
}

void PlayerController::note_shot() { last_shot_real_ = world().time().real_time; }

bool PlayerController::fire() {
    if (died_) return false;
    WeaponSet* set = weapon_set();
    Weapon* weapon = set != nullptr ? set->current() : nullptr;
    return weapon != nullptr && weapon->fire(*this);
}

// Looks the grenade up by its flag among the set's weapons, so it is thrown without changing the
// one in hand.
bool PlayerController::throw_grenade() {
    if (died_) return false;
    WeaponSet* set = weapon_set();
    Weapon* grenade = set != nullptr ? set->grenade_weapon() : nullptr;
    return grenade != nullptr && grenade->fire(*this);
}

}  // namespace fps
