#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/portable_math.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {

// Beyond this many cells from the layout's corner a point is simply outside; it also keeps the
// conversion to an integer defined.
constexpr double kFarCells = 1e9;

}  // namespace

void FloorPlan::visit_fields(engine::FieldVisitor& v) {
    v.field("rows", rows);
    v.field("cellSize", cellSize);
}

namespace {

bool wall_cell(const std::vector<std::string>& rows, long long col, long long row) {
    if (row < 0 || row >= static_cast<long long>(rows.size())) return true;
    const std::string& r = rows[static_cast<std::size_t>(row)];
    if (col < 0 || col >= static_cast<long long>(r.size())) return true;
    return r[static_cast<std::size_t>(col)] == '#';
}

// Grid coordinates (in cells, fractional) of a world point; false when the point is not finite
// or absurdly far away.
bool to_grid(const FloorPlan& plan, float x, float z, double& gx, double& gz) {
    const engine::Vec3 o = plan.object().position();
    gx = (static_cast<double>(x) - o.x) / plan.cellSize;
    gz = (static_cast<double>(z) - o.z) / plan.cellSize;
    return std::isfinite(gx) && std::isfinite(gz) && std::fabs(gx) < kFarCells && std::fabs(gz) < kFarCells;
}

}  // namespace

bool FloorPlan::blocked(float x, float z) const {
    if (!(cellSize > 0)) return true;
    double gx = 0, gz = 0;
    if (!to_grid(*this, x, z, gx, gz)) return true;
    return wall_cell(rows, static_cast<long long>(std::floor(gx)), static_cast<long long>(std::floor(gz)));
}

bool FloorPlan::circle_blocked(float x, float z, float radius) const {
    if (blocked(x, z)) return true;
    if (!(radius > 0)) return false;
    double gx = 0, gz = 0;
    if (!to_grid(*this, x, z, gx, gz)) return true;
    const double r = static_cast<double>(radius) / cellSize;  // in cells
    const auto c0 = static_cast<long long>(std::floor(gx - r));
    const auto c1 = static_cast<long long>(std::floor(gx + r));
    const auto r0 = static_cast<long long>(std::floor(gz - r));
    const auto r1 = static_cast<long long>(std::floor(gz + r));
    for (long long row = r0; row <= r1; ++row) {
        for (long long col = c0; col <= c1; ++col) {
            if (!wall_cell(rows, col, row)) continue;
            // Nearest point of the cell to the centre; touching is allowed, overlapping is not.
            const double nx = std::clamp(gx, static_cast<double>(col), static_cast<double>(col + 1));
            const double nz = std::clamp(gz, static_cast<double>(row), static_cast<double>(row + 1));
            const double dx = gx - nx, dz = gz - nz;
            if (dx * dx + dz * dz < r * r) return true;
        }
    }
    return false;
}

engine::Vec3 FloorPlan::slide(engine::Vec3 from, engine::Vec3 delta, float radius) const {
    const float length = engine::hypot(delta.x, delta.z);
    if (!(length > 0)) return from;
    // Steps no longer than half the body (or half a cell) cannot skip a wall cell.
    const float step = std::max(0.05f, 0.5f * std::min(radius > 0 ? radius : cellSize, cellSize));
    const int steps = std::clamp(static_cast<int>(std::ceil(length / step)), 1, 512);
    const float sx = delta.x / static_cast<float>(steps);
    const float sz = delta.z / static_cast<float>(steps);
    engine::Vec3 p = from;
    // As far along one axis as the circle can go, up to `amount`; a blocked step is cut down
    // by halves, so that the body comes to rest against the wall rather than a step short.
    auto advance = [&](float& axis, float amount) {
        const float start = axis;
        axis = start + amount;
        if (!circle_blocked(p.x, p.z, radius)) return;
        float lo = 0, hi = 1;
        for (int i = 0; i < 12; ++i) {
            const float mid = 0.5f * (lo + hi);
            axis = start + amount * mid;
            (circle_blocked(p.x, p.z, radius) ? hi : lo) = mid;
        }
        axis = start + amount * lo;
    };
    for (int i = 0; i < steps; ++i) {
        // One axis at a time, so that a move into a wall at an angle slides along it.
        if (circle_blocked(p.x, p.z, radius)) {
            p.x += sx;
            p.z += sz;
            continue;
        }
        advance(p.x, sx);
        advance(p.z, sz);
    }
    return p;
}

float FloorPlan::ray_to_wall(engine::Vec3 origin, engine::Vec3 direction, float max_distance) const {
    if (!(max_distance > 0)) return 0;
    if (blocked(origin.x, origin.z)) return 0;
    const float len = direction.length();
    if (!(len > 0)) return max_distance;
    const double dx = direction.x / len, dz = direction.z / len;
    const double flat = engine::hypot(dx, dz);  // x/z distance per unit along the ray
    if (flat < 1e-7) return max_distance;
    const double ux = dx / flat, uz = dz / flat;
    const double limit = static_cast<double>(max_distance) * flat;  // x/z budget, world units

    double gx = 0, gz = 0;
    to_grid(*this, origin.x, origin.z, gx, gz);  // finite: blocked() said the origin is inside
    auto col = static_cast<long long>(std::floor(gx));
    auto row = static_cast<long long>(std::floor(gz));
    const double cs = cellSize;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const int step_col = ux > 0 ? 1 : -1;
    const int step_row = uz > 0 ? 1 : -1;
    // Distances (x/z, world units) to the next column and row boundary, and between boundaries.
    double next_col =
        ux != 0 ? (ux > 0 ? (static_cast<double>(col) + 1 - gx) : (gx - static_cast<double>(col))) * cs / std::fabs(ux)
                : inf;
    double next_row =
        uz != 0 ? (uz > 0 ? (static_cast<double>(row) + 1 - gz) : (gz - static_cast<double>(row))) * cs / std::fabs(uz)
                : inf;
    const double every_col = ux != 0 ? cs / std::fabs(ux) : inf;
    const double every_row = uz != 0 ? cs / std::fabs(uz) : inf;
    for (;;) {
        double t;
        if (next_col < next_row) {
            t = next_col;
            col += step_col;
            next_col += every_col;
        } else {
            t = next_row;
            row += step_row;
            next_row += every_row;
        }
        if (t >= limit) return max_distance;
        // Leaving the grid counts as a wall, so the walk always ends.
        if (wall_cell(rows, col, row)) return static_cast<float>(t / flat);
    }
}

bool FloorPlan::clear_line(engine::Vec3 a, engine::Vec3 b) const {
    if (blocked(a.x, a.z) || blocked(b.x, b.z)) return false;
    const engine::Vec3 flat_a{a.x, 0, a.z};
    const engine::Vec3 d{b.x - a.x, 0, b.z - a.z};
    const float length = d.length();
    if (!(length > 0)) return true;
    return ray_to_wall(flat_a, d, length) >= length;
}

FloorPlan* FloorPlan::active(engine::World& world) { return world.find_component<FloorPlan>(); }

FloorPlan* FloorPlan::active(engine::World& world, engine::Ref<FloorPlan>& cache) {
    if (FloorPlan* held = cache.get(); held != nullptr && held->is_active_and_enabled()) return held;
    FloorPlan* found = active(world);
    cache.set(found);
    return found;
}

}  // namespace fps
