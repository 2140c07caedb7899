// The picture's shapes paint their inner parts as whole runs of pixels and work out coverage only
// near their edges. Each shape is checked pixel by pixel against the plain definition of its
// coverage (every pixel's own distance from the edge), so a run that starts a pixel early or
// stops a pixel short shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "apps/render/picture.h"

namespace {

using app::render::DepthTest;
using app::render::Picture;
using app::render::Rgba;

// Draws each test shape twice on the same 96 by 64 ground and compares the results. Picture's own
// fill calls make one image; expected() makes the other by asking a Coverage function about one
// pixel centre at a time, and first_difference() names the first pixel where they part. The
// parameterised suites hand the same numbers to both sides. The last two tests check clipping, by
// the same comparison, and average(), by worked numbers.
constexpr int kW = 96, kH = 64;
constexpr Rgba kGround{20, 40, 60, 255};

// Coverage 0..1 of the pixel whose centre is (px, py). Shapes paint only within a pixel of their
// bounding box, which the functions below say as well.
using Coverage = std::function<float(float px, float py)>;

// `coverage` cut to the box [x0 - 1, x1 + 1) × [y0 - 1, y1 + 1) in whole pixels.
Coverage within(float x0, float y0, float x1, float y1, Coverage coverage) {
    // Pixel centres lie at .5 and the bounds are whole, so the strict comparisons meet no ties. A
    // shape from x 20.3 to 60.3 gets the bounds 19 and 62, which lets columns 19 to 61 through.
    return [=](float px, float py) {
        const bool inside =
            px > std::floor(x0 - 1) && px < std::ceil(x1 + 1) && py > std::floor(y0 - 1) && py < std::ceil(y1 + 1);
        return inside ? coverage(px, py) : 0.0f;
    };
}

// The picture a shape should give: each pixel mixed with `c` by its own coverage, over the ground.
Picture expected(const Coverage& coverage, Rgba c, const DepthTest& depth, int clip_x0 = 0, int clip_y0 = 0,
                 int clip_x1 = kW, int clip_y1 = kH) {
    Picture p(kW, kH, kGround);
    for (int y = clip_y0; y < clip_y1; ++y) {
        for (int x = clip_x0; x < clip_x1; ++x) {
            // A column that fails the depth test keeps the ground colour, as do pixels outside the
            // clip limits, whose right and bottom are exclusive.
            if (!depth.passes(x)) continue;
            // The formulas run far above 1 deep inside a shape and below 0 away from it, so the
            // clamp is what makes them a share of the pixel.
            const float k =
                std::clamp(coverage(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), 0.0f, 1.0f);
            // The colour's own alpha scales the coverage. With alpha 140 and full coverage a is
            // about 0.549, so green 250 over the ground's 40 gives 137.25 + 18.04, stored as 155.
            const float a = static_cast<float>(c.a) / 255.0f * k;
            auto ch = [a](std::uint8_t s, std::uint8_t d) {
                return static_cast<std::uint8_t>(
                    std::lround(static_cast<float>(s) * a + static_cast<float>(d) * (1.0f - a)));
            };
            const Rgba under = p.at(x, y);
            p.set(x, y, {ch(c.r, under.r), ch(c.g, under.g), ch(c.b, under.b), 255});
        }
    }
    return p;
}

// The first pixel whose channels differ by more than rounding allows, or "".
std::string first_difference(const Picture& got, const Picture& want) {
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Rgba a = got.at(x, y), b = want.at(x, y);
            // The byte channels become int before the subtraction, so 10 - 12 is -2 and does not
            // wrap. A gap of 2 passes and 3 is reported; alpha is not compared.
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            if (d > 2) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): got " + std::to_string(a.r) +
                       "," + std::to_string(a.g) + "," + std::to_string(a.b) + " want " + std::to_string(b.r) + "," +
                       std::to_string(b.g) + "," + std::to_string(b.b);
            }
        }
    }
    return "";
}

