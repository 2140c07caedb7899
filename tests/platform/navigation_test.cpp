// Walks on a floor-plan grid and aiming: what a walker that plays through the player
// controller's input relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/fps_world.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

namespace {

using fps::Cell;
using fps::Grid;

// A walk is made of steps to one of the eight neighbours, through open cells only, a diagonal
// step only between two open cells beside it; its length adds 1 per straight and √2 per diagonal
// step.
void expect_walkable(const Grid& grid, const std::vector<Cell>& path, float& length) {
    // Handed back through a parameter because ASSERT_TRUE needs a function returning void. A
    // failed assertion leaves early, with only the steps so far added up.
    length = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_TRUE(grid.open(path[i])) << "cell " << path[i].col << "," << path[i].row << " is not open";
        // The first cell has no step leading to it, so a path of one cell has length 0.
        if (i == 0) continue;
        const int dc = path[i].col - path[i - 1].col;
        const int dr = path[i].row - path[i - 1].row;
        // Rejects repeated cells as well as jumps. It has to stop the function, as neither step
        // length below would fit such a step.
        ASSERT_TRUE(std::abs(dc) <= 1 && std::abs(dr) <= 1 && (dc != 0 || dr != 0)) << "step " << i << " jumps";
        if (dc != 0 && dr != 0) {
            const Cell& was = path[i - 1];
            // For a step from (1,1) to (2,2) the cells beside it are (2,1) and (1,2); both must be
            // open, one is not enough.
            EXPECT_TRUE(grid.open({was.col + dc, was.row}) && grid.open({was.col, was.row + dr}))
                << "step " << i << " cuts a wall's corner";
            length += std::sqrt(2.0f);
        } else {
            length += 1.0f;
        }
    }
}

TEST(NavigationPaths, FindTheShortestWalkOrNone) {
    const float diag = std::sqrt(2.0f);
    const struct {
        const char* what;
        std::vector<std::string> rows;
        std::vector<Cell> closed;
        // Column first, then row, the opposite of how the strings in rows are nested: {3, 1} is
        // the fourth character of the second string.
        Cell from, to;
        float length;  // of the shortest walk; < 0: none
    } cases[] = {
        {"a straight corridor", {"....."}, {}, {0, 0}, {4, 0}, 4.0f},
        {"to the cell it starts in", {"..."}, {}, {1, 0}, {1, 0}, 0.0f},
        {"a diagonal across open floor", {"...", "...", "..."}, {}, {0, 0}, {2, 2}, 2 * diag},
        {"around a wall, corners not cut", {".....", ".###.", "....."}, {}, {0, 1}, {4, 1}, 6.0f},
        {"through a door in a wall", {"....", "##.#", "...."}, {}, {0, 0}, {0, 2}, 6.0f},
        {"around a closed cell (a mine)", {"...", "...", "..."}, {{1, 1}}, {0, 1}, {2, 1}, 4.0f},
        {"into a room with no door", {".....", ".###.", ".#.#.", ".###."}, {}, {0, 0}, {2, 2}, -1.0f},
        {"between two corners that touch", {".#", "#."}, {}, {0, 0}, {1, 1}, -1.0f},
        {"past the end of a short row", {"....", ".."}, {}, {0, 0}, {3, 1}, -1.0f},
        {"from a wall", {"#.."}, {}, {0, 0}, {2, 0}, -1.0f},
        {"to a closed cell", {"..."}, {{2, 0}}, {0, 0}, {2, 0}, -1.0f},
        {"off the grid", {"..."}, {}, {0, 0}, {5, 0}, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid(c.rows);
        // Closed after the grid is built: the plan itself stays open there, and the closing must
        // block both the cell and diagonals that brush past it.
        for (const Cell& closed : c.closed) grid.close(closed);
        const std::vector<Cell> path = fps::find_path(grid, c.from, c.to);
        // No walk is an empty path. It cannot be confused with a walk to the starting cell, which
        // holds that one cell and has length 0.
        if (c.length < 0) {
            EXPECT_TRUE(path.empty()) << path.size() << " cells";
            continue;
        }
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), c.from);
        EXPECT_EQ(path.back(), c.to);
        float length = 0;
        expect_walkable(grid, path, length);
        EXPECT_NEAR(length, c.length, 1e-4f);
        // Paths is built for one start and then asked about a target; it must agree with the
        // length summed from find_path's steps.
        EXPECT_NEAR(fps::Paths(grid, c.from).length(c.to), c.length, 1e-4f);
    }
}

TEST(NavigationPaths, AWalkerStandingOnAClosedCellCanLeaveIt) {
    // A mine set down where the bot stands closes its cell; the walk still starts there.
    Grid grid({"...."});
    // A closed start is treated differently from a wall: the table above expects no walk from a
    // '#'.
    grid.close({0, 0});
    const fps::Paths paths(grid, {0, 0});
    EXPECT_TRUE(paths.reached({3, 0}));
    // Four cells for three steps, because the closed starting cell is part of the path.
    EXPECT_EQ(paths.to({3, 0}).size(), 4u);
}

