/*
 * Drives a player controller in a small test world by setting its fields and input, stepping the
 * world, then reading back position, view, health and hook calls. Input keeps its value between
 * frames, so a test sets it once and `run` lets it act for a number of seconds, while `frames`
 * steps an exact number of frames. Table tests build a fresh world for each case, so no health or
 * position carries over. Damage, healing and death take effect inside the call itself, which is
 * why those results are read without stepping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/fixtures/fps_world.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

// A corridor two cells wide: floor for x 2..6 and z 2..20.
const std::vector<std::string> kCorridor = {"####", "#..#", "#..#", "#..#", "#..#", "#..#",
                                            "#..#", "#..#", "#..#", "#..#", "####"};

TEST(PlayerMovement, ForwardAndStrafeStopAtWalls) {
    struct Case {
        const char* name;
        float forward, strafe;
        Vec3 expected;
    };
    // The player stops 0.4 short of a wall's face: the floor ends at z 20 and x 6, which gives
    // 19.6 and 5.6, and begins at 2, which gives 2.4.
    const Case cases[] = {
        {"forward to the far wall", 1, 0, {3, 0, 19.6f}},
        {"backward to the near wall", -1, 0, {3, 0, 2.4f}},
        {"strafe right to the side wall", 0, 1, {5.6f, 0, 3}},
        {"strafe left to the side wall", 0, -1, {2.4f, 0, 3}},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        w.floor(kCorridor);
        auto p = w.player({3, 0, 3});
        p.controller->input.forward = c.forward;
        p.controller->input.strafe = c.strafe;
        // Five seconds is more than the longest way takes, 16.6 from z 3 to z 19.6, so the check
        // sees the stop at the wall and not a point on the way.
        w.run(5);
        const Vec3 at = p.root->position();
        EXPECT_NEAR(at.x, c.expected.x, 0.01f) << c.name;
        EXPECT_NEAR(at.z, c.expected.z, 0.01f) << c.name;
        EXPECT_FLOAT_EQ(at.y, 0) << c.name;
    }
}

TEST(PlayerMovement, SpeedIsPerSecondOfScaledTime) {
    FpsWorld w;
    w.floor(kCorridor);
    auto p = w.player({3, 0, 3});
    p.controller->moveSpeed = 4;
    p.controller->input.forward = 1;
    w.run(1);
    EXPECT_NEAR(p.root->position().z, 7, 1e-3f);
    w.world().time().scale = 0.5f;
    // `run` counts unscaled seconds: one of them at scale 0.5 is half a second of movement, so 7 +
    // 4 * 0.5 = 9.
    w.run(1);
    EXPECT_NEAR(p.root->position().z, 9, 1e-3f);
}

TEST(PlayerMovement, TurningChangesWhereForwardGoes) {
    FpsWorld w;  // no floor plan: nothing blocks
    auto p = w.player({0, 0, 0});
    p.controller->turnSpeed = 90;
    p.controller->input.turn = 1;
    // 90 degrees a second for one second swings the view from +z to +x. The turn input is then
    // cleared, or the walk below would follow a curve.
    w.run(1);
    p.controller->input.turn = 0;
    const Vec3 view = p.controller->view_direction();
    EXPECT_NEAR(view.x, 1, 1e-3f);
    EXPECT_NEAR(view.z, 0, 1e-3f);
    p.controller->input.forward = 1;
    w.run(1);
    EXPECT_NEAR(p.root->position().x, p.controller->moveSpeed, 1e-2f);
    EXPECT_NEAR(p.root->position().z, 0, 1e-2f);
}

TEST(PlayerMovement, PitchIsHeldWithinItsLimit) {
    FpsWorld w;
    auto p = w.player();
    p.controller->input.pitch = 1;
    w.run(5);
    EXPECT_FLOAT_EQ(p.controller->pitch(), fps::PlayerController::kMaxPitch);
    EXPECT_GT(p.controller->view_direction().y, 0.9f);
    // A pitch set directly is clamped like one built up by input, so the limit holds for both ways
    // in and on both sides of level.
    p.controller->set_pitch(-500);
    EXPECT_FLOAT_EQ(p.controller->pitch(), -fps::PlayerController::kMaxPitch);
}

TEST(PlayerHealth, DamageFloorsAtZeroAndFlashesThePainOverlay) {
    FpsWorld w;
    auto p = w.player();
    w.frames(1);
    EXPECT_FALSE(p.pain_flash->active_self());
    p.controller->apply_damage(30);
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 70);
    EXPECT_TRUE(p.pain_flash->active_self());
    // The two checks bracket how long the overlay stays: still shown 0.25 s after the hit, gone by
    // 0.35 s.
    w.run(0.25);
    EXPECT_TRUE(p.pain_flash->active_self());
    w.run(0.1);
    EXPECT_FALSE(p.pain_flash->active_self());
    p.controller->apply_damage(500);
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 0);
}

TEST(PlayerHealth, RegenerationSwitchesOnAfterAQuietSpell) {
    FpsWorld w;
    auto p = w.player();
    auto& pc = *p.controller;
    pc.regenerationDelay = 4;
    pc.regenerationRate = 5;
    w.frames(1);
    pc.apply_damage(50);
    EXPECT_FALSE(pc.healthRegeneration);
    // The quiet time is 4 s, so the flag is still off at 3.9 s and on at 4.1 s. Health must not
    // creep up before the flag does.
    w.run(3.9);
    EXPECT_FALSE(pc.healthRegeneration);
    EXPECT_FLOAT_EQ(pc.hitPoints, 50);
    w.run(0.2);
    EXPECT_TRUE(pc.healthRegeneration);
    EXPECT_GT(pc.hitPoints, 50);
    w.run(2);
    // Healing began at about 4 s and the clock now stands at 6.1 s: 2.1 s at 5 a second gives
    // 60.5. The tolerance covers the frame in which it switched on.
    EXPECT_NEAR(pc.hitPoints, 50 + 5 * 2.1f, 0.2f);

    // A hit clears it and restarts the quiet time.
    pc.apply_damage(10);
    EXPECT_FALSE(pc.healthRegeneration);
    w.run(3.9);
    EXPECT_FALSE(pc.healthRegeneration);
    w.run(0.2);
    EXPECT_TRUE(pc.healthRegeneration);
}

TEST(PlayerHealth, RegenerationClearedFromOutsideStaysOffUntilTheNextQuietSpell) {
    FpsWorld w;
    auto p = w.player();
    auto& pc = *p.controller;
    pc.regenerationDelay = 1;
    w.frames(1);
    pc.apply_damage(50);
    w.run(1.5);
    ASSERT_TRUE(pc.healthRegeneration);
    pc.healthRegeneration = false;
    const float held = pc.hitPoints;
    // Three times the delay passes without a hit. The flag must stay off, so the quiet time may
    // switch it on once per hit and not whenever enough time has gone by.
    w.run(3);
    EXPECT_FALSE(pc.healthRegeneration);
    EXPECT_FLOAT_EQ(pc.hitPoints, held);
}

TEST(PlayerHealth, RegenerationNeverRaisesAboveOneHundred) {
    struct Case {
        float start, after;
    };
    // Two seconds at 50 a second could add 100, far past the limit in each case. 98 is cut off at
    // 100, while 150 stays as it is: the limit stops the rise but does not pull higher health
    // down.
    for (const Case c : {Case{98, 100}, Case{100, 100}, Case{150, 150}}) {
        FpsWorld w;
        auto p = w.player();
        auto& pc = *p.controller;
        pc.hitPoints = c.start;
        pc.healthRegeneration = true;
        pc.regenerationRate = 50;
        w.run(2);
        EXPECT_FLOAT_EQ(pc.hitPoints, c.after) << "from " << c.start;
    }
}

TEST(PlayerHealth, HealOrdinaryAddsAllAndTheOtherKindHalfUpToTheMaximum) {
    struct Case {
        const char* name;
        float start, amount;
        bool ordinary;
        float after;
    };
    // The other kind adds half: 50 + 1000 / 2 = 550. The maximum of 2000 caps the sum, yet health
    // that starts above it, 2500, is neither raised nor cut back.
    const Case cases[] = {
        {"ordinary", 50, 1000, true, 1050},
        {"hunger and thirst", 50, 1000, false, 550},
        {"ordinary stops at the maximum", 1900, 1000, true, 2000},
        {"half also stops at the maximum", 1900, 1000, false, 2000},
        {"above the maximum already", 2500, 10, true, 2500},
        {"nothing to add", 50, 0, true, 50},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        auto p = w.player();
        p.controller->maxHitPoints = 2000;
        p.controller->hitPoints = c.start;
        p.controller->heal(c.amount, c.ordinary);
        EXPECT_FLOAT_EQ(p.controller->hitPoints, c.after) << c.name;
    }
}

TEST(PlayerHooks, StartHookRunsInTheStartStepOnce) {
    FpsWorld w;
    std::vector<fps::PlayerController*> started;
    // Installed before the player exists, so the hook is in place when the player's first frame
    // comes. Creating the player does not call it, and three frames call it once.
    fps::PlayerController::install(w.world(), {.on_start = [&](fps::PlayerController& pc) { started.push_back(&pc); }});
    auto p = w.player();
    EXPECT_TRUE(started.empty());
    w.frames(3);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], p.controller);
}

TEST(PlayerHooks, DeathRunsTheHookFirstThenTheFrameworksHandlingOnce) {
    FpsWorld w;
    struct Seen {
        bool dead_flag;
        float hit_points;
        bool crosshair_shown;
    };
    std::vector<Seen> calls;
    // The hook records what it sees before it hurts the player again, so each entry shows the
    // state at the moment of the call and a second death would show up as a second entry.
    fps::PlayerController::install(w.world(), {.on_death = [&](fps::PlayerController& pc) {
                                       calls.push_back({pc.dead(), pc.hitPoints, pc.crosshair->active_self()});
                                       pc.apply_damage(10);  // a hook that hurts again must not start a second death
                                   }});
    auto p = w.player({0, 0, 0});
    w.frames(1);
    p.controller->apply_damage(60);
    EXPECT_TRUE(calls.empty());
    // 100 - 60 leaves 40, so the first hit is survived; this one takes health to zero and the hook
    // has run by the time the call returns.
    p.controller->apply_damage(60);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].dead_flag);  // the framework's handling had not run yet
    EXPECT_FLOAT_EQ(calls[0].hit_points, 0);
    EXPECT_TRUE(calls[0].crosshair_shown);
    EXPECT_TRUE(p.controller->dead());
    EXPECT_FALSE(p.crosshair->active_self());

    p.controller->apply_damage(60);
    // Healing must not lift a dead player's health off zero, and further damage must not call the
    // hook again.
    p.controller->heal(500, true);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 0);

    // Input is ignored from now on.
    const int bullets = p.rifle->bulletsLeft;
    p.controller->input.forward = 1;
    p.controller->input.fire = true;
    w.run(1);
    EXPECT_FLOAT_EQ(p.root->position().z, 0);
    EXPECT_EQ(p.rifle->bulletsLeft, bullets);
    EXPECT_FALSE(p.controller->fire());
}

TEST(PlayerHooks, DeathWithoutAHookStillKillsThePlayer) {
    FpsWorld w;
    auto p = w.player();
    // No frame has run yet: death is handled within the damage call and needs neither a hook nor a
    // start step.
    p.controller->apply_damage(1000);
    EXPECT_TRUE(p.controller->dead());
    EXPECT_FALSE(p.controller->healthRegeneration);
}

}  // namespace
