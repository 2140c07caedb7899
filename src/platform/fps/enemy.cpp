#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/portable_math.h"
#include "engine/world.h"
#include "platform/fps/effects.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

namespace fps {

namespace {

constexpr double kFallSeconds = 1.0;
constexpr float kFallDegrees = 90.0f;
// A soldier fires only once it faces the player this closely.
constexpr float kAimCone = 6.0f;
// Where the rifle's muzzle sits on a soldier, and where a round that hits meets the player.
constexpr float kMuzzleHeight = 1.25f;
constexpr float kMuzzleAhead = 0.85f;
constexpr float kChestHeight = 1.2f;
// A round that misses passes this far beside the player, at the least and at the most.
constexpr float kNearMiss = 0.5f;
constexpr float kWideMiss = 1.4f;
// How far a tracer that misses flies on when no wall stops it.
constexpr float kTracerReach = 60.0f;
// Paths are planned anew this often while the player moves; a waypoint this near is reached.
constexpr double kReplanSeconds = 0.5;
constexpr float kWaypointReached = 0.3f;
// A patrol walks at this share of the soldier's speed and stands a while at each end of a leg.
constexpr float kPatrolPace = 0.4f;
constexpr float kPatrolWaitMin = 1.0f;
constexpr float kPatrolWaitMax = 3.0f;
// A soldier keeps this far from a live mine's centre, whose trigger would set it off under him:
// no walk, leg or step of his comes nearer.
constexpr float kMineBerth = 1.6f;
// Cover is looked for within this many cells, and not taken again for this many cover times.
constexpr int kCoverCells = 3;
constexpr double kCoverRest = 2.0;

// The player's shots as the soldiers hear them: the last one's place and how many there were.
// One listener per world serves every soldier, each of which keeps the count it last heard.
struct ShotNoise {
    engine::Vec3 where{};
    std::uint64_t count = 0;
};

ShotNoise& shot_noise(engine::World& world) {
    if (ShotNoise* noise = world.context().find<ShotNoise>()) return *noise;
    ShotNoise& noise = world.context().emplace<ShotNoise>();
    listen_to_effects(world, [&noise](const Effect& e) {
        if (e.name != "player_shot") return;
        noise.where = e.where;
        ++noise.count;
    });
    return noise;
}

float flat_distance(engine::Vec3 a, engine::Vec3 b) { return engine::hypot(b.x - a.x, b.z - a.z); }

// How near the segment a–b passes to p, on the floor.
float passes_at(engine::Vec3 a, engine::Vec3 b, engine::Vec3 p) {
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len2 = dx * dx + dz * dz;
    const float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f) : 0.0f;
    return engine::hypot(a.x + dx * t - p.x, a.z + dz * t - p.z);
}

// Whether walking straight from a to b passes within kMineBerth of a live mine.
bool mine_on_the_way(engine::World& world, engine::Vec3 a, engine::Vec3 b) {
    for (const Explosive* e : world.view<Explosive>()) {
        if (e->triggeredByContact && !e->exploded() && passes_at(a, b, e->object().position()) < kMineBerth)
            return true;
    }
    return false;
}

// Whether a step from `from` to `next` comes within kMineBerth of a live mine, nearer than it was.
bool steps_towards_a_mine(engine::World& world, engine::Vec3 from, engine::Vec3 next) {
    for (const Explosive* e : world.view<Explosive>()) {
        if (!e->triggeredByContact || e->exploded()) continue;
        const float d = flat_distance(next, e->object().position());
        if (d < kMineBerth && d < flat_distance(from, e->object().position())) return true;
    }
    return false;
}

// The floor plan's grid with the cells round live mines closed.
Grid grid_without_mines(engine::World& world, const FloorPlan& plan) {
    Grid grid(plan.rows);
    const int reach = static_cast<int>(std::ceil(kMineBerth / std::max(0.1f, plan.cellSize))) + 1;
    for (const Explosive* e : world.view<Explosive>()) {
        if (!e->triggeredByContact || e->exploded()) continue;
        const engine::Vec3 at = e->object().position();
        const Cell c = cell_of(plan, at);
        for (int dr = -reach; dr <= reach; ++dr) {
            for (int dc = -reach; dc <= reach; ++dc) {
                const Cell near{c.col + dc, c.row + dr};
                if (flat_distance(centre_of(plan, near), at) < kMineBerth + plan.cellSize * 0.5f) grid.close(near);
            }
        }
    }
    return grid;
}

engine::Vec3 unit(engine::Vec3 v) {
    const float len = v.length();
    return len > 1e-6f ? v * (1.0f / len) : engine::Vec3{0, 0, 1};
}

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
    stop_sequence("BodyRemoval");
    start_sequence(remove(), "BodyRemoval");
}

