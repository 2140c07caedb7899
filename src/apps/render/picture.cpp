#include "apps/render/picture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/check.h"

namespace app::render {

namespace {

// Both range tests come before the cast, since converting an out-of-range float to an integer is
// undefined. An input of 0.5 gives 127.5 + 0.5, so 128.
std::uint8_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    // Rounds half up as lround does for these positive values, without the library call that made
    // it a tenth of a frame.
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Alpha 0..255 over an opaque pixel: a plain mix, in integers.
inline void mix_into(std::uint8_t* p, Rgba c, unsigned alpha) {
    // `alpha` must not exceed 255, or this unsigned subtraction wraps. Adding 127 before the
    // division rounds to nearest: 200 at alpha 128 over 100 is (25600 + 12700 + 127) / 255 = 150.
    // The alpha byte is left alone because callers come here only when it is already 255.
    const unsigned keep = 255u - alpha;
    p[0] = static_cast<std::uint8_t>((c.r * alpha + p[0] * keep + 127) / 255);
    p[1] = static_cast<std::uint8_t>((c.g * alpha + p[1] * keep + 127) / 255);
    p[2] = static_cast<std::uint8_t>((c.b * alpha + p[2] * keep + 127) / 255);
}

// The largest whole number not above v, for pixel bounds, clamped far outside any picture.
int floor_int(float v) {
    // The clamp keeps the cast within int range, and 1e7 is still exact in a float. The cast cuts
    // towards zero, so negative fractions need the step down: -2.5 becomes -2, which is above v,
    // so the result is -3.
    v = std::clamp(v, -1e7f, 1e7f);
    const int i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
}

// Pixel bounds [lo, hi) of a float interval, clipped to [0, size).
void pixel_span(float lo, float hi, int size, int& from, int& to) {
    // Rounds outwards, so 2.3 to 4.1 gives [2, 5). Clamping happens on the floats, before the
    // casts, so huge values cannot overflow an int. An interval off the picture yields from >= to,
    // which callers' loops treat as empty: with size 100, 150 to 160 gives from 101 and to 100.
    from = static_cast<int>(std::clamp(std::floor(lo), -1.0f, static_cast<float>(size) + 1.0f));
    to = static_cast<int>(std::clamp(std::ceil(hi), -1.0f, static_cast<float>(size) + 1.0f));
    from = std::max(from, 0);
    to = std::min(to, size);
}

}  // namespace

Rgba to_rgba(engine::Color c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)}; }

// Factors above 1 saturate at 255 and negative ones give 0, because `to_byte` clamps each channel.
Rgba shade(Rgba c, float k, float alpha) {
    auto ch = [k](std::uint8_t v) { return to_byte(static_cast<float>(v) / 255.0f * k); };
    return {ch(c.r), ch(c.g), ch(c.b), to_byte(static_cast<float>(c.a) / 255.0f * alpha)};
}

