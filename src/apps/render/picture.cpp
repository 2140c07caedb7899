#include "apps/render/picture.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <png.h>

namespace app::render {

namespace {

std::uint8_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Pixel bounds [lo, hi) of a float interval, clipped to [0, size).
void pixel_span(float lo, float hi, int size, int& from, int& to) {
    from = static_cast<int>(std::clamp(std::floor(lo), -1.0f, static_cast<float>(size) + 1.0f));
    to = static_cast<int>(std::clamp(std::ceil(hi), -1.0f, static_cast<float>(size) + 1.0f));
    from = std::max(from, 0);
    to = std::min(to, size);
}

}  // namespace

Rgba to_rgba(engine::Color c) { return {to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)}; }

Rgba shade(Rgba c, float k, float alpha) {
    auto ch = [k](std::uint8_t v) { return to_byte(static_cast<float>(v) / 255.0f * k); };
    return {ch(c.r), ch(c.g), ch(c.b), to_byte(static_cast<float>(c.a) / 255.0f * alpha)};
}

Rgba mix(Rgba a, Rgba b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        return to_byte((static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t) / 255.0f);
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

float luminance(Rgba c) {
    return (0.2126f * static_cast<float>(c.r) + 0.7152f * static_cast<float>(c.g) + 0.0722f * static_cast<float>(c.b)) /
           255.0f;
}

Picture::Picture(int width, int height, Rgba fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      bytes_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4),
      clip_x1_(width_),
      clip_y1_(height_) {
    clear(fill);
}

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
    assert(x >= 0 && y >= 0 && x < width_ && y < height_ && "Picture::at outside the picture");
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    return {bytes_[i], bytes_[i + 1], bytes_[i + 2], bytes_[i + 3]};
}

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
    const float sa = static_cast<float>(c.a) / 255.0f * std::clamp(coverage, 0.0f, 1.0f);
    if (!(sa > 0.0f)) return;
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
    std::uint8_t* p = &bytes_[i];
    if (sa >= 1.0f) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
        return;
    }
    // Porter-Duff "over"; the pictures made here are opaque, where this is a plain mix.
    const float da = static_cast<float>(p[3]) / 255.0f;
    const float oa = sa + da * (1.0f - sa);
    auto ch = [&](std::uint8_t s, std::uint8_t d) {
        return to_byte((static_cast<float>(s) * sa + static_cast<float>(d) * da * (1.0f - sa)) / (255.0f * oa));
    };
    p[0] = ch(c.r, p[0]);
    p[1] = ch(c.g, p[1]);
    p[2] = ch(c.b, p[2]);
    p[3] = to_byte(oa);
}

void Picture::clear(Rgba c) {
    for (std::size_t i = 0; i + 3 < bytes_.size(); i += 4) {
        bytes_[i] = c.r;
        bytes_[i + 1] = c.g;
        bytes_[i + 2] = c.b;
        bytes_[i + 3] = c.a;
    }
}

void Picture::fill_rect(float x0, float y0, float x1, float y1, Rgba c, const DepthTest& depth) {
    const int xa =
        static_cast<int>(std::clamp(std::round(x0), static_cast<float>(clip_x0_), static_cast<float>(clip_x1_)));
    const int xb =
        static_cast<int>(std::clamp(std::round(x1), static_cast<float>(clip_x0_), static_cast<float>(clip_x1_)));
    const int ya =
        static_cast<int>(std::clamp(std::round(y0), static_cast<float>(clip_y0_), static_cast<float>(clip_y1_)));
    const int yb =
        static_cast<int>(std::clamp(std::round(y1), static_cast<float>(clip_y0_), static_cast<float>(clip_y1_)));
    if (c.a == 0) return;
    const unsigned a = c.a, keep = 255u - c.a;
    for (int y = ya; y < yb; ++y) {
        std::uint8_t* p =
            &bytes_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(xa)) *
                    4];
        for (int x = xa; x < xb; ++x, p += 4) {
            if (!depth.passes(x)) continue;
            if (p[3] != 255) {
                blend(x, y, c);  // the general "over" for a see-through picture
                continue;
            }
            // Over an opaque pixel "over" is a plain mix, done in integers.
            p[0] = static_cast<std::uint8_t>((c.r * a + p[0] * keep + 127) / 255);
            p[1] = static_cast<std::uint8_t>((c.g * a + p[1] * keep + 127) / 255);
            p[2] = static_cast<std::uint8_t>((c.b * a + p[2] * keep + 127) / 255);
        }
    }
}