void BodyRemoval::on_disable() { stop_sequence("BodyRemoval"); }

engine::Sequence BodyRemoval::remove() {
    co_await engine::seconds(delay);
    // The sequence dies with this component, so the object is still there; the body is the
    // object of the enemy this component belongs to.
    engine::GameObject* body = &object();
    for (engine::GameObject* o = &object(); o != nullptr; o = o->parent()) {
        if (o->get<Enemy>() != nullptr) {
            body = o;
            break;
        }
    }
    world().destroy(*body);
}

// ---- Enemy ----

void Enemy::install(engine::World& world, Hooks hooks) { world.context().get_or_emplace<Hooks>() = std::move(hooks); }

const Enemy::Hooks& Enemy::hooks(const engine::World& world) {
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
    v.field("turnSpeed", turnSpeed);
    v.field("aimTime", aimTime);
    v.field("hearingRange", hearingRange);
    v.field("searchTime", searchTime);
    v.field("rangeMiss", rangeMiss);
    v.field("movingMiss", movingMiss);
    v.field("patrolRadius", patrolRadius);
    v.field("coverTime", coverTime);
    v.field("bodyPart", bodyPart);
    v.field("points", points);
    v.field("isDead", isDead);
}

void Enemy::start() {
    // The first shot comes one interval after the player is first seen.
    cooldown_ = fireInterval;
    post_ = object().position();
    // Shots fired before this soldier stood at its post are not heard.
    heard_ = shot_noise(world()).count;
    if (const auto& hook = hooks(world()).on_start) {
        const auto run = hook;  // the hook may install others
        run(*this);
    }
}

void Enemy::update() {
    const double dt = world().time().delta;
    if (!(dt > 0)) return;
    if (dying_ && fall_ < kFallSeconds) {
        const double step = std::min(dt, kFallSeconds - fall_);
        fall_ += step;
        engine::GameObject& o = object();
        const auto degrees = static_cast<float>(step / kFallSeconds) * kFallDegrees;
        o.set_local_rotation(o.local_rotation() * engine::Quat::axis_angle({1, 0, 0}, degrees));
    }
    if (isDead) return;
    PlayerController* player = player_.get();
    if (player == nullptr || !player->is_active_and_enabled()) {
        player = world().find_component<PlayerController>();
        player_.set(player);
        player_seen_before_ = false;
    }
    if (player == nullptr || player->dead()) return;

    FloorPlan* plan = FloorPlan::active(world(), floor_);
    const engine::Vec3 from = object().position();
    const engine::Vec3 target = player->body().position();
    const float distance = flat_distance(from, target);
    const bool sees = distance <= sightRange && (plan == nullptr || plan->clear_line(from, target));
    const bool heard = heard_a_shot();
    cover_ready_ = std::max(0.0, cover_ready_ - dt);

    if (sees || heard) {
        last_known_ = sees ? target : shot_noise(world()).where;
        alert_left_ = searchTime;
        if (mind_ == Mind::idle && !sees) path_.clear();
    }
    if (mind_ == Mind::covering) {
        cover_left_ -= dt;
        turn_toward(target, dt);
        if (cover_left_ > 0 && follow_path(plan, moveSpeed, dt)) {
            aimed_ = 0;
            player_was_ = target;
            return;
        }
        if (cover_left_ > 0 && !sees) {
            aimed_ = 0;
            player_was_ = target;
            return;
        }
        path_.clear();
        mind_ = Mind::idle;
    }
    if (sees) {
        mind_ = Mind::fighting;
        path_.clear();
        fight(*player, plan, distance, dt);
    } else {
        aimed_ = 0;
        if (alert_left_ > 0) {
            alert_left_ -= dt;
            mind_ = Mind::searching;
            // Where he was, then on along his tracks to where he is, until the search time is up.
            if (flat_distance(from, last_known_) <= kWaypointReached) {
                last_known_ = target;
                path_.clear();
            }
            walk_toward(last_known_, moveSpeed, plan, dt);
        } else {
            if (mind_ != Mind::idle) {
                path_.clear();
                has_leg_ = false;
            }
            mind_ = Mind::idle;
            patrol(plan, dt);
        }
    }
    player_was_ = target;
    player_seen_before_ = true;
}

