#include "apps/demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <queue>
#include <utility>

#include <nlohmann/json.hpp>

#include "apps/boot.h"
#include "apps/game_hooks.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "game/data/StaticKey.h"
#include "game/mission/DestinationPoint.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "platform/fps/fps.h"

namespace app::demo {

namespace {

constexpr float kRadPerDeg = std::numbers::pi_v<float> / 180.0f;
constexpr float kDiagonal = std::numbers::sqrt2_v<float>;

constexpr std::string_view kMenuScene = "MainMenu";
constexpr std::string_view kMissionScene = "Game";
constexpr std::string_view kWonLine = "闯关成功=================";
constexpr std::string_view kLostLine = "游戏失败=================";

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
constexpr float kFallbackFuse = 2.0f;
constexpr float kFallbackBlast = 5.0f;
// Until the first throw shows where a grenade leaves the hand, it is taken to start this far
// beyond the body's radius.
constexpr float kFirstThrowAhead = 0.6f;

// ---- Reading the scene ----

bool shown(const engine::ObjectRef& ref) {
    const engine::GameObject* o = ref.get();
    return o != nullptr && o->active_in_hierarchy();
}

float flat_distance(engine::Vec3 a, engine::Vec3 b) { return std::hypot(b.x - a.x, b.z - a.z); }

template <class T>
std::vector<T*> all_active(engine::World& world) {
    std::vector<T*> out;
    for (engine::GameObject* root : world.roots()) {
        for (T* t : root->get_all_in_children<T>(false)) {
            if (t->is_active_and_enabled() && !t->object().pending_destroy()) out.push_back(t);
        }
    }
    return out;
}

// Taps the first active, interactable button bound to `handler`, as a finger on the screen would.
bool press(engine::World& world, std::string_view handler) {
    for (engine::Button* b : all_active<engine::Button>(world)) {
        if (b->interactable && b->bound_to(handler)) return b->click();
    }
    return false;
}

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
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

// A weapon that can hurt someone now or after a reload; the grenade does not count.
bool usable(const fps::Weapon* w) {
    return w != nullptr && w->hasWeapon && !w->grenade &&
           (w->melee || w->bulletsLeft > 0 || w->ammo > 0 || w->reloading());
}

bool usable_gun(const fps::Weapon* w) { return usable(w) && !w->melee; }

}  // namespace

float GrenadeThrow::reach() const {
    const float drag = fps::Explosive::kGrenadeDrag;
    return ahead + speed / drag * (1.0f - std::exp(-drag * std::max(0.0f, fuse)));
}

// What the grenade template says about a throw (the weapon only names it): its fuse and blast,
// and from those and the throw's speed, how far from the body it goes off on open floor.
GrenadeThrow grenade_throw(engine::World& world, const fps::Weapon& grenade) {
    GrenadeThrow t;
    t.fuse = kFallbackFuse;
    t.blast = kFallbackBlast;
    std::string error;
    if (const nlohmann::json* file = world.template_json(grenade.thrown.name, error)) {
        const auto objects = file->find("objects");
        if (objects != file->end() && objects->is_array() && !objects->empty() && (*objects)[0].is_object()) {
            const auto components = (*objects)[0].find("components");
            if (components != (*objects)[0].end() && components->is_array()) {
                for (const auto& c : *components) {
                    if (!c.is_object() || c.value("type", "") != "Explosive") continue;
                    const auto fuse = c.find("fuse");
                    const auto radius = c.find("radius");
                    if (fuse != c.end() && fuse->is_number()) t.fuse = fuse->get<float>();
                    if (radius != c.end() && radius->is_number()) t.blast = radius->get<float>();
                }
            }
        }
    }
    t.speed = grenade.throwSpeed;
    return t;
}

namespace {

// A log sink that passes lines on and notes the end-of-mission markers.
struct Marks {
    bool won = false;
    bool lost = false;
};

class WatchingSink final : public engine::LogSink {
public:
    WatchingSink(std::shared_ptr<engine::LogSink> target, std::shared_ptr<Marks> marks)
        : target_(std::move(target)), marks_(std::move(marks)) {}
    void write(std::string_view line) override {
        if (line == kWonLine) marks_->won = true;
        if (line == kLostLine) marks_->lost = true;
        if (target_) target_->write(line);
    }

private:
    std::shared_ptr<engine::LogSink> target_;
    std::shared_ptr<Marks> marks_;
};

std::string one_decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

// ---- Grid ----

Grid::Grid(std::vector<std::string> rows) : rows_(std::move(rows)) {
    for (const std::string& r : rows_) cols_ = std::max(cols_, static_cast<int>(r.size()));
}

bool Grid::open(Cell c) const {
    if (c.row < 0 || c.row >= rows() || c.col < 0) return false;
    const std::string& r = rows_[static_cast<std::size_t>(c.row)];
    if (c.col >= static_cast<int>(r.size()) || r[static_cast<std::size_t>(c.col)] == '#') return false;
    return std::find(closed_.begin(), closed_.end(), c) == closed_.end();
}

void Grid::close(Cell c) {
    if (open(c)) closed_.push_back(c);
}

// ---- Paths ----

Paths::Paths(const Grid& grid, Cell from) : cols_(grid.cols()), rows_(grid.rows()) {
    const auto n = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    cost_.assign(n, -1.0f);
    parent_.assign(n, -1);
    if (index(from) < 0) return;
    // The start counts as open even when closed: a walker standing there must be able to leave.
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    cost_[static_cast<std::size_t>(index(from))] = 0;
    queue.push({0.0f, index(from)});
    std::vector<bool> done(n, false);
    while (!queue.empty()) {
        const auto [cost, at] = queue.top();
        queue.pop();
        if (done[static_cast<std::size_t>(at)]) continue;
        done[static_cast<std::size_t>(at)] = true;
        const Cell c{at % cols_, at / cols_};
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                if (dr == 0 && dc == 0) continue;
                const Cell next{c.col + dc, c.row + dr};
                if (!grid.open(next)) continue;
                const bool diagonal = dr != 0 && dc != 0;
                if (diagonal && (!grid.open({c.col + dc, c.row}) || !grid.open({c.col, c.row + dr}))) continue;
                const float step = diagonal ? kDiagonal : 1.0f;
                const auto i = static_cast<std::size_t>(index(next));
                if (cost_[i] < 0 || cost + step < cost_[i]) {
                    cost_[i] = cost + step;
                    parent_[i] = at;
                    queue.push({cost_[i], index(next)});
                }
            }
        }
    }
}

