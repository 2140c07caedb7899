#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/portable_math.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {

// A thrown grenade starts this far ahead of the thrower's body, clear of his own radius.
constexpr float kThrowAhead = 0.6f;
// Deadlines compare with this slack (far below a frame), so that a wait of whole frames ends on
// its frame although a float interval such as 0.1f is a little longer than six frames' sum.
constexpr double kTimeSlack = 1e-6;

// `direction` turned by `yaw` and `pitch` degrees.
engine::Vec3 deviate(engine::Vec3 direction, float yaw, float pitch) {
    const float len = direction.length();
    if (!(len > 0)) return direction;
    const engine::Vec3 d = direction * (1.0f / len);
    const float y = engine::atan2(d.x, d.z) + yaw * kRadPerDeg;
    const float p = std::clamp(engine::asin(std::clamp(d.y, -1.0f, 1.0f)) + pitch * kRadPerDeg,
                               -std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 2);
    return {engine::sin(y) * engine::cos(p), engine::sin(p), engine::cos(y) * engine::cos(p)};
}

}  // namespace

// ---- Weapon ----

void Weapon::visit_fields(engine::FieldVisitor& v) {
    v.field("hasWeapon", hasWeapon);
    v.field("ammo", ammo);
    v.field("bulletsLeft", bulletsLeft);
    v.field("magazine", magazine);
    v.field("damage", damage);
    v.field("pellets", pellets);
    v.field("spread", spread);
    v.field("range", range);
    v.field("fireInterval", fireInterval);
    v.field("reloadTime", reloadTime);
    v.field("grenade", grenade);
    v.field("thrown", thrown);
    v.field("melee", melee);
    v.field("throwSpeed", throwSpeed);
    v.field("zoomFieldOfView", zoomFieldOfView);
}

void Weapon::visit_handlers(engine::Handlers& h) {
    h.on("Reload", [&] { reload(); });
}

void Weapon::update() { finish_due_reload(); }

void Weapon::finish_due_reload() {
    if (!reloading_ || world().time().time + kTimeSlack < reload_done_at_) return;
    reloading_ = false;
    const std::int32_t room = std::max(0, magazine - bulletsLeft);
    const std::int32_t taken = std::min(room, std::max(0, ammo));
    bulletsLeft += taken;
    ammo -= taken;
}

bool Weapon::reload() {
    if (!hasWeapon || magazine <= 0 || melee || grenade) return false;
    finish_due_reload();
    if (reloading_ || bulletsLeft >= magazine || ammo <= 0) return false;
    reloading_ = true;
    reload_done_at_ = world().time().time + static_cast<double>(reloadTime);
    if (!(reloadTime > 0)) finish_due_reload();
    return true;
}

bool Weapon::fire(PlayerController& shooter) {
    if (!hasWeapon || shooter.dead()) return false;
    const engine::Time& time = world().time();
    if (!(time.scale > 0)) return false;
    finish_due_reload();
    if (reloading_ || time.time + kTimeSlack < ready_at_) return false;
    if (grenade) return throw_grenade(shooter);
    if (!melee) {
        if (magazine > 0) {
            if (bulletsLeft <= 0) {
                reload();
                return false;
            }
            --bulletsLeft;
        } else {
            if (ammo <= 0) return false;
            --ammo;
        }
    }
    ready_at_ = time.time + static_cast<double>(fireInterval);
    shooter.note_shot();
    shoot(shooter);
    if (!melee && magazine > 0 && bulletsLeft <= 0) reload();
    return true;
}

void Weapon::shoot(PlayerController& shooter) {
    engine::World& w = world();
    const engine::Vec3 eye = shooter.eye();
    const engine::Vec3 view = shooter.view_direction();
    bool hit_any = false;
    for (std::int32_t i = 0; i < std::max<std::int32_t>(1, pellets); ++i) {
        engine::Vec3 dir = view;
        if (spread > 0) {
            // Drawn one at a time: as two arguments of one call, which is drawn first is the
            // compiler's choice, and another compiler played another game from the same seed.
            // The pitch first, as the native build always drew them.
            const float pitch = w.random().range_float(-spread, spread);
            const float yaw = w.random().range_float(-spread, spread);
            dir = deviate(view, yaw, pitch);
        }
        const ShotHit hit = trace_shot(w, eye, dir, range);
        // Damage runs the game's hooks, which may change the scene; each pellet traces anew.
        if (hit.enemy != nullptr) {
            const HitZone* zone = hit.zone != nullptr ? hit.zone->get<HitZone>() : nullptr;
            hit.enemy->apply_damage(damage * (zone != nullptr ? zone->multiplier : 1.0f), hit.zone);
            hit_any = true;
        } else if (hit.explosive != nullptr) {
            hit.explosive->apply_damage(damage);
            hit_any = true;
        }
    }
    if (hit_any) shooter.show_hit_marker();
}