bool Enemy::heard_a_shot() {
    const ShotNoise& noise = shot_noise(world());
    if (noise.count == heard_) return false;
    heard_ = noise.count;
    return hearingRange > 0 && flat_distance(object().position(), noise.where) <= hearingRange;
}

void Enemy::fight(PlayerController& player, FloorPlan* plan, float distance, double dt) {
    engine::GameObject& me = object();
    const engine::Vec3 from = me.position();
    const engine::Vec3 target = player.body().position();
    turn_toward(target, dt);
    const auto fdt = static_cast<float>(dt);
    if (distance > attackRange) {
        const float step = std::min(moveSpeed * fdt, distance - attackRange);
        const engine::Vec3 delta{(target.x - from.x) / distance * step, 0, (target.z - from.z) / distance * step};
        const engine::Vec3 next = plan != nullptr ? plan->slide(from, delta, radius) : from + delta;
        // Up to a mine he stops and fights from where he stands.
        if (!steps_towards_a_mine(world(), from, next)) me.set_position(next);
    }
    cooldown_ = std::max(0.0, cooldown_ - dt);
    const bool on_target = facing_error(target) <= kAimCone;
    if (on_target) aimed_ += dt;
    // Slack: float intervals.
    if (distance <= attackRange && on_target && cooldown_ <= 1e-6 && aimed_ + 1e-6 >= aimTime) {
        cooldown_ = fireInterval;
        fire_at(player, distance);
    }
}

float Enemy::hit_chance(float distance, float speed, float top_speed) const {
    float chance = accuracy;
    if (sightRange > 0)
        chance *= 1.0f - std::clamp(rangeMiss, 0.0f, 1.0f) * std::clamp(distance / sightRange, 0.0f, 1.0f);
    if (top_speed > 0) chance *= 1.0f - std::clamp(movingMiss, 0.0f, 1.0f) * std::clamp(speed / top_speed, 0.0f, 1.0f);
    return chance;
}