void Picture::frame_rect(float x0, float y0, float x1, float y1, float thickness, Rgba c) {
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
    const float r = std::min(rx, ry);
    for (int x = xa; x < xb; ++x) {
        if (!depth.passes(x)) continue;
        const float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
        for (int y = ya; y < yb; ++y) {
            const float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            // Distance outside the rim, roughly in pixels of the shorter radius.
            const float d = (std::sqrt(dx * dx + dy * dy) - 1.0f) * r;
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            if (coverage > 0) blend(x, y, c, coverage);
        }
    }
}

void Picture::fill_capsule(float ax, float ay, float bx, float by, float radius, Rgba c, const DepthTest& depth) {
    if (!(radius > 0)) return;
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(std::min(ax, bx) - radius - 1, std::max(ax, bx) + radius + 1, width_, xa, xb);
    pixel_span(std::min(ay, by) - radius - 1, std::max(ay, by) + radius + 1, height_, ya, yb);
    const float ux = bx - ax, uy = by - ay;
    const float len2 = ux * ux + uy * uy;
    for (int x = xa; x < xb; ++x) {
        if (!depth.passes(x)) continue;
        const float px = static_cast<float>(x) + 0.5f - ax;
        for (int y = ya; y < yb; ++y) {
            const float py = static_cast<float>(y) + 0.5f - ay;
            const float t = len2 > 0 ? std::clamp((px * ux + py * uy) / len2, 0.0f, 1.0f) : 0.0f;
            const float dx = px - ux * t, dy = py - uy * t;
            const float coverage = std::clamp(radius + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            if (coverage > 0) blend(x, y, c, coverage);
        }
    }
}

void Picture::fill_convex(std::span<const engine::Vec3> corners, Rgba c) {
    const std::size_t n = corners.size();
    if (n < 3) return;
    float area = 0, lo_x = corners[0].x, hi_x = corners[0].x, lo_y = corners[0].y, hi_y = corners[0].y;
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Vec3 a = corners[i], b = corners[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
        lo_x = std::min(lo_x, a.x);
        hi_x = std::max(hi_x, a.x);
        lo_y = std::min(lo_y, a.y);
        hi_y = std::max(hi_y, a.y);
    }
    if (area == 0) return;
    const float winding = area > 0 ? 1.0f : -1.0f;
    // Each edge as a line: inside = nx * px + ny * py + k, in pixels.
    struct Edge {
        float nx, ny, k;
    };
    std::vector<Edge> edges;
    edges.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Vec3 a = corners[i], b = corners[(i + 1) % n];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float len = std::hypot(ex, ey);
        if (len <= 0) continue;
        const float nx = -winding * ey / len, ny = winding * ex / len;
        edges.push_back({nx, ny, -(nx * a.x + ny * a.y)});
    }
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(lo_x - 1, hi_x + 1, width_, xa, xb);
    pixel_span(lo_y - 1, hi_y + 1, height_, ya, yb);
    for (int y = ya; y < yb; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        for (int x = xa; x < xb; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            // The signed distance inside the nearest edge decides the coverage.
            float inside = std::numeric_limits<float>::infinity();
            for (const Edge& e : edges) inside = std::min(inside, e.nx * px + e.ny * py + e.k);
            const float coverage = std::clamp(inside + 0.5f, 0.0f, 1.0f);
            if (coverage > 0) blend(x, y, c, coverage);
        }
    }
}

Rgba Picture::average(float x0, float y0, float x1, float y1) const {
    int xa = 0, xb = 0, ya = 0, yb = 0;
    pixel_span(x0, x1, width_, xa, xb);
    pixel_span(y0, y1, height_, ya, yb);
    double r = 0, g = 0, b = 0;
    double n = 0;
    for (int y = ya; y < yb; ++y) {
        for (int x = xa; x < xb; ++x) {
            const Rgba p = at(x, y);
            r += p.r;
            g += p.g;
            b += p.b;
            n += 1;
        }
    }
    if (n == 0) return {0, 0, 0, 255};
    return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n), static_cast<std::uint8_t>(b / n), 255};
}

std::string write_png(const Picture& picture, const std::filesystem::path& path) {
    if (picture.width() <= 0 || picture.height() <= 0) return "the picture is empty";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width());
    image.height = static_cast<png_uint_32>(picture.height());
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_stdio(&image, file, 0, picture.bytes().data(), 0, nullptr);
    std::string error = ok ? std::string() : std::string(image.message);
    png_image_free(&image);
    if (std::fclose(file) != 0 && error.empty()) error = std::strerror(errno);
    if (!ok && error.empty()) error = "the PNG encoder failed";
    return error;
}

}  // namespace app::render
