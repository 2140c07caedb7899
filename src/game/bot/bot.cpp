#include "game/bot/bot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/portable_math.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/mission/DestinationPoint.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"

namespace game {

using fps::Aim;
using fps::aim_toward;
using fps::axis_for;
using fps::Cell;
using fps::cell_of;
using fps::centre_of;
using fps::grenade_lands;
using fps::grenade_throw;
using fps::GrenadeThrow;
using fps::Grid;
using fps::heading_of;
using fps::Paths;
using fps::turn_between;

namespace {

constexpr float kRadPerDeg = std::numbers::pi_v<float> / 180.0f;

// How often the walk is planned anew: enemies move and mines go off.
constexpr double kReplanSeconds = 0.5;
// A walker this close to a cell's centre has reached it.
constexpr float kReachedCell = 0.5f;
// A walk that has not got this far in kStuckSeconds starts again from the centre of its cell.
constexpr float kStuckDistance = 0.2f;
constexpr double kStuckSeconds = 1.0;
// Cells whose centre lies this near a mine are closed to the walk: a body passing between two
// centres keeps at least a cell's half-width from a closed centre, beyond a mine's reach.
constexpr float kMineCellReach = 1.6f;
// Below these the bot fetches a health item or ammunition when no enemy is in sight.
constexpr float kLowHitPoints = 60.0f;
// Shotgun pellets spread (degrees either way): they are worth firing only from near, where most
// of them still meet the body.
constexpr float kPelletRange = 5.0f;
// A grenade is thrown when the enemy stands this near the point where it will go off.
constexpr float kGrenadeWindow = 0.6f;
// Spots on the ring around an enemy that are tried for a throw.
constexpr int kThrowSpots = 32;
// A live grenade this much beyond its blast radius is kept clear of.
constexpr float kGrenadeMargin = 1.5f;
// Grenades as the framework throws them when the template cannot be read.
// Until the first throw shows where a grenade leaves the hand, it is taken to start this far
// beyond the body's radius.
constexpr float kFirstThrowAhead = 0.6f;

// ---- Reading the scene ----

bool shown(const engine::ObjectRef& ref) {
    const engine::GameObject* o = ref.get();
    return o != nullptr && o->active_in_hierarchy();
}

float flat_distance(engine::Vec3 a, engine::Vec3 b) { return engine::hypot(b.x - a.x, b.z - a.z); }

bool live_grenade(const fps::Explosive& e) { return e.fuse >= 0 && !e.exploded(); }

bool live_mine(const fps::Explosive& e) { return e.triggeredByContact && !e.exploded(); }

// The zone to aim at: the one worth most (the head), or the one worth least (the body, larger).
const engine::GameObject* zone_of(const fps::Enemy& enemy, bool head) {
    const engine::GameObject* best = nullptr;
    float best_multiplier = 0;
    for (const fps::HitZone* z : enemy.object().get_all_in_children<fps::HitZone>(false)) {
        if (!z->is_active_and_enabled()) continue;
        if (best == nullptr || (head ? z->multiplier > best_multiplier : z->multiplier < best_multiplier)) {
            best = &z->object();
            best_multiplier = z->multiplier;
        }
    }
    return best;
}

engine::Vec3 aim_point(const fps::Enemy& enemy, bool head) {
    if (const engine::GameObject* zone = zone_of(enemy, head)) {
        if (const auto* sphere = zone->get<engine::SphereCollider>()) return sphere->world_center();
        return zone->position();
    }
    return enemy.object().position() + engine::Vec3{0, 1.0f, 0};
}

engine::Vec3 view_of(Aim aim) {
    const float yaw = aim.yaw * kRadPerDeg;
    const float pitch = aim.pitch * kRadPerDeg;
    return {engine::sin(yaw) * engine::cos(pitch), engine::sin(pitch), engine::cos(yaw) * engine::cos(pitch)};
}

// A weapon that can hurt someone now or after a reload; the grenade does not count.
bool usable(const fps::Weapon* w) {
    return w != nullptr && w->hasWeapon && !w->grenade &&
           (w->melee || w->bulletsLeft > 0 || w->ammo > 0 || w->reloading());
}

bool usable_gun(const fps::Weapon* w) { return usable(w) && !w->melee; }

// Sets the turn and pitch of `in` toward `point`; returns the view this frame's turn will leave.
Aim look_at(const fps::PlayerController& player, engine::Vec3 point, double dt, fps::PlayerController::Input& in) {
    const Aim aim = aim_toward(player.eye(), point);
    const float yaw = heading_of(player.body());
    in.turn = axis_for(turn_between(yaw, aim.yaw), player.turnSpeed, dt);
    in.pitch = axis_for(aim.pitch - player.pitch(), player.turnSpeed, dt);
    // Where the view will point once this frame's turn is done (the turn comes before the shot).
    const float step = player.turnSpeed * static_cast<float>(dt);
    return {yaw + in.turn * step, std::clamp(player.pitch() + in.pitch * step, -fps::PlayerController::kMaxPitch,
                                             fps::PlayerController::kMaxPitch)};
}

}  // namespace

void Bot::refresh_grid(const fps::FloorPlan& plan, engine::World& world) {
    grid_ = Grid(plan.rows);
    const int reach = static_cast<int>(std::ceil(kMineCellReach / plan.cellSize));
    for (const fps::Explosive* e : world.view<fps::Explosive>()) {
        if (!live_mine(*e)) continue;
        const Cell at = cell_of(plan, e->object().position());
        for (int dr = -reach; dr <= reach; ++dr) {
            for (int dc = -reach; dc <= reach; ++dc) {
                const Cell c{at.col + dc, at.row + dr};
                const engine::Vec3 centre = centre_of(plan, c);
                if (flat_distance(centre, e->object().position()) < kMineCellReach) grid_.close(c);
            }
        }
    }
}

fps::PlayerController::Input Bot::walk_to(fps::PlayerController& player, const fps::FloorPlan& plan, const Goal& goal,
                                          double dt) {
    engine::World& w = player.world();
    engine::GameObject& body = player.body();
    const engine::Vec3 at = body.position();
    const double now = w.time().time;
    const Cell here = cell_of(plan, at);
    const Cell there = cell_of(plan, goal.point);

    if (flat_distance(at, stuck_from_) > kStuckDistance) {
        stuck_from_ = at;
        stuck_since_ = now;
    }
    const bool stuck = now - stuck_since_ > kStuckSeconds;
    if (path_.empty() || goal.object != path_goal_ || !(there == path_goal_cell_) ||
        now - planned_at_ >= kReplanSeconds || stuck) {
        refresh_grid(plan, w);
        path_ = Paths(grid_, here).to(there);
        if (path_.empty()) path_ = Paths(Grid(plan.rows), here).to(there);  // a mine on the goal itself
        // A walk that got stuck starts from the centre of its cell, clear of the walls.
        next_ = stuck ? 0 : 1;
        path_goal_ = goal.object;
        path_goal_cell_ = there;
        planned_at_ = now;
        if (stuck) {
            stuck_from_ = at;
            stuck_since_ = now;
        }
    }
    // A cell of the walk that the body already stands in is passed.
    for (std::size_t k = path_.size(); k-- > next_;) {
        if (path_[k] == here) {
            next_ = k + 1;
            break;
        }
    }
    while (next_ + 1 < path_.size() && flat_distance(at, centre_of(plan, path_[next_])) < kReachedCell) ++next_;

    const engine::Vec3 waypoint =
        path_.empty() || next_ + 1 >= path_.size() ? goal.point : centre_of(plan, path_[next_]);
    const float dx = waypoint.x - at.x, dz = waypoint.z - at.z;
    const float distance = engine::hypot(dx, dz);
    fps::PlayerController::Input in;
    in.pitch = axis_for(-player.pitch(), player.turnSpeed, dt);
    if (distance > 1e-3f) {
        const float err = turn_between(heading_of(body), engine::atan2(dx, dz) / kRadPerDeg);
        in.turn = axis_for(err, player.turnSpeed, dt);
        // Forward and sideways together go straight at the waypoint whatever the heading (so a
        // caller may turn the view elsewhere); the last step is cut to what is left.
        const float speed = std::min(1.0f, distance / std::max(1e-6f, player.moveSpeed * static_cast<float>(dt)));
        in.forward = engine::cos(err * kRadPerDeg) * speed;
        in.strafe = engine::sin(err * kRadPerDeg) * speed;
    }
    return in;
}

// What one frame's decisions are made from, read once at its start.
struct Bot::Frame {
    Frame(engine::World& world, fps::PlayerController& controller, fps::FloorPlan& floor)
        : w(world), player(controller), plan(floor) {}
    engine::World& w;
    fps::PlayerController& player;
    fps::FloorPlan& plan;
    double dt = 0;
    double now = 0;
    engine::Vec3 at{};
    fps::WeaponSet* set = nullptr;
    fps::Weapon* weapon = nullptr;
    fps::Weapon* grenades = nullptr;
    bool have_gun = false;
    bool throw_mode = false;
    std::vector<fps::Enemy*> enemies;  ///< the living ones
    fps::Enemy* target = nullptr;      ///< the one fought now, in sight; null when none is