bool Weapon::throw_grenade(PlayerController& shooter) {
    if (ammo <= 0) return false;
    if (thrown.empty()) {
        world().log().write("Weapon " + object().path() + ": no grenade template in \"thrown\"");
        return false;
    }
    const engine::Vec3 view = shooter.view_direction();
    engine::Vec3 ahead{view.x, 0, view.z};
    const float flat = ahead.length();
    ahead = flat > 1e-6f ? ahead * (1.0f / flat) : shooter.body().forward();
    const engine::Vec3 at = shooter.body().position() + ahead * (shooter.radius + kThrowAhead);
    const float yaw = engine::atan2(ahead.x, ahead.z) / kRadPerDeg;
    engine::GameObject* g = world().instantiate(thrown, at, engine::Quat::axis_angle({0, 1, 0}, yaw));
    if (g == nullptr) return false;  // the engine logged why
    if (Explosive* e = g->get_in_children<Explosive>()) e->velocity = ahead * throwSpeed;
    --ammo;
    ready_at_ = world().time().time + static_cast<double>(fireInterval);
    return true;
}

// ---- WeaponSet ----

void WeaponSet::visit_fields(engine::FieldVisitor& v) { v.field("firstWeaponIndex", firstWeaponIndex); }

void WeaponSet::visit_handlers(engine::Handlers& h) {
    h.on("SwitchWeapon", [&] { switch_next(); });
}

Weapon* WeaponSet::at(std::size_t index) const {
    std::size_t i = 0;
    for (engine::GameObject* c : object().children()) {
        Weapon* w = c->get<Weapon>();
        if (w == nullptr) continue;
        if (i == index) return w;
        ++i;
    }
    return nullptr;
}

std::size_t WeaponSet::size() const {
    std::size_t n = 0;
    for (engine::GameObject* c : object().children()) n += c->get<Weapon>() != nullptr ? 1 : 0;
    return n;
}

std::int32_t WeaponSet::current_index() { return current_ >= 0 ? current_ : firstWeaponIndex; }

Weapon* WeaponSet::current() {
    const std::int32_t index = current_index();
    if (index < 0) return nullptr;
    // One walk over the set: every frame asks for the weapon in hand.
    Weapon* slot = nullptr;
    Weapon* next_after = nullptr;   // the first carried weapon after the slot
    Weapon* next_before = nullptr;  // the first carried weapon before it, for the wrap round
    std::int32_t i = 0;
    for (engine::GameObject* c : object().children()) {
        Weapon* w = c->get<Weapon>();
        if (w == nullptr) continue;
        if (i == index) {
            slot = w;
        } else if (w->hasWeapon) {
            if (i > index && next_after == nullptr) next_after = w;
            if (i < index && next_before == nullptr) next_before = w;
        }
        ++i;
    }
    if (slot == nullptr) return nullptr;  // an index outside the set
    if (slot->hasWeapon) return slot;
    // The slot asked for is not carried (a level took that gun away): the hand holds the next
    // carried weapon after it, wrapping, and nothing only when nothing is carried at all.
    return next_after != nullptr ? next_after : next_before;
}

bool WeaponSet::select(std::int32_t index) {
    if (index < 0) return false;
    Weapon* w = at(static_cast<std::size_t>(index));
    if (w == nullptr || !w->hasWeapon) return false;
    if (Weapon* held = current(); held != nullptr && held != w) held->cancel_reload();
    current_ = index;
    return true;
}

void WeaponSet::switch_next() {
    const auto n = static_cast<std::int32_t>(size());
    if (n == 0) return;
    const std::int32_t from = current_index();
    // From a slot outside the set the walk starts before slot 0.
    const std::int32_t start = from >= 0 && from < n ? from : -1;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t i = (start + k) % n;
        if (i == start) break;
        if (select(i)) return;
    }
}

Weapon* WeaponSet::grenade_weapon() const {
    for (Weapon* w : object().get_all_in_children<Weapon>(true)) {
        if (w->grenade) return w;
    }
    return nullptr;
}

}  // namespace fps
