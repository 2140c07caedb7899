#include "apps/render/view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "apps/render/combat_fx.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "game/mission/DestinationPoint.h"
#include "platform/fps/level_look.h"

namespace app::render {

namespace {

constexpr float kRadPerDeg = std::numbers::pi_v<float> / 180.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Things nearer than this to the eye are behind the picture plane.
constexpr float kNear = kNearDepth;

// The haze that distance fades colours to: thin near the eye, thickest at its distance.
struct Haze {
    Rgba colour;
    float distance = 1;  ///< world units at which it is thickest
    float most = 0.85f;  ///< how much of a colour it takes there
    [[nodiscard]] float at(float d) const {
        const float t = std::clamp(d / distance, 0.0f, 1.0f);
        return most * std::pow(t, 1.2f);
    }
};

// A floor: tiles in a checkerboard of two colours with seams between them.
struct Surface {
    Rgba a, b, seam;
    int tiles = 1;  ///< along a cell's side
};

// The look a picture is drawn in, worked out once a picture from the layout's look.
struct Palette {
    std::vector<Rgba> wall_tints;
    float course = 1;  ///< world units; 0: no courses
    int panels = 2;
    bool bond = false;
    float side_shade = 0.78f;
    Rgba band{0, 0, 0, 0};
    float band_from = 0, band_to = 0;
    Surface floor;
    bool has_ceiling = false;
    Rgba ceiling;
    Rgba zenith;
    Haze haze;
};

// The look of the layout `plan` belongs to: its LevelLook, or the yard every layout had before
// (also without a layout).
const fps::LookFields& look_of(const fps::FloorPlan* plan) {
    static const fps::LookFields yard;
    const auto* look = plan != nullptr ? plan->object().get<fps::LevelLook>() : nullptr;
    return look != nullptr && look->enabled() ? look->look : yard;
}

Haze haze_of(const fps::LookFields& look, float far_clip) {
    const float distance = look.hazeDistance > 0 ? look.hazeDistance : std::max(1.0f, far_clip * 0.7f);
    return {to_rgba(look.hazeColor), std::max(0.01f, distance), std::clamp(look.hazeMax, 0.0f, 1.0f)};
}

Palette palette_of(const fps::LookFields& look, float far_clip) {
    Palette p;
    for (const engine::Color& c : look.wallColors) p.wall_tints.push_back(to_rgba(c));
    if (p.wall_tints.empty()) p.wall_tints.push_back(to_rgba(fps::LookFields{}.wallColors.front()));
    p.course = look.wallCourse > 0 ? std::max(0.05f, look.wallCourse) : 0.0f;  // thinner is no course to see
    p.panels = std::clamp(look.wallPanels, 1, 8);
    p.bond = look.wallBond;
    p.side_shade = std::clamp(look.sideShade, 0.0f, 1.0f);
    if (look.wallBandFrom < look.wallBandTo) {
        p.band = to_rgba(look.wallBandColor);
        p.band_from = look.wallBandFrom;
        p.band_to = look.wallBandTo;
    }
    p.floor = {to_rgba(look.floorColor), to_rgba(look.floorAltColor), to_rgba(look.floorSeamColor),
               std::clamp(look.floorTiles, 1, 8)};
    p.ceiling = to_rgba(look.ceilingColor);
    p.has_ceiling = look.ceiling;
    p.zenith = to_rgba(look.skyColor);
    p.haze = haze_of(look, far_clip);
    return p;
}

std::uint32_t cell_hash(long long col, long long row) {
    auto h = static_cast<std::uint32_t>(col * 73856093LL ^ row * 19349663LL);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

bool wall_cell(const fps::FloorPlan& plan, long long col, long long row) {
    if (row < 0 || row >= static_cast<long long>(plan.rows.size())) return true;
    const std::string& r = plan.rows[static_cast<std::size_t>(row)];
    if (col < 0 || col >= static_cast<long long>(r.size())) return true;
    return r[static_cast<std::size_t>(col)] == '#';
}

// floor() for the floor's cell coordinates, which the library call made the slowest part of a
// frame; far beyond any level the value is clamped, where only the haze shows anyway.
int cell_floor(float v) {
    v = std::clamp(v, -1e8f, 1e8f);
    const int i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
}

// The floor's cell coordinates in 16.16 fixed point; far beyond any level they are clamped, where
// only the haze shows anyway.
constexpr double kFixedOne = 65536.0;
constexpr double kFixedFar = 1e12;

// The view's frame: forward and right on the floor, the focal length and the horizon's row.
struct Frame {
    float width = 0, height = 0;
    float focal = 1;    ///< pixels per world unit at distance 1
    float horizon = 0;  ///< picture row of the eye's level
    engine::Vec3 eye{};
    engine::Vec3 forward{}, right{};

    Frame(const Picture& picture, const Eye& e) {
        width = static_cast<float>(picture.width());
        height = static_cast<float>(picture.height());
        const float fov = std::clamp(e.field_of_view, 10.0f, 150.0f) * kRadPerDeg;
        focal = height / 2.0f / std::tan(fov / 2.0f);
        const float pitch = std::clamp(e.pitch, -80.0f, 80.0f) * kRadPerDeg;
        // Looking up slides the world down the picture: the view is sheared, not tilted, so walls
        // stay upright as in any column-cast view.
        horizon = height / 2.0f + std::tan(pitch) * focal;
        eye = e.position;
        const float yaw = e.yaw * kRadPerDeg;
        forward = {std::sin(yaw), 0, std::cos(yaw)};
        right = {std::cos(yaw), 0, -std::sin(yaw)};
    }

    struct Point {
        float x = 0, y = 0, depth = 0;
    };
    [[nodiscard]] Point project(engine::Vec3 p) const {
        const engine::Vec3 rel = p - eye;
        const float depth = rel.dot(forward);
        if (!(depth > kNear)) return {0, 0, depth};
        return {width / 2.0f + rel.dot(right) / depth * focal, horizon - rel.y / depth * focal, depth};
    }
};

}  // namespace

Eye player_eye(const fps::PlayerController& player) {
    Eye e;
    e.position = player.eye();
    const engine::Vec3 view = player.view_direction();
    e.yaw = std::atan2(view.x, view.z) / kRadPerDeg;
    e.pitch = player.pitch();
    if (const auto* camera = player.object().get_in_children<engine::Camera>()) {
        e.field_of_view = camera->fieldOfView;
        e.far_clip = camera->farClip;
    }
    if (const float zoom = player.zoom_field_of_view(); zoom > 0) e.field_of_view = std::min(e.field_of_view, zoom);
    if (const double died = player.death_real_time(); died >= 0) {
        // The fall: the eye sinks to the floor and the view tips up, eased out over a second.
        const double since = player.world().time().real_time - died;
        const auto t = static_cast<float>(std::clamp(since / kDeathFallSeconds, 0.0, 1.0));
        const float ease = 1.0f - (1.0f - t) * (1.0f - t);
        const float above_floor = e.position.y - player.body().position().y;
        e.position.y -= std::max(0.0f, above_floor - 0.3f) * ease;
        e.pitch += (35.0f - e.pitch) * ease;
    }
    return e;
}

namespace {

// The picture's bytes, written straight: every pixel of the view is written once per frame, one
// store a pixel, with colours worked out per row (sky, floor) or per column (walls) rather than
// per pixel.
struct Raster {
    std::uint8_t* bytes;
    int W, H;
    [[nodiscard]] std::uint8_t* row(int y) const {
        return bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(W) * 4;
    }
    void put(int x, int y, std::uint32_t c) const { std::memcpy(row(y) + static_cast<std::size_t>(x) * 4, &c, 4); }
};

std::uint32_t opaque(Rgba c) {
    c.a = 255;
    return Picture::pack(c);
}

// What the walls are drawn with: the picture, the view's frame, the plan's grid and the eye on it.
struct WallView {
    Raster raster;
    const Frame& f;
    const fps::FloorPlan& plan;
    const Palette& p;
    engine::Vec3 origin;  ///< the plan's corner
    float cs;             ///< cell size, world units
    float eye_height;     ///< above the plan's level
    float far;
    float px, pz;  ///< the eye in cells
    /// Each column's wall rows, so that the floor is not drawn where a wall stands in front of it.
    std::vector<std::pair<int, int>>& wall_rows;
};

// Sky: haze at the horizon turning to the sky's colour overhead. A ceiling instead: one colour
// fading into the haze with the distance where each row meets it, whole rows as the sky's are
// (a tiled roof cost a quarter more a picture), its light panels drawn as props.
void draw_sky(const WallView& v, int sky_end) {
    const float above_eye = kWallHeight - v.eye_height;
    for (int y = 0; y < sky_end; ++y) {
        const float rows = v.f.horizon - (static_cast<float>(y) + 0.5f);  // above the horizon
        std::uint32_t c = 0;
        if (!v.p.has_ceiling) {
            const float up = std::clamp((rows + 0.5f) / (static_cast<float>(v.raster.H) * 0.8f), 0.0f, 1.0f);
            c = opaque(mix(v.p.haze.colour, v.p.zenith, std::sqrt(up)));
        } else if (rows > 0 && above_eye > 0) {
            c = opaque(mix(v.p.ceiling, v.p.haze.colour, v.p.haze.at(above_eye * v.f.focal / rows)));
        } else {
            c = opaque(v.p.haze.colour);
        }
        for (int x = 0; x < v.raster.W; ++x) v.raster.put(x, y, c);
    }
}

// Where one column's ray meets a wall.
struct WallHit {
    bool hit = false;
    float t = 0;   ///< in cells along the ray: times the cell size it is the depth along the view
    int side = 0;  ///< 0: a face across x, 1: across z
    long long col = 0, row = 0;
    float along = 0;  ///< where along the face, in cells: it places the seams
};

// The ray of column `x`, stepped cell by cell across the grid.
WallHit cast_column(const WallView& v, int x) {
    const Frame& f = v.f;
    const float u = (static_cast<float>(x) + 0.5f - static_cast<float>(v.raster.W) / 2.0f) / f.focal;
    const float dx = f.forward.x + f.right.x * u, dz = f.forward.z + f.right.z * u;
    WallHit h;
    h.col = static_cast<long long>(std::floor(v.px));
    h.row = static_cast<long long>(std::floor(v.pz));
    const long long step_c = dx < 0 ? -1 : 1, step_r = dz < 0 ? -1 : 1;
    const float delta_c = dx != 0 ? std::fabs(1.0f / dx) : kInfinity;
    const float delta_r = dz != 0 ? std::fabs(1.0f / dz) : kInfinity;
    float next_c =
        dx < 0 ? (v.px - static_cast<float>(h.col)) * delta_c : (static_cast<float>(h.col) + 1 - v.px) * delta_c;
    float next_r =
        dz < 0 ? (v.pz - static_cast<float>(h.row)) * delta_r : (static_cast<float>(h.row) + 1 - v.pz) * delta_r;
    h.hit = wall_cell(v.plan, h.col, h.row);
    while (!h.hit && h.t * v.cs < v.far) {
        if (next_c < next_r) {
            h.t = next_c;
            next_c += delta_c;
            h.col += step_c;
            h.side = 0;
        } else {
            h.t = next_r;
            next_r += delta_r;
            h.row += step_r;
            h.side = 1;
        }
        h.hit = wall_cell(v.plan, h.col, h.row);
    }
    h.along = h.side == 0 ? v.pz + dz * h.t : v.px + dx * h.t;
    return h;
}

// The colours of one column of wall, worked out once for the column, hazed for its distance.
struct ColumnColours {
    std::uint32_t foot, cap, seam, band;
    std::uint32_t body[2];  ///< of the even and the odd courses, which differ where they are bonded
};

ColumnColours column_colours(const WallView& v, const WallHit& hit, float depth, float pixel_world) {
    const Palette& p = v.p;
    // Light from the side: faces across x are lit, faces across z are in shade.
    const Rgba base =
        shade(p.wall_tints[cell_hash(hit.col, hit.row) % p.wall_tints.size()], hit.side == 0 ? 1.0f : p.side_shade);
    const Rgba haze = p.haze.colour;
    const float k = p.haze.at(depth);
    auto hazed = [&](Rgba c) { return opaque(mix(c, haze, k)); };
    ColumnColours c{};
    c.foot = hazed(shade(base, 0.55f));  // the dirty foot of the wall
    c.cap = hazed(shade(base, 1.12f));   // its lit top edge
    c.seam = hazed(shade(base, 0.62f));
    c.band = hazed(mix(base, Rgba{p.band.r, p.band.g, p.band.b, 255}, static_cast<float>(p.band.a) / 255.0f));
    const float seam_u = std::max(0.025f, pixel_world * 0.8f / v.cs);  // in cells
    const float cell_frac = hit.along - std::floor(hit.along);
    const bool cell_edge = cell_frac < seam_u || cell_frac > 1.0f - seam_u;
    const auto panels = static_cast<float>(p.panels);
    for (int course = 0; course < 2; ++course) {
        // Bricks: every other course shifted half a panel, and every joint a full seam. Blocks:
        // the cell's edge a seam, the joints between its panels a fainter line.
        const float u = hit.along * panels + (p.bond && course == 1 ? 0.5f : 0.0f);
        const float off = std::fabs(u - std::floor(u + 0.5f));  // panels from the nearest joint
        if (p.bond) {
            c.body[course] = off < seam_u * panels ? c.seam : hazed(base);
        } else {
            c.body[course] = cell_edge ? c.seam : off < seam_u * panels * 0.6f ? hazed(shade(base, 0.8f)) : hazed(base);
        }
    }
    return c;
}

// The wall seen in column `x`: its rows, in the colours of its courses, seams and band.
void draw_wall_column(const WallView& v, int x, const WallHit& hit, float depth) {
    const Frame& f = v.f;
    const Palette& p = v.p;
    const float H = static_cast<float>(v.raster.H);
    const float top = f.horizon - (kWallHeight - v.eye_height) * f.focal / depth;
    const float bottom = f.horizon + v.eye_height * f.focal / depth;
    const int y0 = static_cast<int>(std::clamp(std::floor(top), 0.0f, H));
    const int y1 = static_cast<int>(std::clamp(std::ceil(bottom), 0.0f, H));
    v.wall_rows[static_cast<std::size_t>(x)] = {y0, y1};
    const float pixel_world = depth / f.focal;  // world units per pixel at this depth
    const ColumnColours c = column_colours(v, hit, depth, pixel_world);
    // Everything the rows need, held in locals: the picture's stores may alias anything, so a
    // value read through the palette would be read again for every row.
    const std::uint32_t foot = c.foot, cap = c.cap, seam = c.seam, band = c.band;
    const std::uint32_t body_even = c.body[0], body_odd = c.body[1];
    const bool courses = p.course > 0, bond = courses && p.bond, has_band = p.band.a > 0;
    const float per_course = courses ? 1.0f / p.course : 1.0f;
    const float seam_v = std::max(0.035f, pixel_world * 0.8f) * per_course;  // in courses
    const float band_from = p.band_from, band_to = p.band_to;
    // The height on the wall falls linearly down the column, by one pixel's height a row, so the
    // course it is in is followed down the column rather than worked out for each row; later
    // tests win, as the foot wins over a seam.
    float height = v.eye_height + (f.horizon - (static_cast<float>(y0) + 0.5f)) * pixel_world;
    int course_index = cell_floor(height * per_course);
    auto course_floor = static_cast<float>(course_index);  // the course's lower edge, in courses
    for (int y = y0; y < y1; ++y, height -= pixel_world) {
        const float in_courses = height * per_course;
        while (in_courses < course_floor && course_index > -1000) {
            --course_index;
            course_floor -= 1.0f;
        }
        std::uint32_t colour = bond && (course_index & 1) != 0 ? body_odd : body_even;
        if (height < 0.3f) {
            colour = foot;
        } else if (height > kWallHeight - 0.12f) {
            colour = cap;
        } else if (has_band && height >= band_from && height < band_to) {
            colour = band;
        } else if (courses && std::min(in_courses - course_floor, course_floor + 1.0f - in_courses) < seam_v) {
            colour = seam;
        }
        v.raster.put(x, y, colour);
    }
}

// A row below the horizon that lies at no distance on the floor (the eye at or under it): haze.
void draw_haze_row(const WallView& v, int y) {
    const std::uint32_t haze = opaque(v.p.haze.colour);
    for (int x = 0; x < v.raster.W; ++x) {
        const auto [wall_top, wall_bottom] = v.wall_rows[static_cast<std::size_t>(x)];
        if (y < wall_top || y >= wall_bottom) v.raster.put(x, y, haze);
    }
}

// One row of the floor, which lies at one distance: tiles, a whole number to a cell. The row is walked in tiles as 16.16 fixed point: the tile is the whole part, the place
// in it the fraction, so a pixel costs a few integer steps.
void draw_surface_row(const WallView& v, int y, float distance, const Surface& s) {
    const Frame& f = v.f;
    const int W = v.raster.W;
    const float haze = v.p.haze.at(distance);
    const Rgba fade = v.p.haze.colour;
    const std::uint32_t tile_a = opaque(mix(s.a, fade, haze)), tile_b = opaque(mix(s.b, fade, haze));
    const std::uint32_t seam_colour = opaque(mix(s.seam, fade, haze));
    // World point of the row's first pixel and the step per pixel, in tiles.
    const double per_tile = static_cast<double>(s.tiles) / v.cs;
    const float u0 = (0.5f - static_cast<float>(W) / 2.0f) / f.focal;
    const double gx = (f.eye.x + (f.forward.x + f.right.x * u0) * distance - v.origin.x) * per_tile;
    const double gz = (f.eye.z + (f.forward.z + f.right.z * u0) * distance - v.origin.z) * per_tile;
    const double sx = f.right.x * distance / f.focal * per_tile;
    const double sz = f.right.z * distance / f.focal * per_tile;
    auto fixed = [](double d) { return static_cast<std::int64_t>(std::clamp(d * kFixedOne, -kFixedFar, kFixedFar)); };
    std::int64_t ix = fixed(gx), iz = fixed(gz);
    const std::int64_t step_x = fixed(sx), step_z = fixed(sz);
    // Seams get thinner with distance but never thinner than a pixel's footprint allows.
    const auto seam = static_cast<std::int64_t>(
        std::clamp(static_cast<float>(0.5 * distance / f.focal * per_tile), 0.02f, 0.5f) * kFixedOne);
    const std::int64_t seam_far = static_cast<std::int64_t>(kFixedOne) - seam;
    std::uint8_t* out = v.raster.row(y);
    const std::pair<int, int>* const wall_rows = v.wall_rows.data();  // not reloaded after each store
    for (int x = 0; x < W; ++x, ix += step_x, iz += step_z, out += 4) {
        const auto [wall_top, wall_bottom] = wall_rows[x];
        if (y >= wall_top && y < wall_bottom) continue;
        const std::int64_t fx = ix & 0xFFFF, fz = iz & 0xFFFF;
        std::uint32_t c = (((ix >> 16) + (iz >> 16)) & 1) != 0 ? tile_a : tile_b;
        if (fx < seam || fx > seam_far || fz < seam || fz > seam_far) c = seam_colour;
        std::memcpy(out, &c, 4);
    }
}

// Every row of the floor below the horizon, each at the distance where that row meets it.
void draw_floor(const WallView& v, int sky_end) {
    for (int y = sky_end; y < v.raster.H; ++y) {
        const float below = static_cast<float>(y) + 0.5f - v.f.horizon;
        if (!(below > 0) || !(v.eye_height > 0)) {
            draw_haze_row(v, y);
        } else {
            draw_surface_row(v, y, v.eye_height * v.f.focal / below, v.p.floor);
        }
    }
}

}  // namespace

void draw_walls(Picture& picture, const fps::FloorPlan& plan, const Eye& eye, std::vector<float>& column_depth) {
    std::vector<int> wall_top;
    draw_walls(picture, plan, eye, column_depth, wall_top);
}

void draw_walls(Picture& picture, const fps::FloorPlan& plan, const Eye& eye, std::vector<float>& column_depth,
                std::vector<int>& wall_top) {
    const int W = picture.width(), H = picture.height();
    column_depth.assign(static_cast<std::size_t>(std::max(0, W)), kInfinity);
    wall_top.assign(static_cast<std::size_t>(std::max(0, W)), 0);
    if (W <= 0 || H <= 0) return;
    const Frame f(picture, eye);
    const engine::Vec3 origin = plan.object().position();
    const float cs = plan.cellSize > 0 ? plan.cellSize : 1.0f;
    const float far = std::max(1.0f, eye.far_clip);
    const Palette palette = palette_of(look_of(&plan), far);
    static thread_local std::vector<std::pair<int, int>> wall_rows;
    wall_rows.assign(static_cast<std::size_t>(W), {0, 0});
    const WallView v{{picture.bytes().data(), W, H},
                     f,
                     plan,
                     palette,
                     origin,
                     cs,
                     eye.position.y - origin.y,
                     far,
                     (f.eye.x - origin.x) / cs,
                     (f.eye.z - origin.z) / cs,
                     wall_rows};

    const int sky_end = static_cast<int>(std::clamp(std::ceil(f.horizon), 0.0f, static_cast<float>(H)));
    draw_sky(v, sky_end);
    for (int x = 0; x < W; ++x) {
        const WallHit hit = cast_column(v, x);
        if (!hit.hit || hit.t * cs >= v.far) continue;
        const float depth = std::max(hit.t * cs, 1e-3f);
        column_depth[static_cast<std::size_t>(x)] = depth;
        draw_wall_column(v, x, hit, depth);
        wall_top[static_cast<std::size_t>(x)] = wall_rows[static_cast<std::size_t>(x)].first;
    }
    draw_floor(v, sky_end);
}

namespace {

// ---- Things ----

// A shape of a thing, in world space.
struct Shape {
    enum Kind { ball, stick, block, floor_disc } kind = ball;
    engine::Vec3 a{}, b{};  ///< ball: centre; stick: ends; block: bottom centre; floor_disc: centre
    float size = 0;         ///< ball, stick, floor_disc: radius; block: width
    float height = 0;       ///< block
    Rgba colour{};
    bool glow = false;  ///< a light of its own, which the haze does not fade
};

struct Thing {
    float depth = 0;
    std::vector<Shape> shapes;
};

constexpr engine::Vec3 kUp{0, 1, 0};

void draw_shape(Picture& picture, const Frame& f, const Shape& s, const DepthTest& test) {
    switch (s.kind) {
        case Shape::ball: {
            const Frame::Point p = f.project(s.a);
            if (p.depth <= kNear) return;
            const float r = s.size * f.focal / p.depth;
            picture.fill_ellipse(p.x, p.y, r, r, s.colour, test);
            return;
        }
        case Shape::stick: {
            const Frame::Point p = f.project(s.a), q = f.project(s.b);
            if (p.depth <= kNear || q.depth <= kNear) return;
            const float r = s.size * f.focal / ((p.depth + q.depth) / 2);
            picture.fill_capsule(p.x, p.y, q.x, q.y, r, s.colour, test);
            return;
        }
        case Shape::block: {
            const Frame::Point p = f.project(s.a);
            if (p.depth <= kNear) return;
            const float k = f.focal / p.depth;
            const float half = s.size * k / 2;
            picture.fill_rect(p.x - half, p.y - s.height * k, p.x + half, p.y, s.colour, test);
            return;
        }
        case Shape::floor_disc: {
            // A circle lying flat: as wide as its radius at its distance, as deep as its near
            // and far rims lie apart on the picture.
            const Frame::Point c = f.project(s.a);
            const Frame::Point near_rim = f.project(s.a - f.forward * s.size);
            const Frame::Point far_rim = f.project(s.a + f.forward * s.size);
            if (c.depth <= kNear || near_rim.depth <= kNear) return;
            const float rx = s.size * f.focal / c.depth;
            const float ry = std::max(0.5f, std::fabs(near_rim.y - far_rim.y) / 2);
            picture.fill_ellipse(c.x, (near_rim.y + far_rim.y) / 2, rx, ry, s.colour, test);
            return;
        }
    }
}

template <class T>
std::vector<T*> live(engine::World& world) {
    std::vector<T*> out;
    for (T* t : world.view<T>()) out.push_back(t);
    return out;
}

// A soldier: legs, body, arms with a rifle, head; drawn along the body's own axes, so that a
// dead one lies as the death animation has laid him.
Thing soldier(const fps::Enemy& enemy) {
    const engine::GameObject& o = enemy.object();
    const engine::Quat rot = o.rotation();
    const engine::Vec3 feet = o.position();
    const engine::Vec3 up = rot.rotate(kUp), fwd = rot.rotate({0, 0, 1}), side = rot.rotate({1, 0, 0});
    // The head is where the zone worth most is, so the picture shows where a head shot lands.
    engine::Vec3 head = feet + up * 1.7f;
    float head_r = 0.22f;
    float best = -1;
    for (const fps::HitZone* z : o.get_all_in_children<fps::HitZone>(false)) {
        if (z->multiplier <= best) continue;
        best = z->multiplier;
        if (const auto* sphere = z->object().get<engine::SphereCollider>()) {
            head = sphere->world_center();
            head_r = std::max(0.1f, sphere->radius * 0.9f);
        } else {
            head = z->object().position();
        }
    }
    const float h = std::max(0.5f, (head - feet).length());
    const float k = enemy.isDead ? 0.65f : 1.0f;
    const Rgba trousers = shade({74, 76, 52, 255}, k), jacket = shade({92, 108, 64, 255}, k);
    const Rgba skin = shade({206, 164, 124, 255}, k), helmet = shade({58, 68, 40, 255}, k);
    const Rgba rifle{28, 28, 30, 255};
    auto at = [&](float height, float sideways, float ahead) {
        return feet + up * (height * h) + side * sideways + fwd * ahead;
    };
    Thing t;
    if (enemy.isDead) {
        t.shapes.push_back({Shape::floor_disc,
                            engine::Vec3{at(0.5f, 0, 0).x, feet.y + 0.01f, at(0.5f, 0, 0).z},
                            {},
                            0.75f,
                            0,
                            {96, 20, 18, 200}});
    }
    t.shapes.push_back({Shape::stick, at(0.05f, 0.11f, 0), at(0.5f, 0.1f, 0), 0.1f, 0, trousers});
    t.shapes.push_back({Shape::stick, at(0.05f, -0.11f, 0), at(0.5f, -0.1f, 0), 0.1f, 0, trousers});
    t.shapes.push_back({Shape::stick, at(0.56f, 0, 0), at(0.76f, 0, 0), 0.24f, 0, jacket});
    t.shapes.push_back({Shape::stick, at(0.8f, 0.26f, 0), at(0.68f, 0.12f, 0.38f), 0.075f, 0, jacket});
    t.shapes.push_back({Shape::stick, at(0.8f, -0.26f, 0), at(0.7f, -0.05f, 0.3f), 0.075f, 0, jacket});
    t.shapes.push_back({Shape::stick, at(0.69f, 0.05f, 0.05f), at(0.72f, 0.05f, 0.85f), 0.045f, 0, rifle});
    t.shapes.push_back({Shape::ball, head + up * (head_r * 0.3f), {}, head_r * 1.05f, 0, helmet});
    t.shapes.push_back(
        {Shape::ball, head - up * (head_r * 0.15f) + fwd * (head_r * 0.2f), {}, head_r * 0.82f, 0, skin});
    return t;
}

// Where the things of one view are gathered: its frame, the floor's level, the clocks that make
// things blink, and the things placed so far.
struct Stage {
    const Frame& f;
    float far_clip;
    float floor_height;
    bool blink;        ///< by the game clock: on for the first half of each second
    double real_time;  ///< the real clock, for what shows for a moment after it happened
    std::vector<Thing>& things;
    const fps::FloorPlan* plan;  ///< the active layout's, or null