    [[nodiscard]] bool visible(const fps::Enemy& e) const { return plan.clear_line(at, e.object().position()); }
};

void Bot::step(engine::World& w) {
    game::GameManager* mission = game::find_mission(w);
    fps::PlayerController* player = mission != nullptr ? mission->playerController() : nullptr;
    if (player == nullptr || player->dead()) return;
    const double dt = engine::kFrameStep * static_cast<double>(w.time().scale);
    if (mission->missionEnded() || !(dt > 0)) {
        player->input = {};
        return;
    }
    // The objective panel is read and closed, as a player taps its button.
    if (!objective_closed_ && shown(mission->levelObjective)) {
        objective_closed_ = engine::press_bound(w, "ObjectiveContinue");
    }
    fps::FloorPlan* plan = fps::FloorPlan::active(w);
    if (plan == nullptr) {
        player->input = {};
        return;
    }
    Frame f(w, *player, *plan);
    f.dt = dt;
    f.now = w.time().time;
    f.at = player->body().position();

    // Each phase either sets this frame's input and ends the frame, or leaves it to the next.
    arm(f);
    choose_target(f);
    if (keep_clear_of_grenades(f)) return;
    if (run_errand(f)) return;
    fight(f);
}

void Bot::arm(Frame& f) {
    f.set = f.player.weapon_set();
    f.weapon = f.set != nullptr ? f.set->current() : nullptr;
    if (f.set != nullptr && !usable_gun(f.weapon)) {
        // Another gun with rounds, else the knife, as the switch button would bring them.
        std::int32_t gun = -1, knife = -1;
        for (std::size_t i = 0; i < f.set->size(); ++i) {
            const fps::Weapon* each = f.set->at(i);
            if (gun < 0 && usable_gun(each)) gun = static_cast<std::int32_t>(i);
            if (knife < 0 && usable(each) && each->melee) knife = static_cast<std::int32_t>(i);
        }
        if (gun >= 0) {
            (void)f.set->select(gun);
        } else if (!usable(f.weapon) && knife >= 0) {
            (void)f.set->select(knife);
        }
        f.weapon = f.set->current();
    }
    f.grenades = f.set != nullptr ? f.set->grenade_weapon() : nullptr;
    f.have_gun = usable_gun(f.weapon);
    f.throw_mode = !f.have_gun && f.grenades != nullptr && f.grenades->hasWeapon && f.grenades->ammo > 0;
    fps::Weapon* weapon = f.weapon;
    if (weapon != nullptr && weapon->magazine > 0 && weapon->bulletsLeft == 0 && weapon->ammo > 0 &&
        !weapon->reloading()) {
        (void)weapon->reload();
    }
}

void Bot::choose_target(Frame& f) {
    for (fps::Enemy* e : f.w.view<fps::Enemy>()) {
        if (!e->isDead) f.enemies.push_back(e);
    }
    // The enemy engaged stays the target while he is in sight; else the nearest one in sight.
    if (engine::GameObject* held = f.w.resolve(target_)) {
        fps::Enemy* e = held->get<fps::Enemy>();
        if (e != nullptr && !e->isDead && e->is_active_and_enabled() && f.visible(*e)) f.target = e;
    }
    if (f.target == nullptr) {
        float best = std::numeric_limits<float>::infinity();
        for (fps::Enemy* e : f.enemies) {
            const float d = flat_distance(f.at, e->object().position());
            if (d < best && f.visible(*e)) {
                best = d;
                f.target = e;
            }
        }
    }
}

engine::GameObject* Bot::nearest(Frame& f, const std::vector<engine::GameObject*>& things) {
    refresh_grid(f.plan, f.w);
    const Paths paths(grid_, cell_of(f.plan, f.at));
    engine::GameObject* best = nullptr;
    float best_length = std::numeric_limits<float>::infinity();
    for (engine::GameObject* t : things) {
        const Cell c = cell_of(f.plan, t->position());
        const float length = paths.reached(c) ? paths.length(c) : 1e6f + flat_distance(f.at, t->position());
        if (length < best_length) {
            best_length = length;
            best = t;
        }
    }
    return best;
}

bool Bot::keep_clear_of_grenades(Frame& f) {
    // Grenades in the air: nobody stays where one will go off. Where that is follows from its
    // speed, its drag and the fuse left, counted from when it was first seen.
    std::erase_if(grenades_seen_, [&](const auto& seen) { return f.w.resolve(seen.first) == nullptr; });
    const fps::Explosive* danger = nullptr;
    engine::Vec3 blast_at{};
    for (const fps::Explosive* e : f.w.view<fps::Explosive>()) {
        if (!live_grenade(*e)) continue;
        const engine::Handle h = e->object().handle();
        auto seen =
            std::find_if(grenades_seen_.begin(), grenades_seen_.end(), [&](const auto& g) { return g.first == h; });
        if (seen == grenades_seen_.end()) seen = grenades_seen_.insert(grenades_seen_.end(), {h, f.now});
        const auto left = static_cast<float>(std::max(0.0, static_cast<double>(e->fuse) - (f.now - seen->second)));
        const float drag = fps::Explosive::kGrenadeDrag;
        const engine::Vec3 point = e->object().position() + e->velocity * ((1.0f - engine::exp(-drag * left)) / drag);
        if (flat_distance(f.at, point) < e->radius + kGrenadeMargin) {
            danger = e;
            blast_at = point;
        }
    }
    if (danger == nullptr) return false;
    const float d = std::max(0.1f, flat_distance(f.at, blast_at));
    const engine::Vec3 away = f.at + engine::Vec3{f.at.x - blast_at.x, 0, f.at.z - blast_at.z} * (4.0f / d);
    f.player.input = walk_to(f.player, f.plan, {away, nullptr}, f.dt);
    return true;
}

bool Bot::run_errand(Frame& f) {
    auto objects_of = [](const auto& items) {
        std::vector<engine::GameObject*> out;
        for (auto* item : items) out.push_back(&item->object());
        return out;
    };
    const bool in_sight = f.target != nullptr;
    engine::GameObject* errand = nullptr;
    if (!f.have_gun) {
        if (const auto guns = f.w.view<fps::WeaponItem>(); !guns.empty()) errand = nearest(f, objects_of(guns));
    }
    if (errand == nullptr && !in_sight && f.player.hitPoints < kLowHitPoints) {
        if (const auto health = f.w.view<fps::HealthItem>(); !health.empty()) errand = nearest(f, objects_of(health));
    }
    const fps::Weapon* weapon = f.weapon;
    if (errand == nullptr && !in_sight && f.have_gun && weapon->magazine > 0 &&
        weapon->bulletsLeft + weapon->ammo < weapon->magazine) {
        if (const auto ammo = f.w.view<fps::AmmoItem>(); !ammo.empty()) errand = nearest(f, objects_of(ammo));
    }
    if (errand == nullptr && !in_sight) {
        if (const auto* point = f.w.find_component<game::DestinationPoint>()) errand = &point->object();
    }
    if (errand == nullptr) return false;
    target_ = {};
    f.player.input = walk_to(f.player, f.plan, {errand->position(), errand}, f.dt);
    return true;
}

void Bot::fight(Frame& f) {
    fps::Weapon* weapon = f.weapon;
    fps::Enemy* target = f.target;
    if (target == nullptr) {
        std::vector<engine::GameObject*> bodies;
        for (fps::Enemy* e : f.enemies) bodies.push_back(&e->object());
        engine::GameObject* far = nearest(f, bodies);
        target_ = {};
        if (far == nullptr) {
            f.player.input = {};
            return;
        }
        // Between fights the magazine is topped up, as a player does behind cover.
        if (weapon != nullptr && weapon->magazine > 0 && weapon->bulletsLeft < weapon->magazine / 2 &&
            weapon->ammo > 0 && !weapon->reloading()) {
            (void)weapon->reload();
        }
        f.player.input = walk_to(f.player, f.plan, {far->position(), far}, f.dt);
        return;
    }
    if (!(target_ == target->object().handle())) throw_spot_at_ = -1;
    target_ = target->object().handle();
    const engine::Vec3 foe = target->object().position();
    const float distance = flat_distance(f.at, foe);

    if (f.throw_mode) {
        fight_with_grenades(f.player, f.plan, *f.grenades, *target, f.dt);
        return;
    }

    const bool pellets = weapon != nullptr && weapon->pellets > 1;
    float engage = weapon != nullptr ? weapon->range * 0.95f : 0.0f;
    if (pellets) engage = std::min(engage, kPelletRange);
    if (weapon != nullptr && weapon->melee) engage = weapon->range * 0.8f;

    // Out of reach the bot walks on while its view stays on the enemy; within reach it stands.
    fps::PlayerController::Input in;
    if (weapon == nullptr || distance > engage) in = walk_to(f.player, f.plan, {foe, &target->object()}, f.dt);
    if (weapon != nullptr) {
        // The head, or the body for spread pellets; the trigger is pulled once this frame's turn
        // lands the view on an enemy.
        const Aim after = look_at(f.player, aim_point(*target, !pellets), f.dt, in);
        const fps::ShotHit hit = fps::trace_shot(f.w, f.player.eye(), view_of(after), weapon->range);
        const bool safe_barrel = hit.explosive != nullptr &&
                                 flat_distance(f.at, hit.explosive->object().position()) > hit.explosive->radius + 1.0f;
        in.fire = distance <= engage && (hit.enemy != nullptr || safe_barrel);
    }
    f.player.input = in;
}

void Bot::fight_with_grenades(fps::PlayerController& player, const fps::FloorPlan& plan, const fps::Weapon& grenades,
                              const fps::Enemy& target, double dt) {
    engine::World& w = player.world();
    engine::GameObject& body = player.body();
    const engine::Vec3 at = body.position();
    const engine::Vec3 foe = target.object().position();
    const double now = w.time().time;
    GrenadeThrow t = grenade_throw(w, grenades);
    t.ahead = throw_ahead_ > 0 ? throw_ahead_ : player.radius + kFirstThrowAhead;
    auto good = [&](engine::Vec3 from, float yaw) {
        const engine::Vec3 lands = grenade_lands(plan, t, from, yaw);
        return flat_distance(lands, foe) < kGrenadeWindow && flat_distance(lands, from) > t.blast + kGrenadeMargin;
    };

    // Thrown from here, with the view as this frame's turn leaves it, would it go off on him?
    fps::PlayerController::Input in;
    const Aim after = look_at(player, foe, dt, in);
    in.pitch = axis_for(-player.pitch(), player.turnSpeed, dt);
    if (good(at, after.yaw)) {
        player.input = in;
        if (player.throw_grenade()) {
            // The grenade just made is the live one nearest the body: it shows where a throw starts.
            float nearest = std::numeric_limits<float>::infinity();
            for (const fps::Explosive* e : w.view<fps::Explosive>()) {
                if (live_grenade(*e)) nearest = std::min(nearest, flat_distance(at, e->object().position()));
            }
            if (std::isfinite(nearest)) throw_ahead_ = nearest;
        }
        return;
    }

    // Else to a spot from where one would: on a ring around him at the grenade's reach, open to
    // the body and to the grenade's roll, the shortest walk away. Chosen anew as he moves.
    if (throw_spot_at_ < 0 || now - throw_spot_at_ >= kReplanSeconds || flat_distance(foe, throw_spot_foe_) > 0.5f) {
        throw_spot_at_ = now;
        throw_spot_foe_ = foe;
        has_throw_spot_ = false;
        const float reach = t.reach();
        refresh_grid(plan, w);
        const Paths paths(grid_, cell_of(plan, at));
        float best = std::numeric_limits<float>::infinity();
        for (int k = 0; k < kThrowSpots; ++k) {
            const float a = 360.0f * static_cast<float>(k) / kThrowSpots;
            const engine::Vec3 spot = foe + engine::Vec3{engine::sin(a * kRadPerDeg), 0, engine::cos(a * kRadPerDeg)} * reach;
            if (plan.circle_blocked(spot.x, spot.z, player.radius + 0.1f)) continue;
            const Cell c = cell_of(plan, spot);
            if (!paths.reached(c)) continue;
            if (!good(spot, aim_toward(spot, foe).yaw)) continue;
            const float length = paths.length(c) * plan.cellSize + flat_distance(spot, centre_of(plan, c));
            if (length < best) {
                best = length;
                throw_spot_ = spot;
                has_throw_spot_ = true;
            }
        }
    }
    if (!has_throw_spot_) {
        player.input = walk_to(player, plan, {foe, &target.object()}, dt);
        return;
    }
    fps::PlayerController::Input walk = walk_to(player, plan, {throw_spot_, nullptr}, dt);
    // The view stays on him on the way, so the throw can come as soon as the spot is reached.
    walk.turn = in.turn;
    walk.pitch = in.pitch;
    player.input = walk;
}

}  // namespace game
