#pragma once
// A picture in memory: 8-bit RGBA pixels, row 0 at the top, and the few shapes the renderer
// paints into it. Coordinates are in pixels as floats; the pixel (x, y) covers [x, x+1) ×
// [y, y+1), so its centre is at (x + 0.5, y + 0.5). Every shape clips to the picture.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/math.h"

namespace app::render {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(Rgba, Rgba) = default;
};

/// A colour from the engine's 0..1 floats (clamped).
[[nodiscard]] Rgba to_rgba(engine::Color c);
/// `c` with its channels times `k` (0..1 keeps it in range) and its alpha times `alpha`.
[[nodiscard]] Rgba shade(Rgba c, float k, float alpha = 1.0f);
/// The straight mix of two colours, `t` = 0 gives `a`, 1 gives `b`; alpha mixes too.
[[nodiscard]] Rgba mix(Rgba a, Rgba b, float t);
/// Perceived brightness, 0..1.
[[nodiscard]] float luminance(Rgba c);

/// Polygon corners are given as Vec3 with x and y in pixels (z unused).
/// A per-column depth test for shapes drawn into a 3D view: a pixel in column x is painted only
/// where `depth` < `columns[x]`, or above row `open_above[x]` (the top of the wall nearest in that
/// column, over which what lies beyond it still shows) where that span has the column. An empty
/// `columns` paints everywhere.
struct DepthTest {
    std::span<const float> columns;
    float depth = 0;
    std::span<const int> open_above;

    DepthTest() = default;
    DepthTest(std::span<const float> columns_, float depth_, std::span<const int> open_above_ = {})
        : columns(columns_), depth(depth_), open_above(open_above_) {}

    /// Whether column x is in front of its wall, whatever the row.
    [[nodiscard]] bool passes(int x) const {
        return columns.empty() ||
               (x >= 0 && static_cast<std::size_t>(x) < columns.size() && depth < columns[static_cast<std::size_t>(x)]);
    }
    /// Whether the pixel (x, y) shows: in front of its column's wall, or above that wall's top.
    [[nodiscard]] bool passes(int x, int y) const {
        return passes(x) || (x >= 0 && static_cast<std::size_t>(x) < open_above.size() &&
                             y < open_above[static_cast<std::size_t>(x)]);
    }
};

class Picture {
public:
    Picture() = default;
    /// A picture of `width` × `height` (each at least 0), every pixel `fill`.
    Picture(int width, int height, Rgba fill = {0, 0, 0, 255});

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    /// The pixel at (x, y); both must lie inside.
    [[nodiscard]] Rgba at(int x, int y) const;
    void set(int x, int y, Rgba c);
    /// Paints `c` over the pixel with its alpha times `coverage` (0..1); outside: nothing.
    void blend(int x, int y, Rgba c, float coverage = 1.0f);
    /// R, G, B, A bytes, row after row from the top: `width * height * 4` of them.
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] std::vector<std::uint8_t>& bytes() { return bytes_; }

    /// From now on every shape paints only inside [x0, x1) × [y0, y1) (edges rounded to whole
    /// pixels) and the picture; `clear` still paints everywhere.
    void set_clip(float x0, float y0, float x1, float y1);
    /// Shapes paint on the whole picture again.
    void reset_clip();

    void clear(Rgba c);
    /// The rectangle [x0, x1) × [y0, y1), edges rounded to whole pixels.
    void fill_rect(float x0, float y0, float x1, float y1, Rgba c, const DepthTest& depth = {});
    /// A frame `thickness` pixels wide just inside the rectangle.
    void frame_rect(float x0, float y0, float x1, float y1, float thickness, Rgba c);
    /// A filled ellipse with soft (one pixel) edges.
    void fill_ellipse(float cx, float cy, float rx, float ry, Rgba c, const DepthTest& depth = {});
    /// Every point within `radius` of the segment a–b, soft-edged: a stroke with round ends.
    void fill_capsule(float ax, float ay, float bx, float by, float radius, Rgba c, const DepthTest& depth = {});
    /// A convex polygon, its corners in either winding, soft-edged.
    void fill_convex(std::span<const engine::Vec3> corners, Rgba c);
    /// The mean colour of the rectangle's pixels (opaque black for an empty rectangle).
    [[nodiscard]] Rgba average(float x0, float y0, float x1, float y1) const;

    /// The row [x0, x1) of `y` in `c` (its own alpha, no coverage), clipped; the fast path of the
    /// shapes' inner parts.
    void fill_span(int y, int x0, int x1, Rgba c, const DepthTest& depth = {});

    /// `c` as the four bytes of one pixel, for writing a pixel in one store.
    [[nodiscard]] static std::uint32_t pack(Rgba c) {
        std::uint32_t v = 0;
        const std::uint8_t b[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(&v, b, 4);
        return v;
    }

private:
    [[nodiscard]] std::uint8_t* pixel(int x, int y) {
        return &bytes_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
                       4];
    }
    // Paints `c` over the pixel at `p` with its alpha times `coverage`; no clip test.
    static void over(std::uint8_t* p, Rgba c, float coverage);

    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> bytes_;
    int clip_x0_ = 0, clip_y0_ = 0, clip_x1_ = 0, clip_y1_ = 0;  ///< where shapes may paint, whole pixels
};

/// Writes the picture as an 8-bit RGBA PNG file. Returns "" on success, else why it failed.
[[nodiscard]] std::string write_png(const Picture& picture, const std::filesystem::path& path);

}  // namespace app::render
