/*
 * Checks a floor plan built from rows of text: point, ray, line and circle queries, a slide that
 * moves a circle against walls, and the lookup of the plan in use. Each test makes a world of its
 * own, and most ask about the same five by five ring. The expected numbers follow from cell edges
 * at multiples of 2, so a different default cell size or origin would make them wrong. Tables of
 * cases carry a name that is printed when a row fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fixtures/fps_world.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

// Cells of 2 units from the origin; x grows along a row, z from row to row.
//   z 8..10  #####
//   z 6..8   #...#
//   z 4..6   #.#.#   (a pillar at x 4..6, z 4..6)
//   z 2..4   #...#
//   z 0..2   #####
const std::vector<std::string> kRing = {"#####", "#...#", "#.#.#", "#...#", "#####"};

struct PointCase {
    const char* name;
    float x, z;
    bool blocked;
};

TEST(FloorPlan, BlockedByWallCellsAndOutsideTheGrid) {
    FpsWorld w;
    const fps::FloorPlan& plan = w.floor(kRing);
    // A shared edge belongs to the cell on its greater side: x = 4 falls in 4..6, which is the
    // pillar. NaN compares false with everything, so a plain range check could take it for inside;
    // the last row demands blocked.
    const PointCase cases[] = {
        {"floor cell", 3, 3, false},
        {"another floor cell", 7, 7, false},
        {"pillar", 5, 5, true},
        {"outer wall", 1, 1, true},
        {"last column is wall", 9.99f, 3, true},
        {"left of the grid", -1, 3, true},
        {"beyond the last row", 3, 11, true},
        {"edge between floor and pillar counts as the pillar", 4, 5, true},
        {"not a number", std::nanf(""), 3, true},
    };
    for (const auto& c : cases) EXPECT_EQ(plan.blocked(c.x, c.z), c.blocked) << c.name;
}

TEST(FloorPlan, GridStartsAtTheLayoutsPositionAndShortRowsEndInWall) {
    FpsWorld w;
    // The first row covers x 100..106 and z 50..52. The second has one cell, x 100..102 and z
    // 52..54, so x = 103 lies in a column that row lacks.
    const fps::FloorPlan& plan = w.floor({"...", "."}, 2.0f, {100, 0, 50});
    EXPECT_FALSE(plan.blocked(101, 51));
    EXPECT_FALSE(plan.blocked(105, 51));
    EXPECT_TRUE(plan.blocked(1, 1));  // where the grid would be without the offset
    EXPECT_FALSE(plan.blocked(101, 53));
    EXPECT_TRUE(plan.blocked(103, 53));  // past the end of the short second row
}

TEST(FloorPlan, NonPositiveCellSizeBlocksEverything) {
    FpsWorld w;
    const fps::FloorPlan& plan = w.floor({"..."}, 0.0f);
    EXPECT_TRUE(plan.blocked(0.5f, 0.5f));
    // Both ends would be floor in a usable grid, so the false comes from the cell size alone.
    EXPECT_FALSE(plan.clear_line({0.5f, 0, 0.5f}, {1, 0, 0.5f}));
}

struct RayCase {
    const char* name;
    Vec3 origin, direction;
    float max;
    float expected;
};

TEST(FloorPlan, RayToWall) {
    FpsWorld w;
    const fps::FloorPlan& plan = w.floor(kRing);
    const float diag = std::sqrt(2.0f);
    // Distances run to the near face of the wall. From x = 3 the outer wall starts at x = 8, which
    // gives 5, and the left wall ends at x = 2, which gives 1. The climbing ray covers 5 across
    // and 5 up before that face, so its length is 5 times the root of 2.
    const RayCase cases[] = {
        {"along a row to the outer wall", {3, 0, 3}, {1, 0, 0}, 100, 5},
        {"backwards to the near wall", {3, 0, 3}, {-1, 0, 0}, 100, 1},
        {"along a column", {3, 0, 3}, {0, 0, 1}, 100, 5},
        {"into the pillar", {3, 0, 5}, {1, 0, 0}, 100, 1},
        {"direction length does not matter", {3, 0, 5}, {7, 0, 0}, 100, 1},
        {"capped by the maximum", {3, 0, 3}, {1, 0, 0}, 2, 2},
        {"diagonal into the pillar's corner", {3, 0, 3}, {1, 0, 1}, 100, diag},
        {"climbing ray measures along itself", {3, 1, 3}, {1, 1, 0}, 100, 5 * diag},
        {"straight up never meets a wall", {3, 0, 3}, {0, 1, 0}, 30, 30},
        {"from inside a wall", {5, 0, 5}, {1, 0, 0}, 100, 0},
        {"zero maximum", {3, 0, 3}, {1, 0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(plan.ray_to_wall(c.origin, c.direction, c.max), c.expected, 1e-4f) << c.name;
    }
}

struct LineCase {
    const char* name;
    Vec3 a, b;
    bool clear;
};

TEST(FloorPlan, ClearLine) {
    FpsWorld w;
    const fps::FloorPlan& plan = w.floor(kRing);
    const LineCase cases[] = {
        {"along the bottom corridor", {3, 0, 3}, {7, 0, 3}, true},
        {"up the left corridor", {3, 0, 3}, {3, 0, 7}, true},
        {"through the pillar", {3, 0, 5}, {7, 0, 5}, false},
        {"diagonal across the pillar", {3, 0, 3}, {7, 0, 7}, false},
        {"round the corner is not straight", {3, 0, 7}, {7, 0, 3}, false},
        {"end inside a wall", {3, 0, 3}, {5, 0, 5}, false},
        {"start inside a wall", {5, 0, 5}, {3, 0, 3}, false},
        {"same point", {3, 0, 3}, {3, 0, 3}, true},
        {"heights are ignored", {3, 10, 3}, {7, -5, 3}, true},
        {"short hop beside the pillar", {3, 0, 4.5f}, {3.9f, 0, 5.5f}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(plan.clear_line(c.a, c.b), c.clear) << c.name;
}

struct CircleCase {
    const char* name;
    float x, z, radius;
    bool blocked;
};

TEST(FloorPlan, CircleBlocked) {
    FpsWorld w;
    const fps::FloorPlan& plan = w.floor(kRing);
    // The pillar's corner is at (4, 4), about 0.424 from (3.7, 3.7), so radius 0.4 clears it and
    // 0.5 does not. A square test would wrongly block 0.4, since 3.7 + 0.4 passes 4 on both axes.
    const CircleCase cases[] = {
        {"middle of a cell", 3, 3, 0.4f, false},
        {"overlaps the left wall", 2.3f, 3, 0.4f, true},
        {"just clear of the left wall", 2.5f, 3, 0.4f, false},
        {"clear of the pillar's corner", 3.7f, 3.7f, 0.4f, false},
        {"overlaps the pillar's corner", 3.7f, 3.7f, 0.5f, true},
        {"centre in a wall", 5, 5, 0.1f, true},
        {"no radius is a point", 2.01f, 3, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(plan.circle_blocked(c.x, c.z, c.radius), c.blocked) << c.name;
}

TEST(FloorPlan, SlideStopsAtAWallAndKeepsTheOtherAxis) {
    FpsWorld w;
    const fps::FloorPlan& plan = w.floor(kRing);
    // A long move up the left corridor ends a radius short of the top wall.
    const Vec3 up = plan.slide({3, 0.5f, 3}, {0, 0, 20}, 0.4f);
    // The top wall starts at z = 8 and the radius is 0.4, hence 7.6. The requested 20 units would
    // carry the circle beyond the whole grid.
    EXPECT_NEAR(up.z, 7.6f, 0.01f);
    EXPECT_FLOAT_EQ(up.x, 3);
    EXPECT_FLOAT_EQ(up.y, 0.5f);
    // Into the left wall at an angle: x stops, z goes on.
    const Vec3 slanted = plan.slide({3, 0, 3}, {-2, 0, 2}, 0.4f);
    EXPECT_NEAR(slanted.x, 2.4f, 0.01f);
    EXPECT_NEAR(slanted.z, 5, 1e-4f);
}

TEST(FloorPlan, ActiveIsTheFirstActiveEnabledPlan) {
    FpsWorld w;
    EXPECT_EQ(fps::FloorPlan::active(w.world()), nullptr);
    fps::FloorPlan& hidden = w.floor({"."});
    fps::FloorPlan& disabled = w.floor({"."});
    fps::FloorPlan& shown = w.floor({"."});
    hidden.object().set_active(false);
    disabled.set_enabled(false);
    EXPECT_EQ(fps::FloorPlan::active(w.world()), &shown);

    engine::Ref<fps::FloorPlan> cache;
    EXPECT_EQ(fps::FloorPlan::active(w.world(), cache), &shown);
    // The cache lets go of a plan that is hidden, and finds the one that is active now.
    shown.object().set_active(false);
    // The cached plan still exists, only inactive, so a cache that checked for mere existence
    // would return the wrong one.
    hidden.object().set_active(true);
    EXPECT_EQ(fps::FloorPlan::active(w.world(), cache), &hidden);
}

}  // namespace