TEST(NavigationAim, LooksStraightAtThePoint) {
    // Away from the origin on purpose, so that angles taken from the target alone would come out
    // wrong. For the target {12, 1.6, 13} the difference is (10, 0, 10), which gives yaw 45.
    const engine::Vec3 eye{2, 1.6f, 3};
    const struct {
        engine::Vec3 target;
        // In degrees. Yaw is 0 along +z and grows towards +x; pitch is positive upwards. Straight
        // up leaves yaw undefined, and 0 is expected there.
        float yaw, pitch;
    } cases[] = {
        {{2, 1.6f, 13}, 0, 0},                              // ahead along +z
        {{12, 1.6f, 3}, 90, 0},                             // along +x
        {{-8, 1.6f, 3}, -90, 0},                            // along -x
        {{2, 1.6f, -7}, 180, 0},                            // behind
        {{12, 1.6f, 13}, 45, 0},  {{2, 11.6f, 13}, 0, 45},  // up
        {{2, -8.4f, 13}, 0, -45},                           // down
        {{2, 5, 3}, 0, 90},                                 // straight up: no heading to speak of
    };
    for (const auto& c : cases) {
        const fps::Aim aim = fps::aim_toward(eye, c.target);
        EXPECT_NEAR(aim.yaw, c.yaw, 1e-3f) << c.target.x << "," << c.target.y << "," << c.target.z;
        EXPECT_NEAR(aim.pitch, c.pitch, 1e-3f) << c.target.x << "," << c.target.y << "," << c.target.z;
    }
}

TEST(NavigationAim, TheAimIsWhereThePlayerControllerLooks) {
    // The bot's angles must mean what the framework's view means, or it would fire past everyone.
    fps_test::FpsWorld fw;
    engine::World& world = fw.world();
    engine::GameObject& root = world.create("Player");
    engine::GameObject& eye = world.create("FPS Player", &root);
    // The view is split over two objects: the root carries the heading, while the eye sits 1.6
    // above it and takes its pitch through the controller.
    eye.set_local_position({0, 1.6f, 0});
    auto& controller = eye.add<fps::PlayerController>();
    root.set_position({5, 0, -2});

    for (const engine::Vec3 target :
         {engine::Vec3{5, 1.6f, 8}, engine::Vec3{-3, 2.4f, -9}, engine::Vec3{9, 0.5f, -2}, engine::Vec3{4, 1.7f, -1}}) {
        const fps::Aim aim = fps::aim_toward(controller.eye(), target);
        // The eye lies on the root's vertical axis, so turning the root does not move it, and the
        // aim computed just before stays valid.
        root.set_rotation(engine::Quat::axis_angle({0, 1, 0}, aim.yaw));
        controller.set_pitch(aim.pitch);
        EXPECT_NEAR(fps::heading_of(root), aim.yaw, 1e-3f);
        const engine::Vec3 want = target - controller.eye();
        // Scaled to length 1 for comparison with the view direction; no target coincides with the
        // eye, so the length is not zero.
        const engine::Vec3 unit = want * (1.0f / want.length());
        const engine::Vec3 view = controller.view_direction();
        EXPECT_NEAR(view.x, unit.x, 1e-4f);
        EXPECT_NEAR(view.y, unit.y, 1e-4f);
        EXPECT_NEAR(view.z, unit.z, 1e-4f);
    }
}

TEST(NavigationAim, TurnsTheShortWayAndNoFurtherThanOneStep) {
    const struct {
        // The result is wrapped into the range above -180 up to 180. From 170 to -170 the plain
        // difference is -340, and adding 360 gives 20. An exact half turn comes out as +180
        // whichever way it is written.
        float from, to, turn;
    } turns[] = {
        {0, 90, 90}, {170, -170, 20}, {-170, 170, -20}, {0, 180, 180}, {0, -180, 180}, {10, 370, 0}, {-90, 90, 180},
    };
    for (const auto& t : turns) {
        EXPECT_NEAR(fps::turn_between(t.from, t.to), t.turn, 1e-3f) << t.from << " -> " << t.to;
    }
    // At 120 degrees a second, one step of 1/60 s turns at most 2 degrees.
    const double step = 1.0 / 60.0;
    const struct {
        float degrees, speed;
        double dt;
        // The share of full deflection needed for this step, limited to 1 either way. 1 degree out
        // of a possible 2 gives 0.5, and 30 out of 2 is cut to 1. With no time or no speed nothing
        // can be turned, so 0 is expected rather than a division by zero.
        float axis;
    } axes[] = {
        {1, 120, step, 0.5f}, {-1, 120, step, -0.5f}, {2, 120, step, 1}, {30, 120, step, 1},
        {-30, 120, step, -1}, {0, 120, step, 0},      {5, 120, 0, 0},    {5, 0, step, 0},
    };
    for (const auto& a : axes) {
        EXPECT_NEAR(fps::axis_for(a.degrees, a.speed, a.dt), a.axis, 1e-4f)
            << a.degrees << " degrees at " << a.speed << " in " << a.dt;
    }
}

}  // namespace
