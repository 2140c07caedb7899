// The software renderer behind `play` and `shot`: walls cast from the eye, things hidden behind
// nearer walls, screens laid out where their rectangles say, text in the CJK font, and the shot
// command's PNG file. All of it headless: nothing here opens a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "apps/input.h"
#include "apps/program.h"
#include "apps/render/canvas.h"
#include "apps/render/picture.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/render/view.h"
#include "engine/log.h"
#include "engine/module.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/DestinationPoint.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "platform/fps/level_look.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using app::render::Box;
using app::render::Eye;
using app::render::Picture;
using app::render::Rgba;

// Draws small scenes into pictures held in memory and checks single pixels, column depths and
// layout boxes against values worked out by hand. The scenes come from helpers that build on one
// another: a bare world with a floor plan, then a canvas with rectangles on it, then a scrolling
// list. Wall and soldier tests draw the same view twice with one thing changed and count the rows
// that differ. Screen tests lay the world out first and pass the same boxes to drawing and to hit
// testing. The last group runs the whole program and reads its PNG file back.
constexpr Rgba kBlack{0, 0, 0, 255};

// A world with nothing in it but what a test makes in code.
struct Rig {
    // Only the engine's own module is loaded, so no game code takes part. The session must stay
    // declared before the world, because the reference below is taken from it during construction.
    engine::Session session{std::span<const engine::Module>(&engine::engine_module(), 1), {}};
    engine::World& world = session.world();

    // A floor plan of `cols` × `rows` open cells (2 units each) with a wall down column `wall_col`
    // (none when negative) and walls at the cells listed.
    fps::FloorPlan& plan(int cols, int rows, int wall_col, std::vector<std::pair<int, int>> walls = {}) {
        auto& p = world.create("Level").add<fps::FloorPlan>();
        p.cellSize = 2.0f;
        for (int r = 0; r < rows; ++r) {
            // A dot is an open cell and # is a wall. Rows run along z and columns along x, so with
            // 2-unit cells the character at column 1 of row 2 covers x 2 to 4 and z 4 to 6.
            std::string line(static_cast<std::size_t>(cols), '.');
            if (wall_col >= 0) line[static_cast<std::size_t>(wall_col)] = '#';
            p.rows.push_back(line);
        }
        // Each pair is column first, then row, and must lie inside the plan, because the indexing
        // does not check its range.
        for (auto [c, r] : walls) p.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '#';
        return p;
    }
};

bool same(const Picture& a, const Picture& b, int x, int y) { return a.at(x, y) == b.at(x, y); }

// Rows [y0, y1) of column x that differ between the pictures.
int differing_rows(const Picture& a, const Picture& b, int x, int y0, int y1) {
    // The range is half open, so y1 itself is not compared, and an empty range gives 0.
    int n = 0;
    for (int y = y0; y < y1; ++y) n += same(a, b, x, y) ? 0 : 1;
    return n;
}

// Sums the differences of red, green and blue and leaves alpha out. Pure red against black gives
// 255.
float channel_distance(Rgba a, Rgba b) {
    return static_cast<float>(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b));
}

// ---- Walls ----

TEST(Walls, AWallAheadFillsTheMiddleOfTheCentreColumnBetweenSkyAndFloor) {
    // A corridor 4 cells wide; the eye in the middle of its second row looks along +z. In the
    // short one the end wall's face stands at z = 8, five units away; the long one runs on beyond
    // the far clip.
    auto corridor = [](Rig& rig, int length) -> const fps::FloorPlan& {
        // The last row is closed right across. With length 5 that is row 4, whose near face is at
        // z = 8. With length 70 it is at z = 138, past the 123 that an eye at z = 3 with a far
        // clip of 120 can reach.
        std::vector<std::pair<int, int>> walls;
        for (int c = 0; c < 5; ++c) walls.push_back({c, length - 1});
        return rig.plan(5, length, 0, walls);
    };
    Rig short_rig, long_rig;
    const fps::FloorPlan& short_one = corridor(short_rig, 5);
    const fps::FloorPlan& long_one = corridor(long_rig, 70);
    const Eye eye{.position = {5, 1.6f, 3}, .yaw = 0, .pitch = 0, .field_of_view = 60, .far_clip = 120};
    Picture with_wall(240, 120), open_view(240, 120);
    std::vector<float> depth, open_depth;
    app::render::draw_walls(with_wall, short_one, eye, depth);
    app::render::draw_walls(open_view, long_one, eye, open_depth);

    const int cx = 120;
    // There is one depth for each picture column, and column 120 is the middle of 240. A column
    // that meets no wall before the far clip holds infinity.
    EXPECT_NEAR(depth[cx], 5.0f, 0.05f);
    EXPECT_TRUE(std::isinf(open_depth[cx]));
    // Where the wall's top and foot must land for a 3-unit wall seen from 1.6 units up.
    const float focal = 60.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    // The focal length is about 103.9 pixels, from half the height and half the 60 degree field.
    // The wall rises 1.4 units above the eye at distance 5, so its top is about 29 rows above the
    // horizon at row 60, which gives row 30. The foot, 1.6 units below the eye, comes out at row
    // 93.
    const int top = static_cast<int>(60.0f - (app::render::kWallHeight - 1.6f) * focal / 5.0f);
    const int foot = static_cast<int>(60.0f + 1.6f * focal / 5.0f);
    // The row or two left out around each computed edge allow for rounding at the border between
    // wall and background.
    EXPECT_EQ(differing_rows(with_wall, open_view, cx, 0, top - 1), 0) << "the sky above the wall is untouched";
    EXPECT_EQ(differing_rows(with_wall, open_view, cx, foot + 2, 120), 0) << "the floor below it too";
    // Here the count must equal the length of the range, so not a single row of the wall may match
    // the open view.
    EXPECT_EQ(differing_rows(with_wall, open_view, cx, top + 2, foot - 1), foot - 1 - (top + 2)) << "wall between";

    const Rgba sky = with_wall.at(cx, 2);
    const Rgba wall = with_wall.average(cx - 20, static_cast<float>(top + 2), cx + 20, static_cast<float>(foot - 2));
    const Rgba floor = with_wall.average(cx - 20, static_cast<float>(foot + 4), cx + 20, 120);
    EXPECT_GT(sky.b, sky.r) << "the sky is blue overhead";
    EXPECT_GT(channel_distance(wall, sky), 60.0f);
    EXPECT_GT(channel_distance(wall, floor), 40.0f);
}