// The channels are mixed independently and not weighted by alpha, so a fully transparent colour
// still tints the result. Halfway between 0 and 255 rounds to 128.
Rgba mix(Rgba a, Rgba b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        return to_byte((static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t) / 255.0f);
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// The weights sum to 1, so white gives 1. They are applied to the stored bytes directly, with no
// gamma conversion, and alpha plays no part.
float luminance(Rgba c) {
    return (0.2126f * static_cast<float>(c.r) + 0.7152f * static_cast<float>(c.g) + 0.0722f * static_cast<float>(c.b)) /
           255.0f;
}

// Negative sizes become 0, giving an empty buffer. The buffer and the clip are initialised from
// `width_` and `height_`, so those two must stay declared first in the class. The byte count is
// multiplied as size_t to avoid int overflow.
Picture::Picture(int width, int height, Rgba fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      bytes_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4),
      clip_x1_(width_),
      clip_y1_(height_) {
    clear(fill);
}

// Replaces the previous clip rather than intersecting with it. Each end is clamped to the picture
// and the far end is never below the near one, which `std::clamp` in `fill_rect` needs. With width
// 100, 120 to 150 becomes 100 to 100, so nothing is painted.
void Picture::set_clip(float x0, float y0, float x1, float y1) {
    auto whole = [](float v, int size) {
        return static_cast<int>(std::clamp(std::round(v), 0.0f, static_cast<float>(size)));
    };
    clip_x0_ = whole(x0, width_);
    clip_y0_ = whole(y0, height_);
    clip_x1_ = std::max(clip_x0_, whole(x1, width_));
    clip_y1_ = std::max(clip_y0_, whole(y1, height_));
}

void Picture::reset_clip() {
    clip_x0_ = clip_y0_ = 0;
    clip_x1_ = width_;
    clip_y1_ = height_;
}

Rgba Picture::at(int x, int y) const {
    SORTIE_CHECK(x >= 0 && y >= 0 && x < width_ && y < height_, "Picture::at outside the picture");
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    return {bytes_[i], bytes_[i + 1], bytes_[i + 2], bytes_[i + 3]};
}

// Overwrites all four bytes, alpha included, with no blending. Testing the clip is enough to keep
// the index valid because the clip never leaves the picture.
void Picture::set(int x, int y, Rgba c) {
    if (x < clip_x0_ || y < clip_y0_ || x >= clip_x1_ || y >= clip_y1_) return;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    bytes_[i] = c.r;
    bytes_[i + 1] = c.g;
    bytes_[i + 2] = c.b;
    bytes_[i + 3] = c.a;
}

void Picture::blend(int x, int y, Rgba c, float coverage) {
    if (x < clip_x0_ || y < clip_y0_ || x >= clip_x1_ || y >= clip_y1_) return;
    over(pixel(x, y), c, coverage);
}

// The effective opacity is the colour's alpha times the clamped coverage. The negated test also
// drops NaN, and guarantees that the division by `oa` further down is never by zero.
void Picture::over(std::uint8_t* p, Rgba c, float coverage) {
    const float sa = static_cast<float>(c.a) / 255.0f * std::clamp(coverage, 0.0f, 1.0f);
    if (!(sa > 0.0f)) return;
    if (sa >= 1.0f) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
        return;
    }
    if (p[3] == 255) {
        // The pictures made here are opaque, where "over" is a plain mix.
        mix_into(p, c, static_cast<unsigned>(sa * 255.0f + 0.5f));
        return;
    }
    // Porter-Duff "over" for a see-through picture.
    const float da = static_cast<float>(p[3]) / 255.0f;
    // Colours are stored without alpha multiplied in, so the weighted sum is divided by the
    // resulting alpha. With both alphas about 0.5, `oa` is about 0.75, and 255 over 0 gives about
    // 170. Over a fully transparent pixel the source colour comes through unchanged.
    const float oa = sa + da * (1.0f - sa);
    auto ch = [&](std::uint8_t s, std::uint8_t d) {
        return to_byte((static_cast<float>(s) * sa + static_cast<float>(d) * da * (1.0f - sa)) / (255.0f * oa));
    };
    p[0] = ch(c.r, p[0]);
    p[1] = ch(c.g, p[1]);
    p[2] = ch(c.b, p[2]);
    p[3] = to_byte(oa);
}

// The span is clipped and checked for emptiness before the pixel address is taken, so callers may
// pass ends outside the clip or in reverse order. The depth test runs per column, and each pixel
// is blended at most once.
void Picture::fill_span(int y, int x0, int x1, Rgba c, const DepthTest& depth) {
    x0 = std::max(x0, clip_x0_);
    x1 = std::min(x1, clip_x1_);
    if (y < clip_y0_ || y >= clip_y1_ || x0 >= x1 || c.a == 0) return;
    std::uint8_t* p = pixel(x0, y);
    for (int x = x0; x < x1; ++x, p += 4) {
        if (!depth.passes(x)) continue;
        if (c.a == 255) {
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        } else if (p[3] == 255) {
            mix_into(p, c, c.a);
        } else {
            over(p, c, 1.0f);
        }
    }
}

// Writes four bytes at a time through memcpy, which needs no alignment. The condition `i + 3 <
// size` holds for an empty buffer too, where subtracting from the size would wrap.
void Picture::clear(Rgba c) {
    const std::uint32_t packed = pack(c);
    auto* p = bytes_.data();
    for (std::size_t i = 0; i + 3 < bytes_.size(); i += 4) std::memcpy(p + i, &packed, 4);
}

