#include "platform/fps/navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/portable_math.h"
#include "engine/world.h"

namespace fps {

namespace {

constexpr float kDiagonal = std::numbers::sqrt2_v<float>;
// Grenades as the framework throws them when the template cannot be read.
constexpr float kFallbackFuse = 2.0f;
constexpr float kFallbackBlast = 5.0f;

}  // namespace

// ---- Grid ----

Grid::Grid(std::vector<std::string> rows) : rows_(std::move(rows)) {
    for (const std::string& r : rows_) cols_ = std::max(cols_, static_cast<int>(r.size()));
}

bool Grid::open(Cell c) const {
    if (c.row < 0 || c.row >= rows() || c.col < 0) return false;
    const std::string& r = rows_[static_cast<std::size_t>(c.row)];
    if (c.col >= static_cast<int>(r.size()) || r[static_cast<std::size_t>(c.col)] == '#') return false;
    // Closed cells are searched one by one, so each call slows down as more are closed.
    return std::find(closed_.begin(), closed_.end(), c) == closed_.end();
}

void Grid::close(Cell c) {
    // An already closed cell is not open, so closing it twice adds no duplicate.
    if (open(c)) closed_.push_back(c);
}

// ---- Paths ----

Paths::Paths(const Grid& grid, Cell from) : cols_(grid.cols()), rows_(grid.rows()) {
    const auto n = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
    cost_.assign(n, -1.0f);
    parent_.assign(n, -1);
    // A start outside the grid, or an empty grid, leaves every cost at -1, so reached is false for
    // every cell.
    if (index(from) < 0) return;
    // The start counts as open even when closed: a walker standing there must be able to leave.
    using Entry = std::pair<float, int>;
    // std::greater puts the smallest cost on top, which is what makes a cell's cost final when it
    // is first taken out.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    cost_[static_cast<std::size_t>(index(from))] = 0;
    queue.push({0.0f, index(from)});
    std::vector<bool> done(n, false);
    while (!queue.empty()) {
        const auto [cost, at] = queue.top();
        queue.pop();
        // A cell is queued again whenever a shorter way to it turns up, and its older entries stay
        // behind; they are dropped here.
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
                // The unreached mark needs its own test, since no real cost is smaller than -1.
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
    // Follows the parents back from the goal until the start's -1 ends the loop, which yields the
    // cells in reverse.
    for (int i = index(to); i >= 0; i = parent_[static_cast<std::size_t>(i)]) out.push_back({i % cols_, i / cols_});
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Cell> find_path(const Grid& grid, Cell from, Cell to) {
    // Paths alone accepts a closed start; this test is what makes find_path refuse one.
    if (!grid.open(from) || !grid.open(to)) return {};
    return Paths(grid, from).to(to);
}

// ---- Aiming ----

Aim aim_toward(engine::Vec3 eye, engine::Vec3 target) {
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    const float flat = engine::hypot(dx, dz);
    if (flat < 1e-6f) return {0.0f, dy > 0 ? 90.0f : (dy < 0 ? -90.0f : 0.0f)};
    return {engine::atan2(dx, dz) / kRadPerDeg, engine::atan2(dy, flat) / kRadPerDeg};
}

float turn_between(float from, float to) {
    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough.
    // From 170 to -170 the difference of -340 becomes a turn of 20, and exactly -180 becomes 180.
    float d = std::fmod(to - from, 360.0f);
    if (d <= -180.0f) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float axis_for(float degrees, float speed, double dt) {
    const float most = speed * static_cast<float>(dt);
    // Written as a negation so that a NaN step or speed also gives 0. If one step can turn 3
    // degrees, a request for 1.5 gives 0.5 and one for 12 is clamped to 1.
    if (!(most > 0) || !std::isfinite(degrees)) return 0.0f;
    return std::clamp(degrees / most, -1.0f, 1.0f);
}

float heading_of(const engine::GameObject& body) {
    const engine::Vec3 f = body.forward();
    return engine::atan2(f.x, f.z) / kRadPerDeg;
}

Cell cell_of(const FloorPlan& plan, engine::Vec3 p) {
    const engine::Vec3 o = plan.object().position();
    // Rounds down instead of toward zero: with cells of size 2, a point 1 before the origin falls
    // in column -1, which Grid::open rejects, not in column 0.
    return {static_cast<int>(std::floor((p.x - o.x) / plan.cellSize)),
            static_cast<int>(std::floor((p.z - o.z) / plan.cellSize))};
}

engine::Vec3 centre_of(const FloorPlan& plan, Cell c) {
    const engine::Vec3 o = plan.object().position();
    return {o.x + (static_cast<float>(c.col) + 0.5f) * plan.cellSize, 0.0f,
            o.z + (static_cast<float>(c.row) + 0.5f) * plan.cellSize};
}

// ---- Grenades ----

float GrenadeThrow::reach() const {
    const float drag = Explosive::kGrenadeDrag;
    return ahead + speed / drag * (1.0f - engine::exp(-drag * std::max(0.0f, fuse)));
}

// What the grenade template says about a throw (the weapon only names it): its fuse and blast,
// and from those and the throw's speed, how far from the body it goes off on open floor.
GrenadeThrow grenade_throw(engine::World& world, const Weapon& grenade) {
    GrenadeThrow t;
    t.fuse = kFallbackFuse;
    t.blast = kFallbackBlast;
    std::string error;
    // Only the template's first object is examined. Fuse and blast are replaced separately, so a
    // missing or non-numeric one keeps its fallback; with several Explosive components the last
    // usable value wins.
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

// Where a grenade thrown by a body at `from` with heading `yaw` goes off, rolled as the framework
// rolls one: one axis at a time, a wall stopping that axis, slowing by its drag, until the fuse is
// spent.
engine::Vec3 grenade_lands(const FloorPlan& plan, const GrenadeThrow& t, engine::Vec3 from, float yaw) {
    const engine::Vec3 ahead{engine::sin(yaw * kRadPerDeg), 0, engine::cos(yaw * kRadPerDeg)};
    engine::Vec3 p = from + ahead * t.ahead;
    engine::Vec3 v = ahead * t.speed;
    const auto dt = static_cast<float>(engine::kFrameStep);
    const float slow = engine::exp(-Explosive::kGrenadeDrag * dt);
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

}  // namespace fps