int Paths::index(Cell c) const {
    if (c.col < 0 || c.row < 0 || c.col >= cols_ || c.row >= rows_) return -1;
    return c.row * cols_ + c.col;
}

bool Paths::reached(Cell c) const {
    const int i = index(c);
    return i >= 0 && cost_[static_cast<std::size_t>(i)] >= 0;
}

float Paths::length(Cell c) const {
    const int i = index(c);
    return i >= 0 ? cost_[static_cast<std::size_t>(i)] : -1.0f;
}

std::vector<Cell> Paths::to(Cell to) const {
    std::vector<Cell> out;
    if (!reached(to)) return out;
    for (int i = index(to); i >= 0; i = parent_[static_cast<std::size_t>(i)]) out.push_back({i % cols_, i / cols_});
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Cell> find_path(const Grid& grid, Cell from, Cell to) {
    if (!grid.open(from) || !grid.open(to)) return {};
    return Paths(grid, from).to(to);
}

// ---- Aiming ----

Aim aim_toward(engine::Vec3 eye, engine::Vec3 target) {
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float flat = std::hypot(dx, dz);
    if (flat < 1e-6f) return {0.0f, dy > 0 ? 90.0f : (dy < 0 ? -90.0f : 0.0f)};
    return {std::atan2(dx, dz) / kRadPerDeg, std::atan2(dy, flat) / kRadPerDeg};
}

float turn_between(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d <= -180.0f) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float axis_for(float degrees, float speed, double dt) {
    const float most = speed * static_cast<float>(dt);
    if (!(most > 0) || !std::isfinite(degrees)) return 0.0f;
    return std::clamp(degrees / most, -1.0f, 1.0f);
}

float heading_of(const engine::GameObject& body) {
    const engine::Vec3 f = body.forward();
    return std::atan2(f.x, f.z) / kRadPerDeg;
}

// ---- Bot ----

namespace {

Cell cell_of(const fps::FloorPlan& plan, engine::Vec3 p) {
    const engine::Vec3 o = plan.object().position();
    return {static_cast<int>(std::floor((p.x - o.x) / plan.cellSize)),
            static_cast<int>(std::floor((p.z - o.z) / plan.cellSize))};
}

engine::Vec3 centre_of(const fps::FloorPlan& plan, Cell c) {
    const engine::Vec3 o = plan.object().position();
    return {o.x + (static_cast<float>(c.col) + 0.5f) * plan.cellSize, 0.0f,
            o.z + (static_cast<float>(c.row) + 0.5f) * plan.cellSize};
}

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

// Where a grenade thrown by a body at `from` with heading `yaw` goes off, rolled as the framework
// rolls one: one axis at a time, a wall stopping that axis, slowing by its drag, until the fuse is
// spent.
engine::Vec3 grenade_lands(const fps::FloorPlan& plan, const GrenadeThrow& t, engine::Vec3 from, float yaw) {
    const engine::Vec3 ahead{std::sin(yaw * kRadPerDeg), 0, std::cos(yaw * kRadPerDeg)};
    engine::Vec3 p = from + ahead * t.ahead;
    engine::Vec3 v = ahead * t.speed;
    const auto dt = static_cast<float>(engine::kFrameStep);
    const float slow = std::exp(-fps::Explosive::kGrenadeDrag * dt);
    for (float age = 0; age + 1e-6f < t.fuse; age += dt) {
        const float nx = p.x + v.x * dt;
        if (plan.blocked(nx, p.z)) {
            v.x = 0;
        } else {
            p.x = nx;
        }
        const float nz = p.z + v.z * dt;
        if (plan.blocked(p.x, nz)) {
            v.z = 0;
        } else {
            p.z = nz;
        }
        v = v * slow;
    }
    return p;
}

}  // namespace

void Bot::refresh_grid(const fps::FloorPlan& plan, engine::World& world) {
    grid_ = Grid(plan.rows);
    const int reach = static_cast<int>(std::ceil(kMineCellReach / plan.cellSize));
    for (const fps::Explosive* e : all_active<fps::Explosive>(world)) {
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

fps::PlayerController::Input Bot::walk_to(fps::PlayerController& player, const fps::FloorPlan& plan,
                                          const Goal& goal, double dt) {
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
    const float distance = std::hypot(dx, dz);
    fps::PlayerController::Input in;
    in.pitch = axis_for(-player.pitch(), player.turnSpeed, dt);
    if (distance > 1e-3f) {
        const float err = turn_between(heading_of(body), std::atan2(dx, dz) / kRadPerDeg);
        in.turn = axis_for(err, player.turnSpeed, dt);
        // Forward and sideways together go straight at the waypoint whatever the heading (so a
        // caller may turn the view elsewhere); the last step is cut to what is left.
        const float speed = std::min(1.0f, distance / std::max(1e-6f, player.moveSpeed * static_cast<float>(dt)));
        in.forward = std::cos(err * kRadPerDeg) * speed;
        in.strafe = std::sin(err * kRadPerDeg) * speed;
    }
    return in;
}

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
    if (!objective_closed_ && shown(mission->levelObjective)) objective_closed_ = press(w, "ObjectiveContinue");

    fps::FloorPlan* plan = fps::FloorPlan::active(w);
    if (plan == nullptr) {
        player->input = {};
        return;
    }
    engine::GameObject& body = player->body();
    const engine::Vec3 at = body.position();
    const double now = w.time().time;

    // ---- Weapons ----
    fps::WeaponSet* set = player->weapon_set();
    fps::Weapon* weapon = set != nullptr ? set->current() : nullptr;
    if (set != nullptr && !usable_gun(weapon)) {
        // Another gun with rounds, else the knife, as the switch button would bring them.
        std::int32_t gun = -1, knife = -1;
        for (std::size_t i = 0; i < set->size(); ++i) {
            const fps::Weapon* each = set->at(i);
            if (gun < 0 && usable_gun(each)) gun = static_cast<std::int32_t>(i);
            if (knife < 0 && usable(each) && each->melee) knife = static_cast<std::int32_t>(i);
        }
        if (gun >= 0) {
            (void)set->select(gun);
        } else if (!usable(weapon) && knife >= 0) {
            (void)set->select(knife);
        }
        weapon = set->current();
    }
    fps::Weapon* grenades = set != nullptr ? set->grenade_weapon() : nullptr;
    const bool have_gun = usable_gun(weapon);
    const bool throw_mode = !have_gun && grenades != nullptr && grenades->hasWeapon && grenades->ammo > 0;
    if (weapon != nullptr && weapon->magazine > 0 && weapon->bulletsLeft == 0 && weapon->ammo > 0 &&
        !weapon->reloading()) {
        (void)weapon->reload();
    }

    // ---- What there is ----
    std::vector<fps::Enemy*> enemies;
    for (fps::Enemy* e : all_active<fps::Enemy>(w)) {
        if (!e->isDead) enemies.push_back(e);
    }
    auto visible = [&](const fps::Enemy& e) { return plan->clear_line(at, e.object().position()); };

    // The enemy engaged stays the target while he is in sight; else the nearest one in sight.
    fps::Enemy* target = nullptr;
    if (engine::GameObject* held = w.resolve(target_)) {
        fps::Enemy* e = held->get<fps::Enemy>();
        if (e != nullptr && !e->isDead && e->is_active_and_enabled() && visible(*e)) target = e;
    }
    if (target == nullptr) {
        float best = std::numeric_limits<float>::infinity();
        for (fps::Enemy* e : enemies) {
            const float d = flat_distance(at, e->object().position());
            if (d < best && visible(*e)) {
                best = d;
                target = e;
            }
        }
    }
    const bool in_sight = target != nullptr;

    // The nearest of some things by the walk there.
    auto nearest = [&](const std::vector<engine::GameObject*>& things) -> engine::GameObject* {
        refresh_grid(*plan, w);
        const Paths paths(grid_, cell_of(*plan, at));
        engine::GameObject* best = nullptr;
        float best_length = std::numeric_limits<float>::infinity();
        for (engine::GameObject* t : things) {
            const Cell c = cell_of(*plan, t->position());
            const float length = paths.reached(c) ? paths.length(c) : 1e6f + flat_distance(at, t->position());
            if (length < best_length) {
                best_length = length;
                best = t;
            }
        }
        return best;
    };
    auto objects_of = [](const auto& items) {
        std::vector<engine::GameObject*> out;
        for (auto* item : items) out.push_back(&item->object());
        return out;
    };

    // Grenades in the air: nobody stays where one will go off. Where that is follows from its
    // speed, its drag and the fuse left, counted from when it was first seen.
    std::erase_if(grenades_seen_, [&](const auto& seen) { return w.resolve(seen.first) == nullptr; });
    const fps::Explosive* danger = nullptr;
    engine::Vec3 blast_at{};
    for (const fps::Explosive* e : all_active<fps::Explosive>(w)) {
        if (!live_grenade(*e)) continue;
        const engine::Handle h = e->object().handle();
        auto seen = std::find_if(grenades_seen_.begin(), grenades_seen_.end(),
                                 [&](const auto& g) { return g.first == h; });
        if (seen == grenades_seen_.end()) seen = grenades_seen_.insert(grenades_seen_.end(), {h, now});
        const auto left = static_cast<float>(std::max(0.0, static_cast<double>(e->fuse) - (now - seen->second)));
        const float drag = fps::Explosive::kGrenadeDrag;
        const engine::Vec3 point = e->object().position() + e->velocity * ((1.0f - std::exp(-drag * left)) / drag);
        if (flat_distance(at, point) < e->radius + kGrenadeMargin) {
            danger = e;
            blast_at = point;
        }
    }
    if (danger != nullptr) {
        const float d = std::max(0.1f, flat_distance(at, blast_at));
        const engine::Vec3 away = at + engine::Vec3{at.x - blast_at.x, 0, at.z - blast_at.z} * (4.0f / d);
        player->input = walk_to(*player, *plan, {away, nullptr}, dt);
        return;
    }

    // ---- Errands before the fight ----
    engine::GameObject* errand = nullptr;
    if (!have_gun) {
        const auto guns = all_active<fps::WeaponItem>(w);
        if (!guns.empty()) {
            errand = nearest(objects_of(guns));
        }
    }
    if (errand == nullptr && !in_sight && player->hitPoints < kLowHitPoints) {
        const auto health = all_active<fps::HealthItem>(w);
        if (!health.empty()) {
            errand = nearest(objects_of(health));
        }
    }
    if (errand == nullptr && !in_sight && have_gun && weapon->magazine > 0 &&
        weapon->bulletsLeft + weapon->ammo < weapon->magazine) {
        const auto ammo = all_active<fps::AmmoItem>(w);
        if (!ammo.empty()) {
            errand = nearest(objects_of(ammo));
        }
    }
    if (errand == nullptr && !in_sight) {
        if (const auto* point = w.find_component<game::DestinationPoint>()) {
            errand = &point->object();
        }
    }
    if (errand != nullptr) {
        target_ = {};
        player->input = walk_to(*player, *plan, {errand->position(), errand}, dt);
        return;
    }

    // ---- The fight ----
    if (target == nullptr) {
        std::vector<engine::GameObject*> bodies;
        for (fps::Enemy* e : enemies) bodies.push_back(&e->object());
        engine::GameObject* far = nearest(bodies);
        target_ = {};
        if (far == nullptr) {
            player->input = {};
            return;
        }
        // Between fights the magazine is topped up, as a player does behind cover.
        if (weapon != nullptr && weapon->magazine > 0 && weapon->bulletsLeft < weapon->magazine / 2 &&
            weapon->ammo > 0 && !weapon->reloading()) {
            (void)weapon->reload();
        }
        player->input = walk_to(*player, *plan, {far->position(), far}, dt);
        return;
    }
    if (!(target_ == target->object().handle())) throw_spot_at_ = -1;
    target_ = target->object().handle();
    const engine::Vec3 foe = target->object().position();
    const float distance = flat_distance(at, foe);

    if (throw_mode) {
        fight_with_grenades(*player, *plan, *grenades, *target, dt);
        return;
    }

    const bool pellets = weapon != nullptr && weapon->pellets > 1;
    float engage = weapon != nullptr ? weapon->range * 0.95f : 0.0f;
    if (pellets) engage = std::min(engage, kPelletRange);
    if (weapon != nullptr && weapon->melee) engage = weapon->range * 0.8f;

    // Out of reach the bot walks on while its view stays on the enemy; within reach it stands.
    fps::PlayerController::Input in;
    if (weapon == nullptr || distance > engage) in = walk_to(*player, *plan, {foe, &target->object()}, dt);
    if (weapon != nullptr) {
        // The head, or the body for spread pellets; the trigger is pulled once this frame's turn
        // lands the view on an enemy.
        const Aim after = look_at(*player, aim_point(*target, !pellets), dt, in);
        const fps::ShotHit hit = fps::trace_shot(w, player->eye(), view_of(after), weapon->range);
        const bool safe_barrel = hit.explosive != nullptr &&
                                 flat_distance(at, hit.explosive->object().position()) > hit.explosive->radius + 1.0f;
        in.fire = distance <= engage && (hit.enemy != nullptr || safe_barrel);
    }
    player->input = in;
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
            for (const fps::Explosive* e : all_active<fps::Explosive>(w)) {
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
            const engine::Vec3 spot = foe + engine::Vec3{std::sin(a * kRadPerDeg), 0, std::cos(a * kRadPerDeg)} * reach;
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

// ---- The whole demo ----

bool valid_level(std::string_view level) {
    return level.size() == 2 && level[0] >= '0' && level[0] <= '9' && level[1] >= '0' && level[1] <= '9' &&
           level != "00";
}

namespace {

// The game in `world` from its first scene to the end of the mission, or to the step that could
// not be taken (the result's message says which).
void play(engine::World& world, const DemoOptions& options, const Marks& marks, DemoResult& r) {
    engine::Store& store = world.store();
    if (std::string error = boot_first_scene(world); !error.empty()) {
        r.message = error;
        return;
    }
    // The start-up runs as it would on a device: splash, background, and the consent panel when
    // the advert package asks, where the bot chooses "decide later".
    const auto startup_frames = static_cast<long long>(options.startup_seconds / engine::kFrameStep);
    for (long long i = 0; world.active_scene() != kMenuScene; ++i) {
        if (i >= startup_frames) {
            r.message = "the start-up did not reach the menu \"" + std::string(kMenuScene) + "\" within " +
                        one_decimal(options.startup_seconds) + " s; the scene is \"" + world.active_scene() + "\"";
            return;
        }
        (void)press(world, "GDPR_Cancle");
        world.tick();
    }

    // Standing in for the menu, which has no controller yet: the level is chosen and the mission
    // loaded, as its level buttons will do.
    r.cash_before = store.get_int(game::StaticKey::GameCash, 0);
    r.cash_after = r.cash_before;
    store.set_string(game::StaticKey::LevelToPlay, options.level);
    if (!world.load_scene(kMissionScene)) {
        r.message = "the mission scene \"" + std::string(kMissionScene) + "\" cannot be loaded";
        return;
    }
    world.tick();
    game::GameManager* mission = game::find_mission(world);
    if (world.active_scene() != kMissionScene || mission == nullptr) {
        r.message = "the mission scene \"" + std::string(kMissionScene) + "\" did not open with its controller";
        return;
    }
    if (const std::int32_t count = mission->levelCount(); std::stoi(options.level) > count) {
        r.message = "level " + options.level + " does not exist; the game has " + std::to_string(count);
        return;
    }

    Bot bot;
    const double begin = world.time().time;
    double ended_at = -1;
    std::string how;
    const auto mission_frames = static_cast<long long>(options.mission_seconds / engine::kFrameStep);
    r.outcome = Outcome::unfinished;
    for (long long i = 0; i < mission_frames; ++i) {
        bot.step(world);
        world.tick();
        mission = game::find_mission(world);
        if (mission == nullptr || world.active_scene() != kMissionScene) {
            r.outcome = Outcome::failed;
            r.message = "the mission scene was left before the mission ended";
            return;
        }
        // The end call decides the mission; its screen follows a little later.
        if (ended_at < 0 && mission->missionEnded()) {
            ended_at = world.time().time;
            const fps::PlayerController* player = mission->playerController();
            how = player != nullptr && player->dead() ? "killed" : (mission->timeLeft < 1.0f ? "out of time" : "");
        }
        if (marks.won || shown(mission->levelCompleteScreen)) {
            r.outcome = Outcome::won;
            break;
        }
        if (marks.lost || shown(mission->levelFaildScreen)) {
            r.outcome = Outcome::lost;
            r.message = how;
            break;
        }
    }
    r.seconds = (ended_at >= 0 ? ended_at : world.time().time) - begin;
    // The purchase goes here once the weapon store exists: with the cash just won the bot opens
    // the store from the complete screen and buys a weapon it can afford.
    r.cash_after = store.get_int(game::StaticKey::GameCash, 0);
}

}  // namespace

DemoResult run_demo(const engine::ComponentRegistry& registry, const DemoOptions& options) {
    DemoResult r;
    r.level = options.level;
    if (!valid_level(options.level)) {
        r.message = "--level takes a level's two digits (01, 02, ...), not \"" + options.level + "\"";
        return r;
    }
    auto marks = std::make_shared<Marks>();
    engine::Log log(std::make_unique<WatchingSink>(options.log_sink, marks));
    const std::unique_ptr<engine::Store> store = engine::Store::open(options.store, log);
    {
        engine::WorldOptions wo;
        wo.assets = options.assets;
        wo.seed = options.seed;
        engine::World world(registry, *store, log, std::move(wo));
        play(world, options, *marks, r);
    }
    // The world's last callbacks may still write: commit once it is gone.
    store->commit();
    return r;
}

std::string summary(const DemoResult& r) {
    const std::string cash = ", cash " + std::to_string(r.cash_before) + " -> " + std::to_string(r.cash_after);
    switch (r.outcome) {
        case Outcome::won:
            return "demo: level " + r.level + " won in " + one_decimal(r.seconds) + " s" + cash;
        case Outcome::lost:
            return "demo: level " + r.level + " lost in " + one_decimal(r.seconds) + " s" +
                   (r.message.empty() ? std::string() : " (" + r.message + ")") + cash;
        case Outcome::unfinished:
            return "demo: level " + r.level + " not finished after " + one_decimal(r.seconds) + " s" + cash;
        case Outcome::failed:
            break;
    }
    return "demo: level " + r.level + " could not be played: " + r.message;
}

int run_demo_command(const Options& options, const std::string& level, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err) {
    engine::ComponentRegistry registry;
    register_components(registry);
    DemoOptions d;
    d.assets = assets;
    if (options.seed) d.seed = *options.seed;
    d.store = engine::Store::choose_path(options.store);
    d.level = level;
    d.log_sink = std::move(log_sink);
    const DemoResult r = run_demo(registry, d);
    if (r.outcome == Outcome::failed) {
        err << "sortie demo: " << r.message << '\n';
        return 1;
    }
    out << summary(r) << '\n';
    return r.outcome == Outcome::won ? 0 : 1;
}

}  // namespace app::demo