// Rounding both ends the same way lets rectangles that share an edge meet without a gap or an
// overlap: 10.4 to 12.6 fills columns 10, 11 and 12. Reversed edges paint nothing.
void Picture::fill_rect(float x0, float y0, float x1, float y1, Rgba c, const DepthTest& depth) {
    const int xa =
        static_cast<int>(std::clamp(std::round(x0), static_cast<float>(clip_x0_), static_cast<float>(clip_x1_)));
    const int xb =
        static_cast<int>(std::clamp(std::round(x1), static_cast<float>(clip_x0_), static_cast<float>(clip_x1_)));
    const int ya =
        static_cast<int>(std::clamp(std::round(y0), static_cast<float>(clip_y0_), static_cast<float>(clip_y1_)));
    const int yb =
        static_cast<int>(std::clamp(std::round(y1), static_cast<float>(clip_y0_), static_cast<float>(clip_y1_)));
    for (int y = ya; y < yb; ++y) fill_span(y, xa, xb, c, depth);
}

void Picture::frame_rect(float x0, float y0, float x1, float y1, float thickness, Rgba c) {
    // Capping at half of each side keeps opposite strips from crossing: a 10 by 4 frame of
    // thickness 3 uses 2. The side strips run only between the top and bottom ones, so a
    // translucent colour is not blended twice in the corners.
    const float t = std::min({thickness, (x1 - x0) / 2, (y1 - y0) / 2});
    if (!(t > 0)) return;
    fill_rect(x0, y0, x1, y0 + t, c);
    fill_rect(x0, y1 - t, x1, y1, c);
    fill_rect(x0, y0 + t, x0 + t, y1 - t, c);
    fill_rect(x1 - t, y0 + t, x1, y1 - t, c);
}

void Picture::fill_ellipse(float cx, float cy, float rx, float ry, Rgba c, const DepthTest& depth) {
    if (!(rx > 0) || !(ry > 0)) return;
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(cx - rx - 1, cx + rx + 1, width_, xa, xb);
    pixel_span(cy - ry - 1, cy + ry + 1, height_, ya, yb);
    xa = std::max(xa, clip_x0_);
    xb = std::min(xb, clip_x1_);
    // The smaller radius converts distance in radii to pixels. The soft edge is therefore one
    // pixel wide along the short axis and wider along the long one: radii 40 and 10 give about
    // four pixels at the far left and right.
    const float r = std::min(rx, ry);
    // Coverage is 0.5 - (|d| - 1) * r for d the pixel centre in radii: whole inside `inner` radii,
    // none beyond `outer`. Each row is a run of whole pixels between two soft edges, so only the
    // edges pay for a square root.
    const float inner = 1.0f - 0.5f / r, outer = 1.0f + 0.5f / r;
    for (int y = std::max(ya, clip_y0_); y < std::min(yb, clip_y1_); ++y) {
        const float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
        const float dy2 = dy * dy;
        if (dy2 >= outer * outer) continue;
        const float half_out = std::sqrt(outer * outer - dy2) * rx;
        // Example for radii 10, cx 50.2 and a row through the centre: `half_out` is 10.5, so the
        // row runs over [39, 62), and `half_in` is 9.5, so the solid run is [42, 59). The pixels
        // between are computed one by one.
        const int from = std::max(xa, floor_int(cx - half_out - 0.5f));
        const int to = std::min(xb, floor_int(cx + half_out + 0.5f) + 1);
        // Whole pixels, kept a pixel clear of the edge so that rounding cannot leave one out.
        int solid_from = to, solid_to = to;
        // With a smaller radius of half a pixel or less, `inner` is not positive and no pixel is
        // taken as whole. The solid run then stays empty at `to`, and the first soft loop covers
        // the entire row.
        if (inner > 0 && dy2 < inner * inner) {
            const float half_in = std::sqrt(inner * inner - dy2) * rx;
            solid_from = std::max(from, floor_int(cx - half_in - 0.5f) + 2);
            solid_to = std::min(to, floor_int(cx + half_in - 0.5f));
            if (solid_from >= solid_to) solid_from = solid_to = to;
        }
        auto soft = [&](int x) {
            if (!depth.passes(x)) return;
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
            const float d = (std::sqrt(dx * dx + dy2) - 1.0f) * r;
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (coverage > 0) over(pixel(x, y), c, coverage);
        };
        for (int x = from; x < solid_from; ++x) soft(x);
        fill_span(y, solid_from, solid_to, c, depth);
        for (int x = std::max(solid_to, from); x < to; ++x) soft(x);
    }
}