    /// Keeps `t` when its anchor (what its distance is measured to) lies in view.
    void place(Thing t, engine::Vec3 anchor) const {
        t.depth = (anchor - f.eye).dot(f.forward);
        if (t.depth > kNear && t.depth < far_clip) things.push_back(std::move(t));
    }
    /// Where an object stands: never below the floor.
    [[nodiscard]] engine::Vec3 ground(const engine::GameObject& o) const {
        engine::Vec3 p = o.position();
        p.y = std::max(p.y, floor_height);
        return p;
    }
};

// ---- One look per kind of thing ----

void look(const fps::Enemy& e, const Stage& s) { s.place(soldier(e), e.object().position()); }

// A first-aid box with its red cross.
void look(const fps::HealthItem& item, const Stage& s) {
    const engine::Vec3 p = s.ground(item.object());
    Thing t;
    t.shapes.push_back({Shape::block, p, {}, 0.56f, 0.42f, {232, 232, 228, 255}});
    t.shapes.push_back({Shape::block, p + kUp * 0.07f, {}, 0.12f, 0.28f, {200, 30, 30, 255}});
    t.shapes.push_back({Shape::block, p + kUp * 0.15f, {}, 0.34f, 0.12f, {200, 30, 30, 255}});
    s.place(std::move(t), p);
}

// An ammunition crate with a brass band.
void look(const fps::AmmoItem& item, const Stage& s) {
    const engine::Vec3 p = s.ground(item.object());
    Thing t;
    t.shapes.push_back({Shape::block, p, {}, 0.62f, 0.34f, {96, 86, 42, 255}});
    t.shapes.push_back({Shape::block, p + kUp * 0.13f, {}, 0.62f, 0.07f, {212, 176, 64, 255}});
    s.place(std::move(t), p);
}

// Two grenades side by side.
void look(const fps::GrenadeItem& item, const Stage& s) {
    const engine::Vec3 p = s.ground(item.object());
    const engine::Vec3 side = item.object().rotation().rotate({1, 0, 0});
    Thing t;
    t.shapes.push_back({Shape::ball, p + kUp * 0.14f + side * 0.13f, {}, 0.13f, 0, {52, 82, 44, 255}});
    t.shapes.push_back({Shape::ball, p + kUp * 0.14f - side * 0.13f, {}, 0.13f, 0, {60, 92, 50, 255}});
    s.place(std::move(t), p);
}

// A rifle lying over a gold glow.
void look(const fps::WeaponItem& item, const Stage& s) {
    const engine::Vec3 p = s.ground(item.object());
    const engine::Vec3 along = item.object().rotation().rotate({0, 0, 1});
    Thing t;
    t.shapes.push_back({Shape::floor_disc, p + kUp * 0.01f, {}, 0.6f, 0, {236, 200, 60, 110}});
    t.shapes.push_back(
        {Shape::stick, p + kUp * 0.4f - along * 0.45f, p + kUp * 0.4f + along * 0.5f, 0.055f, 0, {40, 40, 44, 255}});
    t.shapes.push_back({Shape::stick, p + kUp * 0.38f, p + kUp * 0.2f + along * 0.06f, 0.05f, 0, {40, 40, 44, 255}});
    t.shapes.push_back(
        {Shape::stick, p + kUp * 0.38f - along * 0.45f, p + kUp * 0.28f - along * 0.6f, 0.07f, 0, {90, 64, 40, 255}});
    s.place(std::move(t), p);
}

// A thrown grenade, where it flies or rolls: a dark body with a lit fuse, so that it can be
// followed along the floor.
Thing thrown_grenade(const fps::Explosive& e, const Stage& s) {
    const engine::Vec3 p = e.object().position();
    Thing t;
    t.shapes.push_back({Shape::floor_disc, s.ground(e.object()) + kUp * 0.01f, {}, 0.3f, 0, {20, 20, 18, 90}});
    t.shapes.push_back({Shape::ball, p + kUp * 0.16f, {}, 0.17f, 0, {48, 74, 42, 255}});
    const bool fast_blink = std::fmod(s.real_time, 0.25) < 0.125;
    t.shapes.push_back({Shape::ball,
                        p + kUp * 0.36f,
                        {},
                        fast_blink ? 0.07f : 0.05f,
                        0,
                        fast_blink ? Rgba{255, 70, 40, 255} : Rgba{255, 200, 80, 255}});
    return t;
}

// A mine: a flat disc with a blinking lamp.
Thing mine(const fps::Explosive& e, const Stage& s) {
    const engine::Vec3 g = s.ground(e.object());
    Thing t;
    t.shapes.push_back({Shape::floor_disc, g + kUp * 0.02f, {}, 0.45f, 0, {52, 52, 48, 255}});
    t.shapes.push_back({Shape::floor_disc, g + kUp * 0.06f, {}, 0.3f, 0, {70, 70, 64, 255}});
    if (s.blink) t.shapes.push_back({Shape::ball, g + kUp * 0.08f, {}, 0.05f, 0, {255, 40, 30, 255}});
    return t;
}

// A red barrel with dark hoops and a warning label.
Thing barrel(const fps::Explosive& e, const Stage& s) {
    const engine::Vec3 g = s.ground(e.object());
    Thing t;
    t.shapes.push_back({Shape::block, g, {}, 0.8f, 1.2f, {168, 40, 30, 255}});
    t.shapes.push_back({Shape::block, g + kUp * 0.22f, {}, 0.8f, 0.07f, {104, 24, 18, 255}});
    t.shapes.push_back({Shape::block, g + kUp * 0.9f, {}, 0.8f, 0.07f, {104, 24, 18, 255}});
    t.shapes.push_back({Shape::block, g + kUp * 0.45f, {}, 0.36f, 0.28f, {232, 192, 40, 255}});
    t.shapes.push_back({Shape::floor_disc, g + kUp * 1.2f, {}, 0.4f, 0, {190, 62, 46, 255}});
    return t;
}

void look(const fps::Explosive& e, const Stage& s) {
    if (e.exploded()) return;
    Thing t = e.fuse >= 0 ? thrown_grenade(e, s) : e.triggeredByContact ? mine(e, s) : barrel(e, s);
    s.place(std::move(t), e.object().position());
}

// The exit of an escape level: a green glow and column with a bobbing lamp over it, and a beam of
// light far up into the sky, which shows over the walls from across the level.
void look(const game::DestinationPoint& d, const Stage& s) {
    const engine::Vec3 p = s.ground(d.object());
    Thing t;
    t.shapes.push_back({Shape::floor_disc, p + kUp * 0.02f, {}, 1.0f, 0, {60, 230, 90, 150}, true});
    t.shapes.push_back({Shape::block, p, {}, 1.4f, 2.6f, {60, 230, 90, 60}, true});
    t.shapes.push_back({Shape::block, p, {}, 0.9f, kExitBeamHeight, {90, 255, 120, 70}, true});
    t.shapes.push_back({Shape::block, p, {}, 0.3f, kExitBeamHeight, {170, 255, 180, 150}, true});
    t.shapes.push_back({Shape::ball, p + kUp * (s.blink ? 2.3f : 2.4f), {}, 0.18f, 0, {90, 255, 120, 255}, true});
    s.place(std::move(t), p);
}

// A blast: a fireball that swells and turns to smoke, and a scorched ring on the floor.
void look(const fps::Blast& b, const Stage& s) {
    const double age = s.real_time - b.real_time;
    if (age < 0 || age > kBlastSeconds) return;
    const auto t = static_cast<float>(age / kBlastSeconds);
    const float reach = std::max(1.0f, b.radius);
    engine::Vec3 g = b.centre;
    g.y = s.floor_height;
    Thing th;
    const auto fade = static_cast<std::uint8_t>(std::clamp(255.0f * (1.0f - t), 0.0f, 255.0f));
    th.shapes.push_back({Shape::floor_disc,
                         g + kUp * 0.02f,
                         {},
                         reach * (0.4f + 0.5f * t),
                         0,
                         {30, 24, 20, static_cast<std::uint8_t>(fade * 0.7f)}});
    const float swell = reach * (0.25f + 0.45f * std::sqrt(t));
    th.shapes.push_back({Shape::ball,
                         g + kUp * (0.6f + 1.2f * t),
                         {},
                         swell * 1.1f,
                         0,
                         mix(Rgba{255, 120, 30, 230}, Rgba{70, 66, 62, 0}, t)});
    th.shapes.push_back({Shape::ball,
                         g + kUp * (0.5f + 0.8f * t),
                         {},
                         swell * 0.75f,
                         0,
                         mix(Rgba{255, 220, 120, 255}, Rgba{120, 60, 30, 0}, std::min(1.0f, t * 1.6f))});
    // A blast against a wall lights the air in front of it: it is tested against the walls from
    // a point nearer the eye, so the wall it stands at does not hide it.
    engine::Vec3 towards = s.f.eye - g;
    towards.y = 0;
    const float apart = towards.length();
    const engine::Vec3 anchor = apart > 1e-3f ? g + towards * (std::min(reach * 0.6f, apart * 0.5f) / apart) : g;
    s.place(std::move(th), anchor);
}

// ---- The layout's props ----

Rgba with_alpha(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// A lamp on a post, its light pooled on the floor below it.
Thing lamp(const fps::LevelProp& prop, engine::Vec3 g, const Stage&) {
    const float k = prop.size;
    const Rgba light = to_rgba(prop.color);
    Thing t;
    t.shapes.push_back({Shape::floor_disc, g + kUp * 0.015f, {}, 1.6f * k, 0, with_alpha(light, 56), true});
    t.shapes.push_back({Shape::stick, g, g + kUp * 2.6f * k, 0.06f * k, 0, {48, 48, 50, 255}});
    t.shapes.push_back({Shape::ball, g + kUp * 2.65f * k, {}, 0.42f * k, 0, with_alpha(light, 70), true});
    t.shapes.push_back({Shape::ball, g + kUp * 2.65f * k, {}, 0.16f * k, 0, light, true});
    return t;
}

// A light panel under the ceiling, its light on the floor below it.
Thing ceiling_light(const fps::LevelProp& prop, engine::Vec3 g, const Stage&) {
    const float k = prop.size;
    const Rgba light = to_rgba(prop.color);
    Thing t;
    t.shapes.push_back({Shape::floor_disc, g + kUp * 0.015f, {}, 1.3f * k, 0, with_alpha(light, 44), true});
    t.shapes.push_back({Shape::block, g + kUp * (kWallHeight - 0.1f), {}, 1.4f * k, 0.08f, light, true});
    return t;
}

// A water tower on four legs, its tank standing over the walls.
Thing tower(const fps::LevelProp& prop, engine::Vec3 g, const Stage&) {
    const float k = prop.size;
    const Rgba c = to_rgba(prop.color);
    Thing t;
    for (const float dx : {-1.1f, 1.1f}) {
        for (const float dz : {-1.1f, 1.1f}) {
            const engine::Vec3 foot = g + engine::Vec3{dx, 0, dz} * k;
            t.shapes.push_back(
                {Shape::stick, foot, g + engine::Vec3{dx * 0.7f, 7.0f, dz * 0.7f} * k, 0.1f * k, 0, shade(c, 0.55f)});
        }
    }
    t.shapes.push_back({Shape::block, g + kUp * 7.0f * k, {}, 3.4f * k, 2.6f * k, c});
    t.shapes.push_back({Shape::block, g + kUp * 8.1f * k, {}, 3.42f * k, 0.16f * k, shade(c, 0.7f)});
    t.shapes.push_back({Shape::block, g + kUp * 9.6f * k, {}, 2.4f * k, 0.5f * k, shade(c, 0.8f)});
    return t;
}

// A factory chimney with a dark mouth, a pale ring and its smoke drifting over it.
Thing chimney(const fps::LevelProp& prop, engine::Vec3 g, const Stage&) {
    const float k = prop.size;
    const Rgba c = to_rgba(prop.color);
    Thing t;
    t.shapes.push_back({Shape::block, g, {}, 1.8f * k, 15.0f * k, c});
    t.shapes.push_back({Shape::block, g + kUp * 11.0f * k, {}, 1.82f * k, 0.7f * k, {214, 210, 200, 255}});
    t.shapes.push_back({Shape::block, g + kUp * 14.3f * k, {}, 1.9f * k, 0.7f * k, shade(c, 0.45f)});
    t.shapes.push_back({Shape::ball, g + engine::Vec3{0.6f, 16.4f, 0} * k, {}, 1.1f * k, 0, {120, 118, 114, 120}});
    t.shapes.push_back({Shape::ball, g + engine::Vec3{1.8f, 17.8f, 0.4f} * k, {}, 1.5f * k, 0, {130, 128, 124, 80}});
    return t;
}

// A radio mast with cross arms and a warning light that blinks on its top.
Thing mast(const fps::LevelProp& prop, engine::Vec3 g, const Stage& s) {
    const float k = prop.size;
    const Rgba c = to_rgba(prop.color);
    const engine::Vec3 side = s.f.right;
    Thing t;
    t.shapes.push_back({Shape::stick, g, g + kUp * 18.0f * k, 0.09f * k, 0, c});
    for (const float h : {11.0f, 15.0f}) {
        const engine::Vec3 at = g + kUp * h * k;
        t.shapes.push_back({Shape::stick, at - side * 1.1f * k, at + side * 1.1f * k, 0.05f * k, 0, c});
    }
    t.shapes.push_back({Shape::ball, g + kUp * 18.2f * k, {}, (s.blink ? 0.3f : 0.14f) * k, 0,
                        s.blink ? Rgba{255, 50, 40, 255} : Rgba{120, 30, 26, 255}, true});
    return t;
}

// A tower crane: its mast, its jib across the sky with the counter-weight, and the hook's cable.
Thing crane(const fps::LevelProp& prop, engine::Vec3 g, const Stage&) {
    const float k = prop.size;
    const Rgba c = to_rgba(prop.color);
    const engine::Vec3 jib{1, 0, 0}, top = g + kUp * 16.0f * k;
    Thing t;
    t.shapes.push_back({Shape::stick, g, top, 0.32f * k, 0, c});
    t.shapes.push_back({Shape::stick, top - jib * 4.5f * k, top + jib * 14.0f * k, 0.2f * k, 0, c});
    t.shapes.push_back({Shape::block, top - jib * 4.0f * k - kUp * 0.7f * k, {}, 1.6f * k, 1.3f * k, {70, 70, 72, 255}});
    t.shapes.push_back({Shape::block, top - kUp * 1.2f * k, {}, 1.2f * k, 1.1f * k, shade(c, 0.7f)});
    t.shapes.push_back({Shape::stick, top + jib * 10.0f * k, g + jib * 10.0f * k + kUp * 6.0f * k, 0.03f * k, 0,
                        {40, 40, 40, 255}});
    return t;
}

// A stain on the floor: oil, water or scorch, in its colour and alpha.
Thing stain(const fps::LevelProp& prop, engine::Vec3 g, const Stage&) {
    Thing t;
    t.shapes.push_back({Shape::floor_disc, g + kUp * 0.012f, {}, 1.2f * prop.size, 0, to_rgba(prop.color)});
    return t;
}

// One painter per kind of prop a look may name.
struct PropPainter {
    std::string_view kind;
    Thing (*paint)(const fps::LevelProp&, engine::Vec3 foot, const Stage&);
};
constexpr PropPainter kPropPainters[] = {
    {"lamp", lamp},   {"ceiling_light", ceiling_light}, {"tower", tower}, {"chimney", chimney},
    {"mast", mast},   {"crane", crane},                 {"stain", stain},
};

// The active layout's props, each anchored at its foot.
void look_props(engine::World&, const Stage& s) {
    const auto* look = s.plan != nullptr ? s.plan->object().get<fps::LevelLook>() : nullptr;
    if (look == nullptr || !look->enabled()) return;
    const engine::Vec3 origin = s.plan->object().position();
    for (const fps::LevelProp& prop : look->look.props) {
        const auto* painter = std::find_if(std::begin(kPropPainters), std::end(kPropPainters),
                                           [&](const PropPainter& p) { return p.kind == prop.kind; });
        if (painter == std::end(kPropPainters)) continue;  // the look has named it in the log already
        const engine::Vec3 foot = origin + prop.position;
        s.place(painter->paint(prop, foot, s), foot);
    }
}

// Every live component of kind T, each in its look.
template <class T>
void look_all(engine::World& world, const Stage& s) {
    for (const T* c : live<T>(world)) look(*c, s);
}

// The world's recent blasts, which are no components but a log.
void look_blasts(engine::World& world, const Stage& s) {
    if (const auto* log = world.context().find<fps::BlastLog>()) {
        for (const fps::Blast& b : log->blasts()) look(b, s);
    }
}

// The kinds of thing the view shows, in the order they are placed: between things at one depth
// the one placed first is drawn first.
constexpr void (*kLooks[])(engine::World&, const Stage&) = {
    look_all<fps::Enemy>,      look_all<fps::HealthItem>, look_all<fps::AmmoItem>,          look_all<fps::GrenadeItem>,
    look_all<fps::WeaponItem>, look_all<fps::Explosive>,  look_all<game::DestinationPoint>, look_blasts,
    look_props,
};

}  // namespace

void draw_things(Picture& picture, engine::World& world, const Eye& eye, float floor_height,
                 const std::vector<float>& column_depth) {
    draw_things(picture, world, eye, floor_height, column_depth, {});
}

void draw_things(Picture& picture, engine::World& world, const Eye& eye, float floor_height,
                 const std::vector<float>& column_depth, const std::vector<int>& wall_top) {
    if (picture.width() <= 0 || picture.height() <= 0) return;
    const Frame f(picture, eye);
    std::vector<Thing> things;
    const fps::FloorPlan* plan = fps::FloorPlan::active(world);
    const Stage stage{f,      eye.far_clip, floor_height, std::fmod(world.time().time, 1.0) < 0.5, world.time().real_time,
                      things, plan};
    for (const auto gather : kLooks) gather(world, stage);
    std::stable_sort(things.begin(), things.end(), [](const Thing& a, const Thing& b) { return a.depth > b.depth; });
    // Things fade into the layout's haze with their distance, as its walls do, but for lights.
    const Haze haze = haze_of(look_of(plan), std::max(1.0f, eye.far_clip));
    for (const Thing& t : things) {
        const DepthTest test{column_depth, t.depth, wall_top};
        const float k = haze.at(t.depth);
        for (Shape s : t.shapes) {
            if (!s.glow) s.colour = with_alpha(mix(s.colour, haze.colour, k), s.colour.a);
            draw_shape(picture, f, s, test);
        }
    }
}

void draw_held_weapon(Picture& picture, const fps::PlayerController& player) {
    fps::WeaponSet* set = player.weapon_set();
    const fps::Weapon* weapon = set != nullptr ? set->current() : nullptr;
    // Through a scope the gun is not seen; the scope is drawn over the view instead.
    if (weapon == nullptr || player.dead() || player.zoom_field_of_view() > 0) return;
    const float W = static_cast<float>(picture.width()), H = static_cast<float>(picture.height());
    const float s = H / 720.0f;
    // Held low and right of the crosshair, pointing ahead; a reload lowers it out of the way.
    const float drop = weapon->reloading() ? 150.0f * s : 0.0f;
    const float cx = W / 2 + 170.0f * s, base = H + drop;
    auto at = [&](float x, float up) { return engine::Vec3{cx + x * s, base - up * s, 0}; };
    const Rgba skin{196, 150, 112, 255}, sleeve{70, 84, 52, 255};
    if (weapon->melee) {
        const engine::Vec3 blade[] = {at(-14, 120), at(14, 120), at(4, 300), at(-2, 318)};
        picture.fill_convex(blade, {200, 204, 210, 255});
        const engine::Vec3 edge[] = {at(2, 120), at(14, 120), at(4, 300)};
        picture.fill_convex(edge, {150, 154, 162, 255});
        const engine::Vec3 grip[] = {at(-30, -20), at(30, -20), at(20, 122), at(-20, 122)};
        picture.fill_convex(grip, {44, 34, 28, 255});
        picture.fill_ellipse(cx + 10 * s, base - 60 * s, 56 * s, 44 * s, skin);
        return;
    }
    if (weapon->grenade) {
        picture.fill_ellipse(cx, base - 120 * s, 52 * s, 58 * s, {54, 84, 46, 255});
        picture.fill_rect(cx - 16 * s, base - 190 * s, cx + 16 * s, base - 168 * s, {150, 150, 140, 255});
        picture.fill_ellipse(cx + 20 * s, base - 40 * s, 70 * s, 56 * s, skin);
        return;
    }
    // A long gun seen from behind: the receiver, the handguard and barrel narrowing away, the
    // sights on top; a sniper's barrel is longer.
    const float muzzle = weapon->range > 100 ? 300.0f : 250.0f;
    const engine::Vec3 stock[] = {at(-100, -10), at(100, -10), at(44, 150), at(-44, 150)};
    picture.fill_convex(stock, {44, 46, 50, 255});
    const engine::Vec3 top[] = {at(-60, 60), at(60, 60), at(34, 150), at(-34, 150)};
    picture.fill_convex(top, {64, 66, 72, 255});
    const engine::Vec3 guard[] = {at(-40, 148), at(40, 148), at(-10 + 18, muzzle - 40), at(-10 - 18, muzzle - 40)};
    picture.fill_convex(guard, {34, 35, 38, 255});
    const engine::Vec3 barrel[] = {at(-18, muzzle - 44), at(2, muzzle - 44), at(-6, muzzle), at(-14, muzzle)};
    picture.fill_convex(barrel, {22, 22, 24, 255});
    picture.fill_rect(cx - 13 * s, base - (muzzle + 22) * s, cx - 7 * s, base - (muzzle - 2) * s, {22, 22, 24, 255});
    // The muzzle flash of a round just fired: a burst of light at the muzzle for a few frames.
    if (const double shot = player.last_shot_real_time(); shot >= 0) {
        const double age = player.world().time().real_time - shot;
        if (age >= 0 && age < kMuzzleFlashSeconds) {
            const float mx = cx - 10 * s, my = base - (muzzle + 30) * s;
            const float k = 1.0f - static_cast<float>(age / kMuzzleFlashSeconds) * 0.4f;
            picture.fill_ellipse(mx, my, 70 * s * k, 46 * s * k, {255, 180, 60, 120});
            const engine::Vec3 star[] = {
                {mx, my - 62 * s * k, 0}, {mx + 16 * s * k, my - 8 * s * k, 0}, {mx + 44 * s * k, my + 4 * s * k, 0},
                {mx, my + 18 * s * k, 0}, {mx - 44 * s * k, my + 4 * s * k, 0}, {mx - 16 * s * k, my - 8 * s * k, 0}};
            picture.fill_convex(star, {255, 214, 110, 235});
            picture.fill_ellipse(mx, my - 6 * s, 18 * s * k, 14 * s * k, {255, 250, 220, 255});
        }
    }
    // The rear sight: two ears at the back of the receiver.
    picture.fill_rect(cx - 34 * s, base - 172 * s, cx - 20 * s, base - 146 * s, {30, 30, 33, 255});
    picture.fill_rect(cx + 20 * s, base - 172 * s, cx + 34 * s, base - 146 * s, {30, 30, 33, 255});
    // The hands: the left under the handguard, the right on the grip, sleeves reaching in.
    picture.fill_capsule(cx - 190 * s, base + 50 * s, cx - 56 * s, base - 132 * s, 32 * s, sleeve);
    picture.fill_ellipse(cx - 40 * s, base - 158 * s, 30 * s, 22 * s, skin);
    picture.fill_capsule(cx + 210 * s, base + 70 * s, cx + 90 * s, base - 10 * s, 42 * s, sleeve);
    picture.fill_ellipse(cx + 72 * s, base - 24 * s, 40 * s, 32 * s, skin);
}

ViewPoint project(const Picture& picture, const Eye& eye, engine::Vec3 p) {
    const Frame f(picture, eye);
    const Frame::Point q = f.project(p);
    return {q.x, q.y, q.depth, q.depth > kNear ? f.focal / q.depth : 0.0f};
}

bool draw_world_view(Picture& picture, engine::World& world) {
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    fps::FloorPlan* plan = fps::FloorPlan::active(world);
    if (player == nullptr || plan == nullptr) return false;
    const Eye eye = player_eye(*player);
    std::vector<float> depth;
    std::vector<int> wall_top;
    draw_walls(picture, *plan, eye, depth, wall_top);
    draw_things(picture, world, eye, plan->object().position().y, depth, wall_top);
    draw_combat_fx(picture, world, eye, depth);
    draw_held_weapon(picture, *player);
    return true;
}

}  // namespace app::render
