/*
 * Checks that a time scale of zero freezes the whole framework, by comparing two snapshots of one
 * busy world. `Busy` sets everything going and `Snapshot` copies out the values that would change.
 * One test steps frames at scale 0 and expects equal values; the other steps the same setup at
 * normal speed and expects different ones, which shows that the first does not pass merely because
 * nothing was going on.
 */
#include <gtest/gtest.h>

#include "platform/fixtures/fps_world.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

// Everything the framework moves, at once: a player pushing every input, an enemy that sees him
// and shoots, a grenade in flight, a reload, regeneration, a falling body and a body removal.
struct Busy {
    // Declared first so that it is destroyed last: the members below point at objects that live in
    // this world.
    FpsWorld w;
    fps_test::Player p;
    fps_test::EnemyParts shooter, fallen;
    engine::GameObject* grenade = nullptr;
    engine::ObjectRef fallen_ref;

    Busy() {
        p = w.player({0, 0, 0});
        shooter = w.enemy({6, 0, 20});
        // The shooter starts about 20.9 from the player, inside his sight range but outside his
        // attack range of 8, so he has to walk and his position changes.
        shooter.enemy->sightRange = 40;
        shooter.enemy->attackRange = 8;
        shooter.enemy->accuracy = 1;
        shooter.enemy->fireInterval = 0.2f;
        fallen = w.enemy({-6, 0, 5});
        fallen.removal->delay = 0.5f;
        fallen_ref = engine::ObjectRef(fallen.root);
        p.controller->regenerationDelay = 0;
        p.controller->hitPoints = 50;
        p.shotgun->hasWeapon = true;  // the rifle reloads while the shotgun is held
        p.shotgun->bulletsLeft = 8;
        w.frames(1);
        p.set->select(fps_test::kShotgun);  // before the reload: putting a gun away cancels it
        p.rifle->bulletsLeft = 0;
        p.rifle->reload();
        p.controller->throw_grenade();
        grenade = w.world().find("TestGrenade(Clone)");
        fallen.enemy->apply_damage(1000, fallen.body);
        // Input is set last, so the frame stepped above passes with the player at rest and the
        // first snapshot shows the starting state.
        auto& in = p.controller->input;
        in.forward = in.strafe = in.turn = in.pitch = 1;
        in.fire = true;
    }
};

struct Snapshot {
    Vec3 player_at, view, shooter_at, grenade_at;
    engine::Quat fallen_turn;
    float pitch, hit_points;
    int shells;
    bool reloading, fallen_there, grenade_live;

    static Snapshot of(Busy& b) {
        Snapshot s{};
        s.player_at = b.p.root->position();
        s.view = b.p.controller->view_direction();
        s.pitch = b.p.controller->pitch();
        s.hit_points = b.p.controller->hitPoints;
        s.shells = b.p.shotgun->bulletsLeft;
        s.reloading = b.p.rifle->reloading();
        s.shooter_at = b.shooter.root->position();
        s.fallen_there = static_cast<bool>(b.fallen_ref);
        // The body may have been removed by now, so its root is read only while the reference
        // still holds; otherwise the turn keeps its initial value.
        if (s.fallen_there) s.fallen_turn = b.fallen.root->rotation();
        s.grenade_live = b.grenade != nullptr && !b.grenade->get<fps::Explosive>()->exploded();
        s.grenade_at = b.grenade->position();
        return s;
    }
};

TEST(TimeScaleZero, NothingMovesFiresReloadsRegeneratesOrTicksDown) {
    Busy b;
    ASSERT_NE(b.grenade, nullptr);
    b.w.world().time().scale = 0;
    const Snapshot before = Snapshot::of(b);
    // 600 frames are ten seconds at 60 a second, well past the reload and the 0.5 s body removal.
    // Comparing with exact equality is right here, since no scaled time passes at all.
    b.w.frames(600);
    const Snapshot still = Snapshot::of(b);
    EXPECT_EQ(still.player_at, before.player_at);
    EXPECT_EQ(still.view, before.view);
    EXPECT_EQ(still.pitch, before.pitch);
    EXPECT_EQ(still.hit_points, before.hit_points);
    EXPECT_EQ(still.shells, before.shells);
    EXPECT_TRUE(still.reloading);
    EXPECT_EQ(still.shooter_at, before.shooter_at);
    EXPECT_TRUE(still.fallen_there);
    EXPECT_EQ(still.fallen_turn, before.fallen_turn);
    EXPECT_TRUE(still.grenade_live);
    EXPECT_EQ(still.grenade_at, before.grenade_at);
    EXPECT_FALSE(b.p.controller->fire()) << "a handler call does not fire either";
}

TEST(TimeScaleZero, TheSameWorldMovesOnceTimeRunsAgain) {
    // The counterpart of the test above: each of those checks would fail at time scale 1.
    Busy b;
    const Snapshot before = Snapshot::of(b);
    // A third of a second is enough for each value to change, yet shorter than the 0.5 s removal
    // delay and the reload, so the body can still be read and the rifle is still busy.
    b.w.frames(20);
    const Snapshot moving = Snapshot::of(b);
    EXPECT_NE(moving.player_at, before.player_at);
    EXPECT_NE(moving.view, before.view);
    EXPECT_NE(moving.pitch, before.pitch);
    EXPECT_NE(moving.hit_points, before.hit_points);
    EXPECT_NE(moving.shells, before.shells);
    EXPECT_NE(moving.shooter_at, before.shooter_at);
    EXPECT_NE(moving.fallen_turn, before.fallen_turn);
    EXPECT_NE(moving.grenade_at, before.grenade_at);
    EXPECT_TRUE(moving.reloading);
    // About 2.3 s have now passed in all, enough for the reload to fill the rifle and for the body
    // to go, although the rifle was not in hand.
    b.w.run(2);
    EXPECT_FALSE(b.p.rifle->reloading());
    EXPECT_EQ(b.p.rifle->bulletsLeft, 30);
    EXPECT_FALSE(b.fallen_ref) << "removed";
}

}  // namespace