void Picture::fill_capsule(float ax, float ay, float bx, float by, float radius, Rgba c, const DepthTest& depth) {
    if (!(radius > 0)) return;
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(std::min(ax, bx) - radius - 1, std::max(ax, bx) + radius + 1, width_, xa, xb);
    pixel_span(std::min(ay, by) - radius - 1, std::max(ay, by) + radius + 1, height_, ya, yb);
    xa = std::max(xa, clip_x0_);
    xb = std::min(xb, clip_x1_);
    ya = std::max(ya, clip_y0_);
    yb = std::min(yb, clip_y1_);
    const float ux = bx - ax, uy = by - ay;
    // The squared length is the divisor when projecting a pixel onto the segment. If both ends
    // coincide it is 0, t is fixed at 0 and the shape becomes a disc round the point.
    const float len2 = ux * ux + uy * uy;
    // Coverage is radius + 0.5 - distance: whole within radius - 0.5, none beyond radius + 0.5;
    // the square root is taken only between the two.
    const float solid = radius - 0.5f, reach = radius + 0.5f;
    // For a radius up to 0.5 the limit is -1, which no squared distance can meet, so thin strokes
    // always get a computed coverage. Squaring the negative `solid` instead would give a positive
    // limit and paint pixels whole.
    const float solid2 = solid > 0 ? solid * solid : -1.0f, reach2 = reach * reach;
    for (int y = ya; y < yb; ++y) {
        const float py = static_cast<float>(y) + 0.5f - ay;
        std::uint8_t* p = pixel(xa, y);
        for (int x = xa; x < xb; ++x, p += 4) {
            if (!depth.passes(x)) continue;
            const float px = static_cast<float>(x) + 0.5f - ax;
            // The clamp to 0..1 makes the round ends. For a segment (10, 10) to (20, 10) of radius
            // 2, the pixel centred at (21.5, 10.5) projects to 1.15, clamped to 1. Its squared
            // distance is 2.5, between 2.25 and 6.25, so its coverage is 2.5 - 1.58, about 0.92.
            const float t = len2 > 0 ? std::clamp((px * ux + py * uy) / len2, 0.0f, 1.0f) : 0.0f;
            const float dx = px - ux * t, dy = py - uy * t;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= reach2) continue;
            over(p, c, d2 <= solid2 ? 1.0f : std::clamp(reach - std::sqrt(d2), 0.0f, 1.0f));
        }
    }
}

namespace {

// An edge of a convex polygon as a line: inside = nx * px + ny * py + k, in pixels.
struct Edge {
    float nx, ny, k;
};

// The polygon's edges, facing inwards whichever way its corners wind, into `edges` (room for one
// per corner); returns how many (a corner repeated gives none), 0 for a polygon of no area.
// `lo` and `hi` get the corners' bounding box.
std::size_t convex_edges(std::span<const engine::Vec3> corners, Edge* edges, engine::Vec3& lo, engine::Vec3& hi) {
    const std::size_t n = corners.size();
    float area = 0;
    lo = hi = corners[0];
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Vec3 a = corners[i], b = corners[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
        lo.x = std::min(lo.x, a.x);
        hi.x = std::max(hi.x, a.x);
        lo.y = std::min(lo.y, a.y);
        hi.y = std::max(hi.y, a.y);
    }
    if (area == 0) return 0;
    const float winding = area > 0 ? 1.0f : -1.0f;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Vec3 a = corners[i], b = corners[(i + 1) % n];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len = std::hypot(ex, ey);
        if (len <= 0) continue;
        const float nx = -winding * ey / len, ny = winding * ex / len;
        edges[count++] = {nx, ny, -(nx * a.x + ny * a.y)};
    }
    return count;
}

// Where a row of pixels meets a convex polygon: [from, to) has some coverage, [solid_from,
// solid_to) inside it is whole (both ends at `to` when none is).
struct RowSpan {
    bool empty = false;
    int from = 0, to = 0, solid_from = 0, solid_to = 0;
};