void Enemy::fire_at(PlayerController& player, float distance) {
    engine::World& w = world();
    engine::GameObject& me = object();
    const engine::Vec3 at = me.position();
    const engine::Vec3 target = player.body().position();
    const double dt = w.time().delta;
    // The player's speed over the last frame; a soldier that has just seen him takes him as still.
    const float speed = player_seen_before_ && dt > 0 ? flat_distance(player_was_, target) / static_cast<float>(dt) : 0;
    const bool hit = w.random().range_float(0.0f, 1.0f) < hit_chance(distance, speed, player.moveSpeed);

    const engine::Vec3 ahead = me.forward();
    const engine::Vec3 muzzle = at + engine::Vec3{0, kMuzzleHeight, 0} + ahead * kMuzzleAhead;
    const engine::Vec3 chest = target + engine::Vec3{0, kChestHeight, 0};
    last_shot_.from = muzzle;
    last_shot_.real_time = w.time().real_time;
    last_shot_.hit = hit;
    if (hit) {
        last_shot_.to = chest;
    } else {
        // A miss passes beside him, left or right and a little high or low, on to what stops it.
        const engine::Vec3 line = chest - muzzle;
        const engine::Vec3 side = unit({line.z, 0, -line.x});
        const float off = w.random().range_float(-1.0f, 1.0f);
        const float wide = (off < 0 ? -1.0f : 1.0f) * (kNearMiss + (kWideMiss - kNearMiss) * std::fabs(off));
        const engine::Vec3 past = chest + side * wide + engine::Vec3{0, 0.5f * off, 0};
        const engine::Vec3 dir = unit(past - muzzle);
        FloorPlan* plan = FloorPlan::active(w, floor_);
        const float reach = plan != nullptr ? plan->ray_to_wall(muzzle, dir, kTracerReach) : kTracerReach;
        last_shot_.to = muzzle + dir * reach;
    }
    raise_effect(w, "enemy_shot", at);
    if (hit) {
        raise_effect(w, "player_hurt", at);
        player.apply_damage(shotDamage);
    }
}

float Enemy::facing_error(engine::Vec3 point) const {
    const engine::Vec3 from = object().position();
    if (flat_distance(from, point) < 1e-4f) return 0;
    const float wanted = engine::atan2(point.x - from.x, point.z - from.z) / kRadPerDeg;
    return std::fabs(turn_between(heading_of(object()), wanted));
}

void Enemy::turn_toward(engine::Vec3 point, double dt) {
    engine::GameObject& me = object();
    const engine::Vec3 from = me.position();
    if (flat_distance(from, point) < 1e-4f) return;
    const float wanted = engine::atan2(point.x - from.x, point.z - from.z) / kRadPerDeg;
    float heading = wanted;
    if (turnSpeed > 0) {
        const float now = heading_of(me);
        const float most = turnSpeed * static_cast<float>(dt);
        heading = now + std::clamp(turn_between(now, wanted), -most, most);
    }
    me.set_rotation(engine::Quat::axis_angle({0, 1, 0}, heading));
}

void Enemy::plan_path(FloorPlan& plan, engine::Vec3 to) {
    path_.clear();
    path_age_ = 0;
    const engine::Vec3 from = object().position();
    if (plan.clear_line(from, to) && !mine_on_the_way(world(), from, to)) {
        path_.push_back(to);
        return;
    }
    const std::vector<Cell> cells =
        find_path(grid_without_mines(world(), plan), cell_of(plan, from), cell_of(plan, to));
    // Walked from the far end, so the nearest waypoint is at the back; the start cell is dropped.
    if (cells.size() < 2) return;
    path_.push_back(to);
    for (std::size_t k = cells.size() - 1; k-- > 1;) {
        engine::Vec3 c = centre_of(plan, cells[k]);
        c.y = from.y;
        path_.push_back(c);
    }
}

bool Enemy::follow_path(FloorPlan* plan, float speed, double dt) {
    engine::GameObject& me = object();
    while (!path_.empty() && flat_distance(me.position(), path_.back()) <= kWaypointReached) path_.pop_back();
    if (path_.empty()) return false;
    const engine::Vec3 from = me.position();
    const engine::Vec3 to = path_.back();
    const float left = flat_distance(from, to);
    const float step = std::min(speed * static_cast<float>(dt), left);
    const engine::Vec3 delta{(to.x - from.x) / left * step, 0, (to.z - from.z) / left * step};
    const engine::Vec3 next = plan != nullptr ? plan->slide(from, delta, radius) : from + delta;
    if (steps_towards_a_mine(world(), from, next)) {
        path_.clear();
        return false;
    }
    me.set_position(next);
    if (flat_distance(from, next) < step * 0.1f) {
        path_.clear();  // held by a wall corner: planned again next frame
        return false;
    }
    return true;
}