TEST(Walls, AWallOnOneSideShowsOnThatSideOfThePictureOnly) {
    struct Case {
        const char* name;
        int wall_col;
        float eye_x;
        bool wall_left;
    } cases[] = {
        // Looking along +z, +x is on the right.
        {"wall at -x, on the left", 0, 3.0f, true},
        {"wall at +x, on the right", 29, 57.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // In both cases the wall's face is one unit from the eye: x = 2 against 3, or x = 58
        // against 57. The yard ends at z = 20, which is 17 units ahead and past the far clip of
        // 10, so its end cannot show up as a wall.
        const fps::FloorPlan& yard = rig.plan(30, 10, c.wall_col);
        const Eye eye{.position = {c.eye_x, 1.6f, 3}, .yaw = 0, .pitch = 0, .field_of_view = 60, .far_clip = 10};
        Picture p(240, 120);
        std::vector<float> depth;
        app::render::draw_walls(p, yard, eye, depth);
        // Columns 10 and 229 mirror each other in a picture 240 wide, which lets one pair of
        // checks serve both cases.
        const int near_side = c.wall_left ? 10 : 229, far_side = c.wall_left ? 229 : 10;
        EXPECT_LT(depth[static_cast<std::size_t>(near_side)], 2.0f);
        EXPECT_TRUE(std::isinf(depth[static_cast<std::size_t>(far_side)]));
        // At eye level the wall's side shows wall colours, the other side the haze of the distance.
        const Rgba wall_side = c.wall_left ? p.average(0, 50, 60, 70) : p.average(180, 50, 240, 70);
        const Rgba open_side = c.wall_left ? p.average(180, 50, 240, 70) : p.average(0, 50, 60, 70);
        EXPECT_GT(channel_distance(wall_side, open_side), 40.0f);
    }
}

TEST(Walls, ThePlayersHeadingIsTheViewDrawn) {
    struct Case {
        float yaw;
        bool wall_ahead;
    } cases[] = {{-90.0f, true}, {90.0f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        Rig rig;
        rig.plan(30, 10, 0);
        // The eye has to be put together from three levels: the body gives place and heading, the
        // head adds 1.6 units of height, and the camera below it gives the far clip.
        engine::GameObject& body = rig.world.create("Player");
        engine::GameObject& head = rig.world.create("FPS Player", &body);
        head.set_local_position({0, 1.6f, 0});
        auto& player = head.add<fps::PlayerController>();
        rig.world.create("Camera", &head).add<engine::Camera>().farClip = 10.0f;
        body.set_position({3, 0, 3});
        // Only the body is turned, so the heading has to reach the eye through its parent. At -90
        // degrees the view faces -x, where the wall's face at x = 2 is one unit from the player at
        // x = 3.
        body.set_rotation(engine::Quat::axis_angle({0, 1, 0}, c.yaw));

        const Eye eye = app::render::player_eye(player);
        EXPECT_NEAR(eye.far_clip, 10.0f, 1e-4f);
        Picture p(240, 120);
        ASSERT_TRUE(app::render::draw_world_view(p, rig.world));
        std::vector<float> depth;
        // The world view returns only whether it drew, so the walls are cast once more from the
        // same eye to get the depths.
        app::render::draw_walls(p, *fps::FloorPlan::active(rig.world), eye, depth);
        if (c.wall_ahead) {
            EXPECT_NEAR(depth[120], 1.0f, 0.05f) << "the wall's face is one unit from the eye";
        } else {
            EXPECT_TRUE(std::isinf(depth[120]));
        }
    }
}

TEST(Walls, NoPlayerOrNoFloorPlanDrawsNoView) {
    Rig rig;
    Picture p(32, 18, kBlack);
    EXPECT_FALSE(app::render::draw_world_view(p, rig.world));
    // The negative column means no wall down the plan, so the missing player is the only reason
    // left to refuse.
    rig.plan(4, 4, -1);
    EXPECT_FALSE(app::render::draw_world_view(p, rig.world)) << "a floor plan without a player";
    // A refused view must leave the picture as it was, so the fill colour is still there.
    EXPECT_EQ(p.at(16, 9), kBlack);
}

// ---- Things ----

// The eye the things are seen from, down a yard of 30 × 10 cells walled along its first column.
const Eye kYardEye{.position = {3, 1.6f, 1}, .yaw = 0, .pitch = 0, .field_of_view = 60, .far_clip = 30};

// The yard's walls from kYardEye, with walls at the cells listed; `depth` gets their depths.
Picture yard_view(Rig& rig, std::vector<std::pair<int, int>> walls, std::vector<float>& depth) {
    const fps::FloorPlan& yard = rig.plan(30, 10, 0, std::move(walls));
    Picture view(240, 120);
    app::render::draw_walls(view, yard, kYardEye, depth);
    return view;
}

TEST(Things, ASoldierShowsInTheOpenAndHidesBehindANearerWall) {
    struct Case {
        const char* name;
        bool wall_between;
        bool dead;
        bool visible;
    } cases[] = {
        {"in the open", false, false, true},
        {"behind a wall", true, false, false},
        {"lying dead in the open", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<std::pair<int, int>> walls;
        if (c.wall_between) walls.push_back({1, 2});  // x 2..4, z 4..6: between the eye and him
        std::vector<float> depth;
        const Picture empty = yard_view(rig, walls, depth);
        Picture with(empty);

        engine::GameObject& soldier = rig.world.create("Enemy");
        auto& enemy = soldier.add<fps::Enemy>();
        soldier.set_position({3, 0, 9});
        if (c.dead) {
            enemy.isDead = true;
            soldier.set_rotation(engine::Quat::axis_angle({1, 0, 0}, 90.0f));
        }
        app::render::draw_things(with, rig.world, kYardEye, 0.0f, depth);
        const int changed = differing_rows(empty, with, 120, 0, 120);
        if (c.visible) {
            EXPECT_GT(changed, 8);
        } else {
            EXPECT_EQ(changed, 0);
        }
        if (c.dead) {
            // Lying, he stays below the eye's level: nothing of him above the horizon row.
            EXPECT_EQ(differing_rows(empty, with, 120, 0, 58), 0);
        }
    }
}

// Each kind of thing has a look of its own that shows where the thing stands: one left out of
// the view's table of looks would leave the thing unseen.
TEST(Things, EachKindOfThingShowsInTheView) {
    struct Case {
        const char* name;
        std::function<void(engine::World&, engine::GameObject&)> make;
    } cases[] = {
        {"a health pack", [](engine::World&, engine::GameObject& o) { o.add<fps::HealthItem>(); }},
        {"ammunition", [](engine::World&, engine::GameObject& o) { o.add<fps::AmmoItem>(); }},
        {"grenades to pick up", [](engine::World&, engine::GameObject& o) { o.add<fps::GrenadeItem>(); }},
        {"a weapon to pick up", [](engine::World&, engine::GameObject& o) { o.add<fps::WeaponItem>(); }},
        {"a thrown grenade", [](engine::World&, engine::GameObject& o) { o.add<fps::Explosive>().fuse = 2.0f; }},
        {"a mine", [](engine::World&, engine::GameObject& o) { o.add<fps::Explosive>().triggeredByContact = true; }},
        {"a barrel", [](engine::World&, engine::GameObject& o) { o.add<fps::Explosive>(); }},
        {"the exit", [](engine::World&, engine::GameObject& o) { o.add<game::DestinationPoint>(); }},
        {"a blast this moment",
         [](engine::World& w, engine::GameObject& o) {
             fps::BlastLog::of(w).add({o.position(), 3.0f, w.time().real_time});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        std::vector<float> depth;
        const Picture empty = yard_view(rig, {}, depth);
        Picture with(empty);
        engine::GameObject& thing = rig.world.create("Thing");
        thing.set_position({3, 0, 9});
        c.make(rig.world, thing);
        app::render::draw_things(with, rig.world, kYardEye, 0.0f, depth);
        EXPECT_GT(differing_rows(empty, with, 120, 0, 120), 0);
    }
}

// ---- Looks ----

// The corridor of the first wall test (its end wall five units ahead of the eye, or beyond the
// far clip when long), in a look that `set` fills in; none at all when `set` is empty.
struct LookRig : Rig {
    const fps::FloorPlan* corridor = nullptr;
    LookRig(int length, const std::function<void(fps::LookFields&)>& set) {
        std::vector<std::pair<int, int>> walls;
        for (int c = 0; c < 5; ++c) walls.push_back({c, length - 1});
        fps::FloorPlan& p = plan(5, length, 0, walls);
        if (set) set(p.object().add<fps::LevelLook>().look);
        corridor = &p;
    }
    Picture view(const Eye& eye, std::vector<float>& depth, std::vector<int>& top) const {
        Picture p(240, 120);
        app::render::draw_walls(p, *corridor, eye, depth, top);
        return p;
    }
};

const Eye kCorridorEye{.position = {5, 1.6f, 3}, .yaw = 0, .pitch = 0, .field_of_view = 60, .far_clip = 120};

Rgba rgba(engine::Color c) { return app::render::to_rgba(c); }

TEST(Looks, ALookColoursTheWallsTheFloorAndTheSkyOrCeiling) {
    struct Case {
        const char* name;
        bool ceiling;
    } cases[] = {{"under the open sky", false}, {"under a roof", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LookRig rig(5, [&](fps::LookFields& l) {
            l.wallColors = {{0.8f, 0.1f, 0.1f, 1}};
            l.floorColor = l.floorAltColor = l.floorSeamColor = {0.1f, 0.7f, 0.1f, 1};
            l.skyColor = {0.9f, 0.9f, 0.1f, 1};
            l.hazeColor = {0.9f, 0.9f, 0.1f, 1};
            l.ceiling = c.ceiling;
            l.ceilingColor = {0.1f, 0.1f, 0.8f, 1};
            l.hazeMax = 0;  // the colours as they are, at any distance
        });
        std::vector<float> depth;
        std::vector<int> top;
        const Picture p = rig.view(kCorridorEye, depth, top);
        const Rgba wall = p.average(100, 40, 140, 60), floor = p.at(120, 115), over = p.at(120, 2);
        EXPECT_GT(wall.r, wall.g + 60) << "the wall in its own red";
        EXPECT_EQ(floor, rgba({0.1f, 0.7f, 0.1f, 1}));
        EXPECT_EQ(over, c.ceiling ? rgba({0.1f, 0.1f, 0.8f, 1}) : rgba({0.9f, 0.9f, 0.1f, 1}));
        EXPECT_NEAR(depth[120], 5.0f, 0.05f) << "a look moves no wall";
        EXPECT_GT(top[120], 2) << "the wall's top lies below the picture's top";
    }
    // A look left at its defaults is the yard every layout had before looks.
    std::vector<float> depth;
    std::vector<int> top;
    const Picture plain = LookRig(5, {}).view(kCorridorEye, depth, top);
    const Picture defaults = LookRig(5, [](fps::LookFields&) {}).view(kCorridorEye, depth, top);
    EXPECT_TRUE(plain.bytes() == defaults.bytes());
}

TEST(Looks, DistanceFadesWallsAndThingsIntoTheHaze) {
    const engine::Color haze{1, 1, 1, 1};
    auto dark_look = [&](fps::LookFields& l) {
        l.wallColors = {{0.2f, 0.2f, 0.2f, 1}};
        l.hazeColor = haze;
        l.hazeDistance = 60;
    };
    // The end wall 5 units away, then 45; the same soldier before each.
    float wall_gap[2] = {}, soldier_gap[2] = {};
    const int lengths[2] = {5, 25};
    for (int i = 0; i < 2; ++i) {
        LookRig rig(lengths[i], dark_look);
        std::vector<float> depth;
        std::vector<int> top;
        const Picture empty = rig.view(kCorridorEye, depth, top);
        wall_gap[i] = channel_distance(empty.average(110, 50, 130, 62), rgba(haze));
        engine::GameObject& soldier = rig.world.create("Enemy");
        soldier.add<fps::Enemy>();
        soldier.set_position({5, 0, 3.0f + depth[120] - 1.0f});
        Picture with(empty);
        app::render::draw_things(with, rig.world, kCorridorEye, 0.0f, depth, top);
        // The jacket, at the middle of his body, in the picture's centre column.
        int y = 0;
        while (y < 120 && same(empty, with, 120, y)) ++y;
        const int first = y;
        while (y < 120 && !same(empty, with, 120, y)) ++y;
        ASSERT_LT(first, y) << "the soldier shows";
        soldier_gap[i] = channel_distance(with.at(120, first + (y - first) / 2), rgba(haze));
    }
    EXPECT_GT(wall_gap[0], wall_gap[1] + 100) << "the far wall is nearer the haze's colour";
    EXPECT_GT(soldier_gap[0], soldier_gap[1] + 60) << "and so is the far soldier";
}

// What stands beyond a wall shows above the wall's top only when it rises over the wall: the beam
// over an escape level's exit and a tall prop do, a soldier does not.
TEST(Looks, WhatRisesOverAWallShowsAboveItsTopOnly) {
    struct Case {
        const char* name;
        std::function<void(Rig&, engine::GameObject&)> make;
        bool over_the_wall;
    } cases[] = {
        {"the exit", [](Rig&, engine::GameObject& o) { o.add<game::DestinationPoint>(); }, true},
        {"a water tower",
         [](Rig& rig, engine::GameObject& o) {
             fps::FloorPlan* plan = fps::FloorPlan::active(rig.world);
             plan->object().add<fps::LevelLook>().look.props = {{"tower", o.position()}};
         },
         true},
        {"a soldier", [](Rig&, engine::GameObject& o) { o.add<fps::Enemy>(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // A wall across the yard at z 4..6 between the eye and the thing at z 15.
        std::vector<std::pair<int, int>> walls;
        for (int col = 1; col < 30; ++col) walls.push_back({col, 2});
        const fps::FloorPlan& yard = rig.plan(30, 10, 0, walls);
        std::vector<float> depth;
        std::vector<int> top;
        Picture empty(240, 120);
        app::render::draw_walls(empty, yard, kYardEye, depth, top);
        // The walls again, with the thing (a prop is part of the look, drawn with the walls).
        engine::GameObject& thing = rig.world.create("Thing");
        thing.set_position({3, 0, 15});
        c.make(rig, thing);
        Picture with(240, 120);
        app::render::draw_walls(with, yard, kYardEye, depth, top);
        app::render::draw_things(with, rig.world, kYardEye, 0.0f, depth, top);
        const int wall_top = top[120];
        ASSERT_GT(wall_top, 10);
        EXPECT_EQ(differing_rows(empty, with, 120, wall_top, 120), 0) << "nothing shows through the wall";
        EXPECT_EQ(differing_rows(empty, with, 120, 0, wall_top) > 0, c.over_the_wall);
        // Without the wall tops the shapes drawn over walls follow the columns alone, as before.
        Picture columns_only(empty);
        app::render::draw_things(columns_only, rig.world, kYardEye, 0.0f, depth);
        EXPECT_EQ(differing_rows(empty, columns_only, 120, 0, 120), 0);
    }
}

TEST(Looks, EveryKindOfPropShowsInTheView) {
    for (const std::string_view kind : fps::LevelLook::kPropKinds) {
        SCOPED_TRACE(std::string(kind));
        Rig rig;
        std::vector<float> depth;
        const Picture empty = yard_view(rig, {}, depth);
        fps::FloorPlan* yard = fps::FloorPlan::active(rig.world);
        yard->object().add<fps::LevelLook>().look.props = {{std::string(kind), {3, 0, 9}, {0.9f, 0.2f, 0.2f, 1}}};
        Picture with(empty);
        app::render::draw_things(with, rig.world, kYardEye, 0.0f, depth);
        int changed = 0;
        for (int x = 0; x < 240; ++x) changed += differing_rows(empty, with, x, 0, 120);
        EXPECT_GT(changed, 10);
    }
}

// The game's own layouts: each in a look of its own, so that no two missions look alike.
struct GameLayouts : ::testing::Test {
    engine::Session session{game::modules(), {}};
    std::vector<const engine::GameObject*> layouts;
    void SetUp() override {
        ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::Game, "11", 0), "");
        const engine::GameObject* all = session.world().find("AllLevels");
        ASSERT_NE(all, nullptr);
        for (const engine::GameObject* child : all->children()) layouts.push_back(child);
        ASSERT_EQ(layouts.size(), 11u);
    }
};

// What tells one look from another at a glance: the walls' mean colour, the floor, what is
// overhead and the haze.
std::vector<float> signature(const fps::LookFields& l) {
    engine::Color wall{0, 0, 0, 0};
    for (const engine::Color& c : l.wallColors) {
        wall.r += c.r / static_cast<float>(l.wallColors.size());
        wall.g += c.g / static_cast<float>(l.wallColors.size());
        wall.b += c.b / static_cast<float>(l.wallColors.size());
    }
    const engine::Color over = l.ceiling ? l.ceilingColor : l.skyColor;
    return {wall.r, wall.g, wall.b, l.floorColor.r, l.floorColor.g, l.floorColor.b,
            over.r, over.g, over.b, l.hazeColor.r, l.hazeColor.g, l.hazeColor.b};
}

TEST_F(GameLayouts, EachLooksUnlikeEveryOther) {
    std::vector<std::vector<float>> seen;
    for (const engine::GameObject* layout : layouts) {
        SCOPED_TRACE(layout->name());
        const auto* look = layout->get<fps::LevelLook>();
        ASSERT_NE(look, nullptr);
        const std::vector<float> mine = signature(look->look);
        for (std::size_t other = 0; other < seen.size(); ++other) {
            float apart = 0;
            for (std::size_t i = 0; i < mine.size(); ++i) apart = std::max(apart, std::fabs(mine[i] - seen[other][i]));
            EXPECT_GT(apart, 0.1f) << "looks like " << layouts[other]->name();
        }
        seen.push_back(mine);
    }
}

TEST_F(GameLayouts, TheEscapeLevelsExitShowsAcrossTheWallsFromTheStart) {
    engine::World& world = session.world();
    auto* player = world.find_component<fps::PlayerController>();
    auto* exit = world.find_component<game::DestinationPoint>();
    fps::FloorPlan* plan = fps::FloorPlan::active(world);
    ASSERT_TRUE(player != nullptr && exit != nullptr && plan != nullptr);
    Eye eye = app::render::player_eye(*player);
    const engine::Vec3 to_exit = exit->object().position() - eye.position;
    ASSERT_GT(std::hypot(to_exit.x, to_exit.z), 30.0f) << "the exit lies far from the start";
    ASSERT_FALSE(plan->clear_line(eye.position, exit->object().position())) << "behind walls";
    eye.yaw = std::atan2(to_exit.x, to_exit.z) * 180.0f / 3.14159265f;
    auto view = [&] {
        Picture p(320, 180);
        std::vector<float> depth;
        std::vector<int> top;
        app::render::draw_walls(p, *plan, eye, depth, top);
        app::render::draw_things(p, world, eye, plan->object().position().y, depth, top);
        return p;
    };
    const Picture with_exit = view();
    exit->object().set_active(false);
    const Picture without = view();
    int changed = 0;
    for (int y = 0; y < 180; ++y) changed += differing_rows(with_exit, without, 160, y, y + 1);
    EXPECT_GT(changed, 20) << "the beam over the exit, in the middle of the view";
}

// ---- Stand-ins ----

// FNV-1a of the picture's bytes: one number that changes when any pixel does.
std::uint64_t digest(const Picture& p) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint8_t b : p.bytes()) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// A stand-in in a box that is neither square nor on whole pixels, tinted, at a canvas scale
// below 1, on a ground of its own. No font: no stand-in of this size writes text.
Picture stand_in(std::string_view sprite, bool labelled) {
    static app::render::TextRenderer no_font("/nonexistent/font.ttf");
    Picture p(100, 70, {40, 60, 30, 255});
    app::render::draw_sprite_stand_in(p, no_font, sprite, Box{4.5f, 3.25f, 95.0f, 66.5f}, Rgba{235, 225, 205, 250},
                                      0.75f, labelled);
    return p;
}

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// What each painter paints, pinned pixel for pixel when the table of painters replaced a chain
// of name tests (the numbers are those of the chain). `on_tile`: a symbol over a tile, which a
// tile that carries its own label leaves out. A painter changed on purpose gets its new number
// here; the failure prints it.
struct Painted {
    std::string_view sprite;
    bool on_tile;
    std::uint64_t digest;
};
constexpr Painted kPainted[] = {
    {"crosshair", false, 0xf2ede9eae876abd0ull},
    {"hit_marker", false, 0x01936fb12bd5bc2cull},
    {"level_pip", false, 0x43ed2d3096da349dull},
    {"buy_button", false, 0x992c0a28acc3a187ull},
    {"upgrade_button", false, 0x7de8752750fc745full},
    {"joystick", false, 0x68b0e2fdd476057cull},
    {"busy", false, 0x3e5bfbfe5486fd8full},
    {"level_open", false, 0xb77f56338fb810b3ull},
    {"lock", false, 0x9e683a3e1ae02533ull},
    {"lock_open", false, 0x9f681d23cbae9a73ull},
    {"coin", false, 0xd548b89ec674478bull},
    {"coin_plus", false, 0xd7f965098827da39ull},
    {"video", false, 0xeace7f06c9126667ull},
    {"ak47", false, 0x352fdaa808f2b200ull},
    {"grenade_icon", true, 0x00b996960d32740cull},
    {"grenade_throw", true, 0x00b996960d32740cull},
    {"healthpack_icon", true, 0xbefb109988c367c5ull},
    {"healthpack_offer", true, 0xbefb109988c367c5ull},
    {"enemy_icon", true, 0xb66505feb176dbacull},
    {"pause", true, 0x78a8ffd1f623c4f9ull},
    {"weapon_shotgun", true, 0xdc7ec5438ca882a0ull},
    {"weapon_mp5", true, 0x62928bb61c3f9c19ull},
    {"weapon_ak47", true, 0xadf08d02713a871dull},
    {"weapon_m4", true, 0xec46c2abe09acc81ull},
    {"weapon_sniper", true, 0x51cbf4e10d0af1b8ull},
    {"arrow_left", true, 0x599aa22ccc23e9b1ull},
    {"arrow_right", true, 0x1c7b472abaacd6c3ull},
    {"close", true, 0xc26f1c807e1a099cull},
    {"hot_game", true, 0x4a1fe289ef0b43baull},
    {"sound_on", true, 0x0cc157e8f9a32412ull},
    {"sound_off", true, 0x2b3527168ec2d8d0ull},
    {"fire", true, 0x833369806a8471dcull},
    {"reload", true, 0xe0c27dd88a35f44eull},
    {"switch_weapon", true, 0x6ab25ee75b622028ull},
    {"objective", true, 0x089ac6cebbd9e177ull},
    {"weapon_store", true, 0xc6a480ba808e8a29ull},
};

TEST(StandIns, EachPainterPaintsWhatItPaintedBefore) {
    const std::uint64_t plain_tile = digest(stand_in("button", true));
    for (const Painted& p : kPainted) {
        SCOPED_TRACE(std::string(p.sprite));
        const std::uint64_t labelled = digest(stand_in(p.sprite, true));
        EXPECT_EQ(labelled, p.digest) << "now paints " << hex(labelled);
        EXPECT_NE(labelled, plain_tile) << "a painter that paints a plain tile";
        EXPECT_EQ(digest(stand_in(p.sprite, false)), p.on_tile ? plain_tile : p.digest)
            << (p.on_tile ? "a tile with its own label shows no symbol" : "painted alone, labelled or not");
    }
    // A painter added to the table gets its line above; one dropped from it would paint a tile.
    std::vector<std::string_view> pinned;
    for (const Painted& p : kPainted) pinned.push_back(p.sprite);
    std::vector<std::string_view> table = app::render::stand_in_sprites();
    std::sort(pinned.begin(), pinned.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, pinned);
}

// The string value of each `"key": "value"` in a JSON text.
std::vector<std::string> string_values(const std::string& text, std::string_view key) {
    std::vector<std::string> values;
    const std::string quoted = "\"" + std::string(key) + "\"";
    for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
        std::size_t i = at + quoted.size();
        while (i < text.size() && (text[i] == ' ' || text[i] == ':')) ++i;
        if (i >= text.size() || text[i] != '"') continue;  // not a string: an array, an object
        const std::size_t end = text.find('"', i + 1);
        if (end != std::string::npos) values.push_back(text.substr(i + 1, end - i - 1));
    }
    return values;
}

// The sprite names the game's files give (an image's sprite, the sound switch's two states),
// with the file each was first seen in. An empty one is an image filled in its colour, and a
// value with a '/' an object path (the store's picture): neither is a sprite.
std::map<std::string, std::string> sprites_named_in_assets() {
    std::map<std::string, std::string> named;
    for (const auto& entry : fs::recursive_directory_iterator(engine::WorldOptions{}.assets)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string_view key : {"sprite", "soundOn", "soundOff"}) {
            for (const std::string& value : string_values(text, key)) {
                if (!value.empty() && value.find('/') == std::string::npos)
                    named.emplace(value, entry.path().filename().string());
            }
        }
    }
    return named;
}

TEST(StandIns, TheBusyDotsMoveWithTheScaledClockAndNothingElseDoes) {
    static app::render::TextRenderer no_font("/nonexistent/font.ttf");
    const auto at = [](std::string_view sprite, double seconds) {
        Picture p(100, 70, {40, 60, 30, 255});
        app::render::draw_sprite_stand_in(p, no_font, sprite, Box{4.5f, 3.25f, 95.0f, 66.5f}, Rgba{235, 225, 205, 250},
                                          0.75f, true, seconds);
        return digest(p);
    };
    // A third of a beat apart the dots have changed places; a whole beat on they are back.
    const double beat = 1 / 2.4;
    EXPECT_NE(at("busy", 0), at("busy", beat / 3));
    EXPECT_EQ(at("busy", 10 * beat), at("busy", 0)) << "the same place in the beat, the same dots";
    // The other painters are still pictures: the clock changes none of them.
    for (const std::string_view sprite : app::render::stand_in_sprites()) {
        if (sprite != "busy") {
            EXPECT_EQ(at(sprite, 0), at(sprite, 1.7)) << sprite;
        }
    }
}

TEST(StandIns, EverySpriteTheGameNamesHasAPainterOrIsAPlainTileOnPurpose) {
    // Tiles that carry their own label, panels, and the pictures that fill the screen.
    const std::set<std::string_view> plain = {
        "button", "panel", "cash", "loading", "splash", "menu_background", "startup_background"};
    const std::vector<std::string_view> table = app::render::stand_in_sprites();
    const std::map<std::string, std::string> named = sprites_named_in_assets();
    ASSERT_TRUE(named.contains("crosshair")) << "the scan of the assets found the game's sprites";
    for (const auto& [sprite, file] : named) {
        const bool painted = std::find(table.begin(), table.end(), sprite) != table.end();
        EXPECT_TRUE(painted || plain.contains(sprite))
            << sprite << " (" << file << ") would show as a plain tile: give it a painter, or list it here";
        EXPECT_FALSE(painted && plain.contains(sprite)) << sprite;
    }
    // A painter under a name no file gives (a misspelt one) is never used.
    for (const std::string_view sprite : table) {
        EXPECT_TRUE(named.contains(std::string(sprite))) << sprite << " is named by no file of the game";
    }
}

// ---- Screens ----

struct Screen : Rig {
    // The base class is built before this member, so the world already exists when the canvas is
    // created in it.
    engine::GameObject& canvas = rect(world.create("Canvas"), 1280, 720);

    // Adds a rectangle to an object and hands the same object back, so that creating and sizing
    // can be one expression. A pivot of 0.5, 0.5 means the object's position is the rectangle's
    // centre.
    static engine::GameObject& rect(engine::GameObject& o, float w, float h, engine::Vec3 pivot = {0.5f, 0.5f, 0}) {
        auto& r = o.add<engine::RectTransform>();
        r.size = {w, h, 0};
        r.pivot = pivot;
        return o;
    }
    engine::GameObject& image(std::string name, engine::GameObject& parent, float x, float y, float w, float h,
                              engine::Color colour, engine::Vec3 pivot = {0.5f, 0.5f, 0}) {
        engine::GameObject& o = rect(world.create(std::move(name), &parent), w, h, pivot);
        // The position is where the pivot sits, measured from the parent, with y pointing up,
        // while rows in a picture count downwards.
        o.set_local_position({x, y, 0});
        o.add<engine::Image>().color = colour;
        return o;
    }
    // The result points into the vector passed in, so that vector must outlive it. It is null when
    // no object of that name was laid out, and with equal names the first one wins.
    const Box* box_of(const std::vector<app::render::UiBox>& boxes, std::string_view name) {
        for (const auto& b : boxes) {
            if (b.object->name() == name) return &b.box;
        }
        return nullptr;
    }
};

TEST(Screens, RectanglesLandWhereTheirTransformsSay) {
    struct Case {
        const char* name;
        int width, height;  // of the picture
        engine::Vec3 pivot;
        float x, y, w, h;
        float parent_x, parent_scale;  // the rectangle sits in a parent at (parent_x, 0)
        // In the first case the centre is 320 + 100 / 2 = 370 across and 180 - 50 / 2 = 155 down,
        // and the halved size of 100 by 50 gives the corners. In the 4:3 case the canvas fills 360
        // of 480 rows, so its centre moves down to row 240.
        Box expected;
    } cases[] = {
        // Half-size picture: the canvas centre at (320, 180), half a pixel per unit.
        {"centred pivot", 640, 360, {0.5f, 0.5f, 0}, 100, 50, 200, 100, 0, 1, {320, 130, 420, 180}},
        {"pivot at the lower left", 640, 360, {0, 0, 0}, -300, -200, 100, 40, 0, 1, {170, 260, 220, 280}},
        {"inside a moved parent", 640, 360, {0.5f, 0.5f, 0}, 50, 50, 20, 20, 200, 1, {440, 150, 450, 160}},
        {"inside a scaled parent", 640, 360, {0.5f, 0.5f, 0}, 50, 0, 20, 20, 0, 2, {40 + 320, 170, 60 + 320, 190}},
        // A 4:3 picture keeps the canvas's shape: bands above and below, none at the sides.
        {"letterboxed", 640, 480, {0.5f, 0.5f, 0}, -640 + 50, 0, 100, 100, 0, 1, {0, 215, 50, 265}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        engine::GameObject& parent = Screen::rect(s.world.create("Panel", &s.canvas), 400, 300);
        parent.set_local_position({c.parent_x, 0, 0});
        // The parent's scale acts on the child's offset as well as on its size: 50 becomes 100
        // canvas units, or 50 pixels, and a width of 20 becomes 20 pixels.
        parent.set_local_scale({c.parent_scale, c.parent_scale, 1});
        s.image("Mark", parent, c.x, c.y, c.w, c.h, {1, 0, 0, 1}, c.pivot);

        const auto boxes = app::render::layout_ui(s.world, c.width, c.height);
        const Box* b = s.box_of(boxes, "Mark");
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->x0, c.expected.x0, 0.01f);
        EXPECT_NEAR(b->y0, c.expected.y0, 0.01f);
        EXPECT_NEAR(b->x1, c.expected.x1, 0.01f);
        EXPECT_NEAR(b->y1, c.expected.y1, 0.01f);

        std::string error;
        app::render::TextRenderer text(app::render::find_font(error));
        Picture p(c.width, c.height, kBlack);
        // The scale has to be the one the layout used for this picture size, so it is taken from
        // the same mapping.
        app::render::draw_ui(p, boxes, text, app::render::map_canvas(c.width, c.height).scale);
        const int mx = static_cast<int>((c.expected.x0 + c.expected.x1) / 2);
        const int my = static_cast<int>((c.expected.y0 + c.expected.y1) / 2);
        EXPECT_EQ(p.at(mx, my), (Rgba{255, 0, 0, 255})) << "inside";
        EXPECT_EQ(p.at(static_cast<int>(c.expected.x1) + 1, my), kBlack) << "right of it";
        EXPECT_EQ(p.at(mx, static_cast<int>(c.expected.y0) - 2), kBlack) << "above it";
        // The letterboxed rectangle starts at x = 0, where there is no pixel further left to read.
        if (c.expected.x0 >= 2) {
            EXPECT_EQ(p.at(static_cast<int>(c.expected.x0) - 2, my), kBlack) << "left of it";
        }
    }
}

TEST(Screens, LabelsAlignedAtBothEndsLineUpWhateverTheirBlanks) {
    // Rows of "word   :" with as many blanks as each text happens to carry, as the end screens'.
    const char* rows[] = {"闯关水平                :", "造成伤害     :", "总分数                  :"};
    Screen s;
    for (int i = 0; i < 3; ++i) {
        engine::GameObject& o = Screen::rect(s.world.create("Row" + std::to_string(i), &s.canvas), 280, 60);
        o.set_local_position({0, 100.0f - 70.0f * static_cast<float>(i), 0});
        auto& t = o.add<engine::Text>();
        t.text = rows[i];
        t.alignment = "ends";
    }
    std::string error;
    app::render::TextRenderer text(app::render::find_font(error));
    if (!text.ok()) GTEST_SKIP() << text.error();
    Picture p(1280, 720, kBlack);
    app::render::draw_ui(p, app::render::layout_ui(s.world, 1280, 720), text, 1.0f);
    // Each row's first and last inked column; the rows span y 230..290, 300..360 and 370..430.
    int first[3], last[3];
    for (int i = 0; i < 3; ++i) {
        first[i] = 1280;
        last[i] = -1;
        for (int y = 230 + 70 * i; y < 290 + 70 * i; ++y) {
            for (int x = 0; x < 1280; ++x) {
                if (p.at(x, y).r < 128) continue;
                first[i] = std::min(first[i], x);
                last[i] = std::max(last[i], x);
            }
        }
        EXPECT_GE(first[i], 500) << rows[i] << ": inside its box";
        EXPECT_LE(last[i], 780) << rows[i];
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(first[i], first[0], 3) << rows[i] << ": the words start in one column";
        EXPECT_NEAR(last[i], last[0], 3) << rows[i] << ": the colons stand in one column";
    }
    EXPECT_LT(first[0], 520) << "the words at the left edge";
    EXPECT_GT(last[0], 760) << "the colons at the right edge";
}

TEST(Screens, HiddenObjectsAreNeitherLaidOutNorDrawn) {
    Screen s;
    engine::GameObject& panel = s.image("Panel", s.canvas, 0, 0, 400, 300, {0, 0, 1, 1});
    s.image("Inner", panel, 0, 0, 100, 100, {1, 0, 0, 1});
    // Only the parent is switched off. The child's own state stays untouched, so it has to be
    // hidden through its parent.
    panel.set_active(false);
    const auto boxes = app::render::layout_ui(s.world, 640, 360);
    EXPECT_EQ(s.box_of(boxes, "Panel"), nullptr);
    EXPECT_EQ(s.box_of(boxes, "Inner"), nullptr) << "a child of a hidden panel is hidden too";
    std::string error;
    app::render::TextRenderer text(app::render::find_font(error));
    Picture p(640, 360, kBlack);
    app::render::draw_ui(p, boxes, text, 0.5f);
    // This pixel is the centre of both rectangles, so either one would show here if it were drawn.
    EXPECT_EQ(p.at(320, 180), kBlack);
}

TEST(Screens, AClickGoesToTheTopmostTargetUnderIt) {
    Screen s;
    engine::GameObject& pause = s.image("Pause", s.canvas, 0, 0, 100, 100, {1, 1, 1, 1});
    auto& button = pause.add<engine::Button>();
    // The label covers the whole button, so a click at the centre meets the text before the button
    // behind it.
    engine::GameObject& label = Screen::rect(s.world.create("Text", &pause), 100, 100);
    label.add<engine::Text>().text = "||";
    // Created after the pause button under the same parent, so it lies on top of it.
    engine::GameObject& dim = s.image("Dim", s.canvas, 0, 0, 1280, 720, {0, 0, 0, 0.6f});

    // The screen is laid out afresh for each click, so a change to an object's state counts from
    // the next call on.
    auto hit = [&](float x, float y, bool buttons_only) {
        return app::render::hit_test(app::render::layout_ui(s.world, 1280, 720), x, y, buttons_only);
    };
    // The dimmed backdrop over the button takes the click.
    EXPECT_EQ(hit(640, 360, false).button, nullptr);
    EXPECT_TRUE(hit(640, 360, false).on_ui);
    // Aiming looks for buttons only: the backdrop is no target then.
    EXPECT_EQ(hit(640, 360, true).button, &button);
    dim.set_active(false);
    // Through the button's own label to the button.
    EXPECT_EQ(hit(640, 360, false).button, &button);
    // The button ends at x = 690, so 700 is just outside. The canvas has a rectangle but no image,
    // and does not count as something that was hit.
    EXPECT_EQ(hit(700, 360, false).button, nullptr) << "beside the button";
    EXPECT_FALSE(hit(700, 360, false).on_ui);
    button.interactable = false;
    EXPECT_EQ(hit(640, 360, false).button, nullptr);
    EXPECT_TRUE(hit(640, 360, false).on_ui) << "a button that cannot be pressed still takes the click";
}

/// A scroll view 400 × 200 at the canvas centre whose content, 1200 wide, holds three buttons
/// 300 apart, the first at the view's centre.
struct List : Screen {
    engine::GameObject& view = image("View", canvas, 0, 0, 400, 200, {0, 0, 0, 1});
    engine::GameObject& content = rect(world.create("Content", &view), 1200, 200);
    engine::GameObject* buttons[3]{};
    List() {
        // Being a child is not enough to make an object scroll: the view has to be told which
        // rectangle is its content.
        view.add<engine::ScrollView>().content.set(content.get<engine::RectTransform>());
        // At 400 the content's left edge is 400 - 600 = -200, which is also the left edge of the
        // 400-wide view. This is the start of the list.
        content.set_local_position({400, 0, 0});
        for (int i = 0; i < 3; ++i) {
            // Positions are relative to the content's centre: -400, -100 and 200. With the content
            // at 400 the first button comes to 0, the middle of the view.
            buttons[i] = &image("Button" + std::to_string(i), content, -400 + 300.0f * static_cast<float>(i), 0, 100,
                                100, {1, 0, 0, 1});
            buttons[i]->add<engine::Button>();
        }
    }
    [[nodiscard]] float content_x() const { return content.local_position().x; }
};

TEST(Screens, AScrollViewShowsAndTakesClicksOnlyInsideItself) {
    List s;
    // Moving the content from 400 to 200 puts button 0 at canvas x = -200, exactly on the view's
    // left edge.
    s.content.set_local_position({200, 0, 0});  // the first button half out of the view
    const auto boxes = app::render::layout_ui(s.world, 1280, 720);
    std::string error;
    app::render::TextRenderer text(app::render::find_font(error));
    Picture p(1280, 720, kBlack);
    app::render::draw_ui(p, boxes, text, 1.0f);
    // The view spans x 440..840 on the picture; button 0 spans 390..490, button 1 690..790 and
    // button 2 990..1090.
    const Rgba red{255, 0, 0, 255};
    EXPECT_NE(p.at(420, 360), red) << "the part of button 0 outside the view does not show";
    EXPECT_EQ(p.at(470, 360), red) << "its part inside does";
    EXPECT_EQ(p.at(740, 360), red);
    EXPECT_NE(p.at(1040, 360), red) << "button 2 lies beyond the view";
    EXPECT_EQ(p.at(1040, 360), kBlack);
    // A click where a button is laid out but does not show reaches nothing.
    EXPECT_EQ(app::render::hit_test(boxes, 420, 360, false).button, nullptr);
    EXPECT_EQ(app::render::hit_test(boxes, 1040, 360, false).button, nullptr);
    EXPECT_EQ(app::render::hit_test(boxes, 470, 360, false).button, s.buttons[0]->get<engine::Button>());
    EXPECT_EQ(app::render::hit_test(boxes, 740, 360, false).button, s.buttons[1]->get<engine::Button>());
}

TEST(Screens, TheWheelScrollsTheListUnderTheCursorNoFurtherThanItsEnds) {
    List s;
    // Each turn of the wheel works on a new layout, so it starts from where the turn before left
    // the content.
    auto wheel = [&](float x, float notches_x, float notches_y) {
        return app::render::scroll_at(app::render::layout_ui(s.world, 1280, 720), x, 360, notches_x, notches_y);
    };
    engine::ScrollView* view = s.view.get<engine::ScrollView>();
    // At the start the content's left edge is at the view's: turned up, it stays.
    EXPECT_EQ(wheel(640, 0, 1), view);
    EXPECT_FLOAT_EQ(s.content_x(), 400);
    EXPECT_EQ(wheel(640, 0, -1), view) << "turned towards the player, what lies to the right comes";
    EXPECT_FLOAT_EQ(s.content_x(), 400 - app::render::kWheelStep);
    EXPECT_EQ(wheel(640, -1, 0), view) << "tilted left, back again";
    EXPECT_FLOAT_EQ(s.content_x(), 400);
    // The way from one end to the other is 1200 - 400 = 800 units, and the turns are meant to
    // overshoot it, so that the stop is tested. At -400 the right edge is at 200, the same as the
    // view's.
    for (int i = 0; i < 40; ++i) (void)wheel(640, 0, -1);
    EXPECT_FLOAT_EQ(s.content_x(), -400) << "the right edge stops at the view's";
    EXPECT_EQ(wheel(100, 0, 1), nullptr) << "not over the list";
    EXPECT_FLOAT_EQ(s.content_x(), -400);
    // A content that fits the view does not move.
    s.content.get<engine::RectTransform>()->size = {300, 200, 0};
    // A content 300 wide in a view of 400 has nowhere to go, so it does not count as a list under
    // the cursor and the result is null, unlike a list that has merely reached its end.
    EXPECT_EQ(wheel(640, 0, 1), nullptr);
    EXPECT_FLOAT_EQ(s.content_x(), -400);
}

TEST(Screens, AFingerDragsTheListWithItNoFurtherThanItsEnds) {
    List s;
    auto drag = [&](float x, float dx, float dy) {
        return app::render::drag_at(app::render::layout_ui(s.world, 1280, 720), x, 360, dx, dy);
    };
    engine::ScrollView* view = s.view.get<engine::ScrollView>();
    EXPECT_EQ(drag(640, -250, 0), view);
    EXPECT_FLOAT_EQ(s.content_x(), 150) << "dragged left, the content follows the finger";
    EXPECT_EQ(drag(640, 0, 300), view);
    EXPECT_FLOAT_EQ(s.content_x(), 150) << "a list that scrolls across is not dragged up and down";
    EXPECT_EQ(drag(640, 100, 0), view);
    EXPECT_FLOAT_EQ(s.content_x(), 250);
    (void)drag(640, -5000, 0);
    EXPECT_FLOAT_EQ(s.content_x(), -400) << "the right edge stops at the view's";
    EXPECT_EQ(drag(100, 100, 0), nullptr) << "not over the list";
}

// The window's controls on a screen with the list: a finger taps the button where it came down
// once it lifts there, and a finger that travels drags the list and taps nothing.
TEST(Screens, AFingerOnAScreenTapsAtItsLiftUnlessItTravelled) {
    using T = app::input::Event::Type;
    List s;
    app::input::WindowInput input(s.world);
    input.set_sizes(1280, 720, 1280, 720);
    auto finger = [&](T type, std::int64_t id, float x) {
        app::input::Event e;
        e.type = type;
        e.finger_id = id;
        e.x = x;
        e.y = 360;
        input.handle(e);
    };
    // Button 0 stands at the view's centre, 640.
    finger(T::touch_down, 1, 640);
    EXPECT_EQ(s.world.selected(), nullptr) << "not at the touch";
    finger(T::touch_move, 1, 640 + app::input::kTapSlop - 2);  // a fingertip's wobble
    finger(T::touch_up, 1, 640 + app::input::kTapSlop - 2);
    EXPECT_EQ(s.world.selected(), s.buttons[0]);
    EXPECT_FLOAT_EQ(s.content_x(), 400);
    s.world.set_selected(nullptr);

    finger(T::touch_down, 2, 640);
    finger(T::touch_move, 2, 600);
    finger(T::touch_move, 2, 540);
    EXPECT_FLOAT_EQ(s.content_x(), 300) << "the list keeps pace with the finger from where it came down";
    finger(T::touch_up, 2, 540);
    EXPECT_EQ(s.world.selected(), nullptr) << "a drag taps nothing";

    // Taken away by the browser: no tap either.
    finger(T::touch_down, 3, 640);
    finger(T::touch_cancel, 3, 640);
    EXPECT_EQ(s.world.selected(), nullptr);
    EXPECT_TRUE(input.touch_in_use());
}

// ---- Text ----

struct Font : ::testing::Test {
    void SetUp() override {
        std::string error;
        const fs::path path = app::render::find_font(error);
        // Without a font the test fails with the reason that the search gave, and the test body
        // does not run.
        ASSERT_FALSE(path.empty()) << error;
        text = std::make_unique<app::render::TextRenderer>(path);
        ASSERT_TRUE(text->ok()) << text->error();
    }
    std::unique_ptr<app::render::TextRenderer> text;
};

TEST_F(Font, ChineseTextLeavesInkInsideItsBoxOnly) {
    Picture p(320, 120, kBlack);
    const Box box{60, 30, 260, 90};
    text->draw_in_box(p, "射击头部", box, 40, {255, 255, 255, 255}, {0, 0, 0, 0});
    int inside = 0, outside = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            // Any pixel that is not exactly the background counts as ink, so even a faint smoothed
            // edge outside the box would be noticed.
            if (p.at(x, y) == kBlack) continue;
            (box.contains(static_cast<float>(x), static_cast<float>(y)) ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 200) << "four characters at 40 pixels leave plenty of ink";
    EXPECT_EQ(outside, 0);
}

TEST_F(Font, LongTextBreaksIntoLinesThatFitTheBox) {
    struct Case {
        const char* name;
        const char* text;
        // A width of 1 is narrower than any letter, which forces a break at each space but must
        // not split the words themselves.
        float width;
        std::vector<std::string> lines;  // when the exact break matters
    } cases[] = {
        {"words at their spaces", "alpha beta gamma", 1, {"alpha", "beta", "gamma"}},
        {"Chinese between characters", "你是工业园区中唯一的幸存者", 80, {}},
        {"a line break kept", "one\ntwo", 400, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A box one line of the smallest size too narrow never shrinks the words apart.
        const app::render::FittedText fitted = text->fit(c.text, c.width, 400, 20);
        // An empty list means the exact break is left to the font, so only the properties of the
        // result are checked: more than one line, each of them fitting, and no character lost.
        if (!c.lines.empty()) {
            EXPECT_EQ(fitted.lines, c.lines);
        } else {
            EXPECT_GT(fitted.lines.size(), 1u);
            std::string joined;
            for (const std::string& l : fitted.lines) {
                // Measured at the size that fit returned, since it may be smaller than the 20
                // asked for.
                EXPECT_LE(text->measure(l, fitted.size), static_cast<int>(c.width)) << l;
                joined += l;
            }
            EXPECT_EQ(joined, c.text) << "nothing is lost or added at the breaks";
        }
    }
}

TEST_F(Font, NoSingleCharacterStandsAloneOnAParagraphsLastLine) {
    const std::string all = "你是狙击手，安静地消灭所有目标";
    const std::string all_but_last = "你是狙击手，安静地消灭所有目";
    // Wide enough for all but the last character: a greedy break would leave it alone.
    const auto width = static_cast<float>(text->measure(all_but_last, 20) + 2);
    const auto fitted = text->fit(all + "\n" + all, width, 400, 20);
    ASSERT_EQ(fitted.size, 20);
    const std::vector<std::string> lines{"你是狙击手，安静地消灭所有", "目标", "你是狙击手，安静地消灭所有", "目标"};
    EXPECT_EQ(fitted.lines, lines);
    // A stop alone is moved down to as well; two characters are left as they fall.
    const auto full = static_cast<float>(text->measure(all, 20) + 2);
    EXPECT_EQ(text->fit(all + "。", full, 400, 20).lines, (std::vector<std::string>{all_but_last, "标。"}));
    EXPECT_EQ(text->fit(all + "快走", full, 400, 20).lines, (std::vector<std::string>{all, "快走"}));
}

TEST_F(Font, TheClocksReadingsShareOneCentreWhateverTheirTrailingBlank) {
    // The readings carry one blank after the seconds; the last one, "00", none.
    const Box clock{540, 15, 740, 65};
    auto centre = [&](const char* reading) {
        Picture p(1280, 80, kBlack);
        text->draw_in_box(p, reading, clock, 31, {255, 255, 255, 255}, {0, 0, 0, 0});
        int first = 1280, last = -1;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 1280; ++x) {
                if (p.at(x, y).r < 128) continue;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
        return (first + last) / 2.0;
    };
    EXPECT_NEAR(centre("01:30 "), 640, 1.5);
    EXPECT_NEAR(centre("00"), 640, 1.5);
}

TEST_F(Font, TextShrinksToFitAShortBox) {
    const auto roomy = text->fit("Weapon Store", 600, 70, 40);
    const auto tight = text->fit("Weapon Store", 600, 20, 40);
    EXPECT_EQ(roomy.size, 40);
    EXPECT_LT(tight.size, roomy.size);
    // The height of all lines together has to fit, not just the height of the letters.
    EXPECT_LE(static_cast<int>(tight.lines.size()) * tight.line_height, 20);
}

TEST(FontSearch, ASettingThatNamesNoFileIsRefusedByName) {
    const char* old = std::getenv(app::render::kFontSetting);
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // that the pointer only tells whether the variable was set.
    const std::string kept = old != nullptr ? old : "";
    setenv(app::render::kFontSetting, "/nonexistent/font.ttc", 1);
    std::string error;
    // These checks do not stop the test on failure, so the environment is put back in either case.
    EXPECT_TRUE(app::render::find_font(error).empty());
    EXPECT_NE(error.find("/nonexistent/font.ttc"), std::string::npos) << error;
    if (old != nullptr) {
        setenv(app::render::kFontSetting, kept.c_str(), 1);
    } else {
        // An unset variable is removed again and not set to an empty string, which would be a
        // different state.
        unsetenv(app::render::kFontSetting);
    }
}

// ---- The shot command ----

class Shot : public ::testing::Test {
protected:

    int shot(std::vector<std::string> words) {
        words.insert(words.begin(), {"--store", ":memory:", "--log", "/dev/null", "shot"});
        std::ostringstream out, err_stream;
        const int status = app::run_program(words, {}, out, err_stream);
        err = err_stream.str();
        return status;
    }
    sortie_test::ScratchDir scratch_{"sortie-render-test"};
    fs::path dir_ = scratch_.root();
    std::string err;
};

TEST_F(Shot, WritesAPictureOfTheMissionThatLibpngReadsBack) {
    const fs::path file = dir_ / "game.png";
    ASSERT_EQ(shot({"Game", file.string(), "--level", "01"}), 0) << err;

    png_image image{};
    // libpng's simplified interface checks this field, so it must be set before the first call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0) << image.message;
    image.format = PNG_FORMAT_RGBA;
    // The buffer size follows from width, height and format, so it can be worked out only after
    // the header has been read and the format chosen.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
    EXPECT_EQ(image.width, 1280u);
    EXPECT_EQ(image.height, 720u);
    auto at = [&](unsigned x, unsigned y) {
        // Pixels lie row after row, four bytes each: x = 640, y = 2 starts at byte (2 * 1280 +
        // 640) * 4 = 12800.
        const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
        return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    // A first-person view under the screens: sky at the top, not one flat colour, opaque.
    const Rgba top = at(640, 2);
    EXPECT_GT(top.b, top.r);
    int distinct = 0;
    Rgba last = at(0, 0);
    for (unsigned y = 0; y < image.height; y += 16) {
        for (unsigned x = 0; x < image.width; x += 16) {
            const Rgba p = at(x, y);
            EXPECT_EQ(p.a, 255);
            // Counts changes from one sample to the next, not separate colours. Every 16th pixel
            // both ways gives 80 * 45 = 3600 samples, of which more than 500 must differ from the
            // one before.
            if (!(p == last)) ++distinct;
            last = p;
        }
    }
    EXPECT_GT(distinct, 500);
}

TEST_F(Shot, PressesRunTheirHandlersInOrderBeforeThePicture) {
    // The pause screen dims the whole view: pressing pause darkens the picture, and resuming
    // right after brings it back to what it was without a press.
    const auto brightness = [&](const fs::path& file) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // The lambda returns a value, and GoogleTest's fatal assertions work only in functions
        // that return nothing, so these are the non-fatal kind.
        EXPECT_NE(png_image_begin_read_from_file(&image, file.c_str()), 0) << image.message;
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
        double sum = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
        // Dividing by the number of bytes, with alpha included, makes a white picture 191.25 and
        // not 255. Only brightnesses found the same way are compared, so the factor cancels out.
        return sum / static_cast<double>(pixels.size());
    };
    const fs::path plain = dir_ / "plain.png", paused = dir_ / "paused.png", resumed = dir_ / "resumed.png";
    // All three shots use zero seconds, so the scene has no different running time that could
    // change the brightness.
    ASSERT_EQ(shot({"Game", plain.string(), "--seconds", "0"}), 0) << err;
    ASSERT_EQ(shot({"Game", paused.string(), "--seconds", "0", "--press", "GameManager.PauseGame"}), 0) << err;
    ASSERT_EQ(shot({"Game", resumed.string(), "--seconds", "0", "--press", "GameManager.PauseGame", "--press",
                    "GameManager.ResumeGame"}),
              0)
        << err;
    // The dimming must take away at least a fifth of the brightness, while the resumed picture
    // below may differ by 2 percent at most.
    EXPECT_LT(brightness(paused), brightness(plain) * 0.8);
    EXPECT_NEAR(brightness(resumed), brightness(plain), brightness(plain) * 0.02);
}

TEST_F(Shot, PressGoesWithShotOnly) {
    std::ostringstream out, err_stream;
    // Called directly, since the helper would add the shot command with which the option is
    // allowed.
    EXPECT_EQ(app::run_program({"--store", ":memory:", "--press", "Menu.PlayGame", "demo"}, {}, out, err_stream), 2);
    EXPECT_NE(err_stream.str().find("--press goes with shot only"), std::string::npos) << err_stream.str();
}

TEST_F(Shot, WithTheBotTheMissionIsPlayedThroughTheSecondsBeforeThePicture) {
    // Left alone the player stands where the level starts him; the bot walks and turns him.
    const auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path still = dir_ / "still.png", played = dir_ / "played.png", again = dir_ / "again.png";
    const std::vector<std::string> words{"Game", "", "--press", "GameManager.ObjectiveContinue", "--seconds", "3"};
    auto with = [&](const fs::path& file, bool bot) {
        std::vector<std::string> w = words;
        w[1] = file.string();
        if (bot) w.push_back("--bot");
        return shot(w);
    };
    ASSERT_EQ(with(still, false), 0) << err;
    ASSERT_EQ(with(played, true), 0) << err;
    ASSERT_EQ(with(again, true), 0) << err;
    EXPECT_NE(bytes(still), bytes(played));
    EXPECT_EQ(bytes(played), bytes(again)) << "the same seed plays the same fight";

    std::ostringstream out, err_stream;
    EXPECT_EQ(app::run_program({"--store", ":memory:", "--bot", "demo"}, {}, out, err_stream), 2);
    EXPECT_NE(err_stream.str().find("--bot goes with shot only"), std::string::npos) << err_stream.str();
}

TEST_F(Shot, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* message;
    } cases[] = {
        {{"Nowhere", "x.png"}, 1, "the scene \"Nowhere\" is not available"},
        {{"../Game", "x.png"}, 1, "is not a scene name"},
        {{"Game", "/nonexistent/dir/x.png"}, 1, "cannot write /nonexistent/dir/x.png"},
        {{"Game", "x.png", "--level", "1"}, 1, "--level takes a level's two digits"},
        {{"Game", "x.png", "--level", "99"}, 1, "level 99 does not exist"},
        {{"Game", "x.png", "--seconds", "soon"}, 2, "--seconds takes a number"},
        {{"Game"}, 2, "name a scene and the PNG file"},
        {{"Game", "x.png", "--press", "PauseGame"}, 2, "--press takes Object.Handler, not \"PauseGame\""},
        {{"Game", "x.png", "--press", "Nowhere.PauseGame"}, 1, "no active object named \"Nowhere\""},
        {{"Game", "x.png", "--press", "GameManager.NoSuchHandler"}, 1, "has a handler NoSuchHandler"},
        {{"Game", "x.png", "--press", "GameManager.PauseGame", "--press", "Nowhere.X"}, 1, "--press Nowhere.X"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        // The short name stands for a file in the temporary directory. The unwritable path stays
        // as it is, and the size check covers the case with a scene and no file.
        if (words.size() > 1 && words[1] == "x.png") words[1] = (dir_ / "x.png").string();
        SCOPED_TRACE(words[0]);
        EXPECT_EQ(shot(words), c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // No failure may leave a picture behind, not even the last case, where the first press
        // succeeds and only the second is refused.
        EXPECT_FALSE(fs::exists(dir_ / "x.png"));
    }
}

}  // namespace