// The row through pixel centres at `py`, within the columns [xa, xb).
RowSpan convex_row(std::span<const Edge> edges, float py, int xa, int xb) {
    // Along a row each edge's distance is linear in x: the edges bound where the row has any
    // coverage (every distance above -0.5) and where it is whole (every one at least 0.5).
    float lo = static_cast<float>(xa), hi = static_cast<float>(xb);
    float solid_lo = lo, solid_hi = hi;
    bool solid_empty = false;
    RowSpan row;
    for (const Edge& e : edges) {
        const float b = e.ny * py + e.k;
        if (e.nx == 0) {
            if (b <= -0.5f) row.empty = true;
            if (b < 0.5f) solid_empty = true;
            continue;
        }
        // px = x + 0.5 with nx * px + b = level
        const float at_any = (-0.5f - b) / e.nx - 0.5f, at_whole = (0.5f - b) / e.nx - 0.5f;
        if (e.nx > 0) {
            lo = std::max(lo, at_any);
            solid_lo = std::max(solid_lo, at_whole);
        } else {
            hi = std::min(hi, at_any);
            solid_hi = std::min(solid_hi, at_whole);
        }
    }
    if (row.empty) return row;
    row.from = std::max(xa, floor_int(lo) - 1);
    row.to = std::min(xb, floor_int(hi) + 2);
    row.solid_from = row.solid_to = row.to;
    if (!solid_empty) {
        row.solid_from = std::max(row.from, floor_int(solid_lo) + 2);
        row.solid_to = std::min(row.to, floor_int(solid_hi) - 1);
        if (row.solid_from >= row.solid_to) row.solid_from = row.solid_to = row.to;
    }
    return row;
}

// Coverage 0..1 of the pixel centred at (px, py): the signed distance inside the nearest edge
// decides it.
float convex_coverage(std::span<const Edge> edges, float px, float py) {
    float inside = std::numeric_limits<float>::infinity();
    for (const Edge& e : edges) inside = std::min(inside, e.nx * px + e.ny * py + e.k);
    return std::clamp(inside + 0.5f, 0.0f, 1.0f);
}

}  // namespace

void Picture::fill_convex(std::span<const engine::Vec3> corners, Rgba c) {
    const std::size_t n = corners.size();
    if (n < 3) return;
    // The game's shapes have a handful of corners: no allocation for those.
    constexpr std::size_t kFew = 12;
    std::array<Edge, kFew> few{};
    std::vector<Edge> many;
    if (n > kFew) many.resize(n);
    Edge* const room = n > kFew ? many.data() : few.data();
    engine::Vec3 lo, hi;
    const std::size_t count = convex_edges(corners, room, lo, hi);
    if (count == 0) return;
    const std::span<const Edge> edges(room, count);
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(lo.x - 1, hi.x + 1, width_, xa, xb);
    pixel_span(lo.y - 1, hi.y + 1, height_, ya, yb);
    xa = std::max(xa, clip_x0_);
    xb = std::min(xb, clip_x1_);
    ya = std::max(ya, clip_y0_);
    yb = std::min(yb, clip_y1_);
    for (int y = ya; y < yb; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        const RowSpan row = convex_row(edges, py, xa, xb);
        if (row.empty) continue;
        auto soft = [&](int x) {
            const float coverage = convex_coverage(edges, static_cast<float>(x) + 0.5f, py);
            if (coverage > 0) over(pixel(x, y), c, coverage);
        };
        for (int x = row.from; x < row.solid_from; ++x) soft(x);
        fill_span(y, row.solid_from, row.solid_to, c, {});
        for (int x = std::max(row.solid_to, row.from); x < row.to; ++x) soft(x);
    }
}

// Reads regardless of the clip and ignores the pixels' alpha. A pixel touched only in part counts
// in full, and the division rounds down.
Rgba Picture::average(float x0, float y0, float x1, float y1) const {
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(x0, x1, width_, xa, xb);
    pixel_span(y0, y1, height_, ya, yb);
    std::uint64_t r = 0, g = 0, b = 0;
    std::uint64_t n = 0;
    for (int y = ya; y < yb; ++y) {
        const std::uint8_t* p =
            &bytes_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(xa)) *
                    4];
        for (int x = xa; x < xb; ++x, p += 4) {
            r += p[0];
            g += p[1];
            b += p[2];
        }
        // An interval off the picture can leave xb below xa. Without the max, the negative width
        // would turn into a huge unsigned count and get past the test for zero.
        n += static_cast<std::uint64_t>(std::max(0, xb - xa));
    }
    if (n == 0) return {0, 0, 0, 255};
    return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n), static_cast<std::uint8_t>(b / n), 255};
}

}  // namespace app::render