void Enemy::walk_toward(engine::Vec3 point, float speed, FloorPlan* plan, double dt) {
    path_age_ += dt;
    const bool moved = path_.empty() || flat_distance(path_.front(), point) > kWaypointReached;
    if (plan != nullptr && (path_.empty() || (moved && path_age_ >= kReplanSeconds))) plan_path(*plan, point);
    if (plan == nullptr && path_.empty()) path_.push_back(point);
    if (!path_.empty()) turn_toward(path_.back(), dt);
    (void)follow_path(plan, speed, dt);
}

void Enemy::patrol(FloorPlan* plan, double dt) {
    if (!(patrolRadius > 0)) return;
    engine::World& w = world();
    const engine::Vec3 from = object().position();
    if (!has_leg_) {
        wait_ -= dt;
        if (wait_ > 0) return;
        // A point round the post that can be walked to in a straight line; a few tries, else a rest.
        for (int tries = 0; tries < 4 && !has_leg_; ++tries) {
            const float a = w.random().range_float(0.0f, 360.0f) * kRadPerDeg;
            const float r = w.random().range_float(0.3f, 1.0f) * patrolRadius;
            const engine::Vec3 to{post_.x + engine::sin(a) * r, from.y, post_.z + engine::cos(a) * r};
            if (mine_on_the_way(w, from, to)) continue;
            if (plan == nullptr || (!plan->circle_blocked(to.x, to.z, radius) && plan->clear_line(from, to))) {
                leg_to_ = to;
                has_leg_ = true;
            }
        }
        if (!has_leg_) wait_ = kPatrolWaitMin;
        path_.clear();
        return;
    }
    if (path_.empty() && flat_distance(from, leg_to_) > kWaypointReached) path_.push_back(leg_to_);
    if (!path_.empty()) turn_toward(path_.back(), dt);
    if (!follow_path(plan, moveSpeed * kPatrolPace, dt)) {
        has_leg_ = false;
        path_.clear();
        wait_ = w.random().range_float(kPatrolWaitMin, kPatrolWaitMax);
    }
}

bool Enemy::find_cover(FloorPlan& plan, engine::Vec3 threat) {
    const engine::Vec3 from = object().position();
    const Grid grid = grid_without_mines(world(), plan);
    const Cell here = cell_of(plan, from);
    const Paths paths(grid, here);
    float best = std::numeric_limits<float>::infinity();
    Cell chosen{};
    for (int dr = -kCoverCells; dr <= kCoverCells; ++dr) {
        for (int dc = -kCoverCells; dc <= kCoverCells; ++dc) {
            const Cell c{here.col + dc, here.row + dr};
            if (!paths.reached(c)) continue;
            engine::Vec3 spot = centre_of(plan, c);
            spot.y = from.y;
            if (plan.clear_line(spot, threat)) continue;
            const float length = paths.length(c);
            if (length < best) {
                best = length;
                chosen = c;
            }
        }
    }
    if (!std::isfinite(best)) return false;
    engine::Vec3 spot = centre_of(plan, chosen);
    spot.y = from.y;
    plan_path(plan, spot);
    return !path_.empty();
}

void Enemy::apply_damage(float amount, engine::GameObject* zone) {
    if (isDead || !(amount > 0)) return;
    bodyPart = zone != nullptr ? zone->name() : std::string();
    health = std::max(0.0f, health - amount);
    if (health <= 0) {
        die();
        return;
    }
    if (coverTime > 0 && mind_ != Mind::covering && cover_ready_ <= 0) {
        PlayerController* player = player_.get();
        FloorPlan* plan = FloorPlan::active(world(), floor_);
        if (player != nullptr && plan != nullptr && find_cover(*plan, player->body().position())) {
            mind_ = Mind::covering;
            cover_left_ = coverTime;
            cover_ready_ = coverTime * kCoverRest + coverTime;
            aimed_ = 0;
        }
    }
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
    if (dying_) return;
    dying_ = true;
    fall_ = 0;
}

void Enemy::enable_body_removal() {
    if (BodyRemoval* removal = object().get_in_children<BodyRemoval>()) removal->set_enabled(true);
}

}  // namespace fps