// Coverage is 0.5 on the rim and, for a circle, reaches 1 half a pixel inside and 0 half a pixel
// outside. Scaling by the smaller radius makes the fade of a long ellipse wider at its far ends:
// with radii 40 and 9.5 it would run about two pixels past the tip, which is why the box has to
// cut it.
Coverage ellipse(float cx, float cy, float rx, float ry) {
    return within(cx - rx, cy - ry, cx + rx, cy + ry, [=](float px, float py) {
        const float dx = (px - cx) / rx, dy = (py - cy) / ry;
        return 0.5f - (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(rx, ry);
    });
}

// Needs no box: coverage falls to 0 at radius + 0.5 from the segment, which is already within a
// pixel of the bounds. At radius 0.4 even a pixel centred on the line gets only 0.9.
Coverage capsule(float ax, float ay, float bx, float by, float radius) {
    return [=](float px, float py) {
        const float ux = bx - ax, uy = by - ay, len2 = ux * ux + uy * uy;
        const float qx = px - ax, qy = py - ay;
        // Projects the pixel onto the segment and holds the result between its ends, which rounds
        // the caps. When both ends coincide the division is skipped and the shape is a disc around
        // a.
        const float t = len2 > 0 ? std::clamp((qx * ux + qy * uy) / len2, 0.0f, 1.0f) : 0.0f;
        const float dx = qx - ux * t, dy = qy - uy * t;
        return radius + 0.5f - std::sqrt(dx * dx + dy * dy);
    };
}

// Needs at least one corner, and no two neighbouring corners may coincide, since each edge is
// divided by its length. The returned function keeps its own copy of the corners.
Coverage convex(std::vector<engine::Vec3> corners) {
    float area = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const engine::Vec3 a = corners[i], b = corners[(i + 1) % corners.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // The loop sums twice the signed area, so only its sign counts. For (10,5), (85,30), (20,58)
    // it is -125 + 4330 - 480 = 3725, giving 1; the reversed list gives -1, and the normals below
    // point inwards either way.
    const float winding = area > 0 ? 1.0f : -1.0f;
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const engine::Vec3& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The half-pixel margins of two edges meeting at a sharp corner cross far beyond it, so
    // without the box a thin sliver would grow a long spike.
    return within(x0, y0, x1, y1, [=](float px, float py) {
        float inside = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const engine::Vec3 a = corners[i], b = corners[(i + 1) % corners.size()];
            const float ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
            const float nx = -winding * ey / len, ny = winding * ex / len;
            // The smallest signed distance decides, so a pixel outside a single edge is outside
            // the shape. For a left edge at x 12.3, column 12 has its centre 0.2 inside and gets
            // 0.7, while column 11 gets none.
            inside = std::min(inside, nx * (px - a.x) + ny * (py - a.y));
        }
        return inside + 0.5f;
    });
}

// A depth test that lets only some columns through: a shape behind a wall in the others.
const std::vector<float> kColumns = [] {
    // One depth for each picture column: 1 in columns 30 to 43, where the wall stands, and 100
    // elsewhere. The ellipse that uses it is placed at depth 5.
    std::vector<float> c(kW, 100.0f);
    for (int x = 30; x < 44; ++x) c[static_cast<std::size_t>(x)] = 1.0f;
    return c;
}();

struct EllipseCase {
    const char* name;
    float cx, cy, rx, ry;
    Rgba colour;
    bool behind_wall;
};
// gtest finds this by argument type and prints the case's name in place of the struct's raw bytes.
void PrintTo(const EllipseCase& c, std::ostream* os) { *os << c.name; }

class Ellipses : public ::testing::TestWithParam<EllipseCase> {};

TEST_P(Ellipses, CoverEachPixelAsItsDistanceFromTheRimSays) {
    const EllipseCase& c = GetParam();
    const DepthTest depth = c.behind_wall ? DepthTest{kColumns, 5.0f} : DepthTest{};
    Picture got(kW, kH, kGround);
    got.fill_ellipse(c.cx, c.cy, c.rx, c.ry, c.colour, depth);
    EXPECT_EQ(first_difference(got, expected(ellipse(c.cx, c.cy, c.rx, c.ry), c.colour, depth)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Ellipses,
    ::testing::Values(EllipseCase{"round", 40.3f, 30.7f, 20.0f, 20.0f, {250, 10, 10, 255}, false},
                      EllipseCase{"wide_and_see_through", 48.0f, 32.0f, 40.0f, 9.5f, {10, 250, 90, 140}, false},
                      EllipseCase{"tall", 20.5f, 30.0f, 4.2f, 28.0f, {200, 200, 20, 255}, false},
                      EllipseCase{"smaller_than_a_pixel", 10.2f, 10.9f, 0.4f, 0.4f, {255, 255, 255, 255}, false},
                      EllipseCase{"over_the_edges", 2.0f, 60.0f, 30.0f, 25.0f, {90, 20, 200, 255}, false},
                      EllipseCase{
                          "behind_a_wall_in_some_columns", 40.0f, 32.0f, 22.0f, 18.0f, {250, 10, 10, 255}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CapsuleCase {
    const char* name;
    float ax, ay, bx, by, radius;
    Rgba colour;
};
void PrintTo(const CapsuleCase& c, std::ostream* os) { *os << c.name; }

class Capsules : public ::testing::TestWithParam<CapsuleCase> {};

TEST_P(Capsules, CoverEachPixelAsItsDistanceFromTheSegmentSays) {
    const CapsuleCase& c = GetParam();
    Picture got(kW, kH, kGround);
    got.fill_capsule(c.ax, c.ay, c.bx, c.by, c.radius, c.colour);
    EXPECT_EQ(first_difference(got, expected(capsule(c.ax, c.ay, c.bx, c.by, c.radius), c.colour, {})), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, Capsules,
                         ::testing::Values(CapsuleCase{"level", 10.0f, 20.5f, 80.0f, 20.5f, 6.0f, {240, 240, 240, 255}},
                                           CapsuleCase{"slanted", 5.0f, 60.0f, 90.0f, 3.0f, 3.3f, {200, 30, 30, 180}},
                                           CapsuleCase{"hairline", 12.0f, 5.0f, 70.0f, 50.0f, 0.4f, {0, 0, 0, 255}},
                                           CapsuleCase{"a_dot", 50.0f, 30.0f, 50.0f, 30.0f, 9.0f, {30, 200, 30, 255}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ConvexCase {
    const char* name;
    std::vector<engine::Vec3> corners;
    Rgba colour;
};
void PrintTo(const ConvexCase& c, std::ostream* os) { *os << c.name; }

class ConvexShapes : public ::testing::TestWithParam<ConvexCase> {};

TEST_P(ConvexShapes, CoverEachPixelAsItsDistanceInsideTheNearestEdgeSays) {
    const ConvexCase& c = GetParam();
    Picture got(kW, kH, kGround);
    got.fill_convex(c.corners, c.colour);
    EXPECT_EQ(first_difference(got, expected(convex(c.corners), c.colour, {})), "");
}

// The first two cases are one triangle listed in opposite directions and must give the same
// picture. The last has corners beyond all four sides, so its runs have to be cut at the picture's
// bounds.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ConvexShapes,
    ::testing::Values(
        ConvexCase{"triangle", {{10, 5, 0}, {85, 30, 0}, {20, 58, 0}}, {250, 200, 20, 255}},
        ConvexCase{"the_other_winding", {{20, 58, 0}, {85, 30, 0}, {10, 5, 0}}, {250, 200, 20, 255}},
        ConvexCase{"upright_box",
                   {{12.3f, 8.6f, 0}, {60.2f, 8.6f, 0}, {60.2f, 40.1f, 0}, {12.3f, 40.1f, 0}},
                   {30, 30, 220, 200}},
        ConvexCase{"sliver", {{5, 10, 0}, {90, 12, 0}, {90, 13.2f, 0}}, {255, 255, 255, 255}},
        ConvexCase{"past_the_picture", {{-20, -10, 0}, {120, 20, 0}, {80, 90, 0}, {-5, 70, 0}}, {120, 60, 20, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clip, ShapesPaintOnlyInsideTheClipRectangle) {
    const Rgba red{250, 10, 10, 255};
    Picture got(kW, kH, kGround);
    // The clip must be set before the shapes are drawn. Its corners all lie inside the ellipse, so
    // the rectangle comes out solid red, and the strip in rows 0 to 4 lies above it and must leave
    // nothing.
    got.set_clip(20, 10, 60, 40);
    got.fill_ellipse(40, 30, 30, 30, red);
    got.fill_rect(0, 0, kW, 5, red);
    EXPECT_EQ(first_difference(got, expected(ellipse(40, 30, 30, 30), red, {}, 20, 10, 60, 40)), "");
}

TEST(Average, IsTheMeanOfTheRectanglesPixels) {
    Picture p(4, 2, {0, 0, 0, 255});
    p.set(0, 0, {200, 100, 40, 255});
    p.set(1, 0, {100, 50, 20, 255});
    const Rgba left = p.average(0, 0, 2, 1);
    EXPECT_EQ(left, (Rgba{150, 75, 30, 255}));
    // The sums over eight pixels are 300, 150 and 60, so the means 37.5, 18.75 and 7.5 lose their
    // fractions. Rounding to nearest would give 38, 19 and 8.
    EXPECT_EQ(p.average(0, 0, 4, 2), (Rgba{37, 18, 7, 255})) << "rounded down";
    EXPECT_EQ(p.average(3, 1, 3, 1), (Rgba{0, 0, 0, 255})) << "an empty rectangle";
}

// The check stays on in the optimised build too, where an assert would read past the pixels.
TEST(PixelReadDeathTest, OutsideThePictureAbortsInEveryBuild) {
    const Picture p(4, 2);
    EXPECT_EQ(p.at(3, 1), (Rgba{0, 0, 0, 255}));
    for (const auto& [x, y] : {std::pair{4, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_DEATH((void)p.at(x, y), "Picture::at outside the picture") << x << ", " << y;
    }
}

}  // namespace
