// What the framework keeps for a view to show: the zoom of a sight, the moment of a shot, of
// damage and of the death, the look of a mouse, and the blasts that have gone off.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fixtures/fps_world.h"
#include "platform/fps/navigation.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

TEST(PlayerZoom, NarrowsOnlyThroughASightWhileHeldAndAlive) {
    struct Case {
        const char* name;
        float sight;  ///< the rifle's zoomFieldOfView
        bool held;
        bool dead;
        float expected;
    };
    const Case cases[] = {
        {"held with a scope", 15, true, false, 15},
        {"not held", 15, false, false, 0},
        {"a gun without a scope", 0, true, false, 0},
        {"dead", 15, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        auto p = w.player();
        w.frames(1);
        p.rifle->zoomFieldOfView = c.sight;
        if (c.dead) p.controller->apply_damage(1000);
        p.controller->input.zoom = c.held;
        EXPECT_EQ(p.controller->zoom_field_of_view(), c.expected);
    }
}

TEST(PlayerCues, ShotsDamageAndDeathAreTimedInRealTime) {
    FpsWorld w;
    auto p = w.player();
    w.frames(2);
    fps::PlayerController& pc = *p.controller;
    EXPECT_LT(pc.last_shot_real_time(), 0);
    EXPECT_LT(pc.hurt_real_time(), 0);
    EXPECT_LT(pc.death_real_time(), 0);
    // A grenade thrown is no shot: no muzzle flash.
    ASSERT_TRUE(pc.throw_grenade());
    EXPECT_LT(pc.last_shot_real_time(), 0);
    ASSERT_TRUE(pc.fire());
    EXPECT_DOUBLE_EQ(pc.last_shot_real_time(), w.world().time().real_time);
    // A trigger pulled that does not fire (the interval) leaves the time of the last shot.
    const double shot = pc.last_shot_real_time();
    w.frames(1);
    EXPECT_FALSE(pc.fire());
    EXPECT_DOUBLE_EQ(pc.last_shot_real_time(), shot);
    pc.apply_damage(10);
    EXPECT_DOUBLE_EQ(pc.hurt_real_time(), w.world().time().real_time);
    EXPECT_LT(pc.death_real_time(), 0);
    w.frames(3);
    pc.apply_damage(1000);
    EXPECT_DOUBLE_EQ(pc.death_real_time(), w.world().time().real_time);
    const double died = pc.death_real_time();
    w.frames(3);
    pc.apply_damage(5);  // a dead player is hurt no more
    EXPECT_DOUBLE_EQ(pc.death_real_time(), died);
}

TEST(PlayerLook, TurnsAndTiltsAtOnceWithinThePitchLimit) {
    FpsWorld w;
    auto p = w.player({}, 30);
    w.frames(1);
    fps::PlayerController& pc = *p.controller;
    pc.look(15, 10);
    EXPECT_NEAR(fps::heading_of(pc.body()), 45, 1e-3);
    EXPECT_NEAR(pc.pitch(), 10, 1e-5);
    pc.look(-90, 200);
    EXPECT_NEAR(fps::heading_of(pc.body()), -45, 1e-3);
    EXPECT_EQ(pc.pitch(), fps::PlayerController::kMaxPitch);
    // Numbers that are not numbers change nothing.
    pc.look(std::nanf(""), 3);
    pc.look(3, std::numeric_limits<float>::infinity());
    EXPECT_NEAR(fps::heading_of(pc.body()), -45, 1e-3);
    EXPECT_EQ(pc.pitch(), fps::PlayerController::kMaxPitch);
}

TEST(Blasts, TheLogKeepsRecentExplosionsOnly) {
    FpsWorld w;
    fps::Explosive& barrel = w.barrel({4, 0, 2}, 3.0f);
    w.frames(1);
    barrel.explode();
    const auto& blasts = fps::BlastLog::of(w.world()).blasts();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0].centre.x, 4);
    EXPECT_EQ(blasts[0].radius, 3.0f);
    EXPECT_DOUBLE_EQ(blasts[0].real_time, w.world().time().real_time);
    // Burnt-out blasts go when the next one is added; the list never grows past its cap.
    fps::BlastLog log;
    log.add({{}, 1, 0.0});
    log.add({{}, 1, 0.5});
    log.add({{}, 1, 0.5 + fps::BlastLog::kBlastMemory + 0.1});
    ASSERT_EQ(log.blasts().size(), 1u);
    for (std::size_t i = 0; i < fps::BlastLog::kMaxBlasts + 5; ++i) log.add({{}, 1, 10.0});
    EXPECT_EQ(log.blasts().size(), fps::BlastLog::kMaxBlasts);
}

}  // namespace
