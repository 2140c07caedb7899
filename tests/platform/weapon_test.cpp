/*
 * Tests weapons from the trigger to the result: what a shot hits and how much it hurts, how rounds
 * move between spare and magazine, which gun is in hand, and how a thrown grenade flies and goes
 * off. Most tests set the weapon's fields, step a frame, fire through the player controller and
 * then read the enemy's health and the rounds left. A second shot needs the fire interval to pass
 * first, hence the short runs between shots. The world steps 60 frames a second, which the reload
 * test counts on to check a time to the exact frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fixtures/fps_world.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

TEST(Shot, ZoneHitRecordsTheZoneNameAndAppliesItsMultiplier) {
    struct Case {
        const char* zone;
        float aim_height;  // of the point aimed at, above the enemy's feet
        float health_after;
    };
    // A body hit takes the rifle's plain 25 and a head hit takes 25 times the head multiplier, so
    // the two cases tell apart a wrong zone and a missing multiplier.
    const Case cases[] = {
        {"Head", fps_test::kHeadHeight, 100 - 25 * fps_test::kHeadMultiplier},
        {"Body", fps_test::kBodyHeight, 100 - 25},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        auto p = w.player({0, 0, 0});
        auto e = w.enemy({0, 0, 10});
        p.controller->set_pitch(fps_test::pitch_towards(p.controller->eye(), {0, c.aim_height, 10}));
        w.frames(1);
        engine::GameObject* zone = nullptr;
        // The same aim is asked for without firing first, so a failure here points at the aiming
        // and a failure below at the damage.
        EXPECT_EQ(p.controller->aimed_enemy(60, &zone), e.enemy) << c.zone;
        ASSERT_NE(zone, nullptr) << c.zone;
        EXPECT_EQ(zone->name(), c.zone);
        ASSERT_TRUE(p.controller->fire()) << c.zone;
        EXPECT_EQ(e.enemy->bodyPart, c.zone);
        EXPECT_FLOAT_EQ(e.enemy->health, c.health_after) << c.zone;
        EXPECT_TRUE(p.hit_marker->active_self()) << c.zone;
        // The marker is on at once after a hit and must be off again a quarter of a second later.
        w.run(0.25);
        EXPECT_FALSE(p.hit_marker->active_self()) << c.zone;
    }
}

TEST(Shot, WallOrRangeStopsTheShot) {
    // The player at x 3, z 3 looks up column 1; the enemy stands at z 15. Row 4 (z 8..10) is
    // open or walled in that column.
    auto rows = [](const char* middle) {
        std::vector<std::string> r(10, "#...#");
        r.front() = r.back() = "#####";
        r[4] = middle;
        return r;
    };
    struct Case {
        const char* name;
        const char* middle;
        float range;
        bool hits;
    };
    // The enemy's centre is 15 - 3 = 12 away. His zones reach a little nearer than that, so a
    // range of 12 hits and a range of 11 falls short.
    const Case cases[] = {
        {"open corridor", "#...#", 60, true},
        {"wall between", "##..#", 60, false},
        {"out of range", "#...#", 11, false},
        {"just in range", "#...#", 12, true},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        w.floor(rows(c.middle));
        auto p = w.player({3, 0, 3});
        auto e = w.enemy({3, 0, 15});
        p.rifle->range = c.range;
        w.frames(1);
        ASSERT_TRUE(p.controller->fire()) << c.name;
        EXPECT_EQ(e.enemy->health < 100, c.hits) << c.name;
        EXPECT_EQ(p.rifle->bulletsLeft, 29) << c.name;  // a miss spends its round too
    }
}

TEST(Shot, NearestZoneWinsAndDeadEnemiesDoNotStopShots) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    // Ten health is less than one rifle round of 25, so the first shot kills the near enemy. The
    // far one, in the same line, must stay at 100, since a round stops at the first living target.
    auto near = w.enemy({0, 0, 5}, 10);
    auto far = w.enemy({0, 0, 10});
    w.frames(1);
    ASSERT_TRUE(p.controller->fire());
    EXPECT_TRUE(near.enemy->isDead);
    EXPECT_FLOAT_EQ(far.enemy->health, 100);
    w.run(0.2);
    // The aim has not changed: this round has to pass the dead enemy at z 5 to reach the one at z
    // 10.
    ASSERT_TRUE(p.controller->fire());
    EXPECT_LT(far.enemy->health, 100);
}

TEST(Shot, PelletsEachDealDamage) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    // A thousand health keeps the enemy alive through the whole blast, so that the damage of all
    // the pellets can be added up.
    auto e = w.enemy({0, 0, 8}, 1000);
    p.shotgun->hasWeapon = true;
    p.shotgun->bulletsLeft = 8;
    // The gun has to be marked as carried first, because `select` refuses a slot that is not.
    ASSERT_TRUE(p.set->select(fps_test::kShotgun));
    w.frames(1);
    ASSERT_TRUE(p.controller->fire());
    // Six pellets of 10 each, all striking the head at this distance because a level shot leaves
    // at head height. They cost one shell together, not one each.
    EXPECT_FLOAT_EQ(e.enemy->health, 1000 - 6 * 10 * fps_test::kHeadMultiplier);
    EXPECT_EQ(p.shotgun->bulletsLeft, 7);
}

TEST(Shot, MeleeHitsWithinItsRangeWithoutAmmunition) {
    struct Case {
        float distance;
        bool hits;
    };
    for (const Case c : {Case{1.5f, true}, Case{3.0f, false}}) {
        FpsWorld w;
        auto p = w.player({0, 0, 0});
        auto e = w.enemy({0, 0, c.distance});
        // Until the first switch the set follows this index, so setting it puts the melee weapon
        // in hand without a `select`.
        p.set->firstWeaponIndex = fps_test::kMelee;
        w.frames(1);
        // Firing succeeds in both cases: the result tells that the weapon was used, not that it
        // hit.
        ASSERT_TRUE(p.controller->fire()) << c.distance;
        EXPECT_EQ(e.enemy->health < 100, c.hits) << c.distance;
        EXPECT_EQ(p.melee->ammo, 0);
        w.run(1);
        EXPECT_TRUE(p.controller->fire()) << "melee never runs dry";
    }
}

TEST(Shot, BarrelsCanBeShotButMinesAreNot) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    fps::Explosive& barrel = w.barrel({0, 0, 6}, 1.0f);
    // The first round leaves 30 - 20 = 10 and the second takes the barrel below zero, which sets
    // it off. The player stands 6 away, outside the blast radius of 1.
    barrel.health = 30;
    p.rifle->damage = 20;
    w.frames(1);
    ASSERT_TRUE(p.controller->fire());
    EXPECT_FLOAT_EQ(barrel.health, 10);
    EXPECT_TRUE(p.hit_marker->active_self());
    w.run(0.2);
    ASSERT_TRUE(p.controller->fire());
    EXPECT_TRUE(barrel.exploded());

    // A mine's trigger volume is no target.
    FpsWorld w2;
    auto p2 = w2.player({0, 0, 0});
    engine::GameObject& mine = w2.world().create("Mine");
    mine.set_position({0, 0, 4});
    auto& volume = mine.add<engine::SphereCollider>();
    volume.radius = 2;
    volume.is_trigger = true;
    auto& m = mine.add<fps::Explosive>();
    m.triggeredByContact = true;
    // The shot is traced directly, without firing, so the answer depends on the colliders alone.
    EXPECT_FALSE(fps::trace_shot(w2.world(), p2.controller->eye(), {0, 0, 1}, 60).hit());
}

TEST(Magazine, FiringEmptiesTheMagazineThenReloadRefillsItAfterReloadTime) {
    FpsWorld w;
    auto p = w.player();
    auto& rifle = *p.rifle;
    rifle.magazine = 3;
    rifle.bulletsLeft = 3;
    rifle.ammo = 5;
    rifle.fireInterval = 0.1f;
    rifle.reloadTime = 1.5f;
    w.frames(1);

    EXPECT_TRUE(p.controller->fire());
    EXPECT_EQ(rifle.bulletsLeft, 2);
    EXPECT_FALSE(p.controller->fire()) << "within the fire interval";
    // 0.1 s is six frames, exactly the fire interval, so this also checks that the gun is ready on
    // the frame when the interval ends.
    w.run(0.1);
    EXPECT_TRUE(p.controller->fire());
    w.run(0.1);
    EXPECT_TRUE(p.controller->fire());
    EXPECT_EQ(rifle.bulletsLeft, 0);
    EXPECT_TRUE(rifle.reloading()) << "an empty magazine reloads by itself";
    w.run(0.2);
    EXPECT_FALSE(p.controller->fire()) << "while reloading";
    // The reload takes 1.5 s, which is 90 frames. Twelve went by in the 0.2 s above, so 77 more
    // make 89, one short of the end, and the single frame after that must finish it.
    w.frames(90 - 12 - 1);
    EXPECT_TRUE(rifle.reloading());
    EXPECT_EQ(rifle.bulletsLeft, 0);
    w.frames(1);
    EXPECT_FALSE(rifle.reloading());
    EXPECT_EQ(rifle.bulletsLeft, 3);
    // Three of the five spare rounds went into the magazine.
    EXPECT_EQ(rifle.ammo, 2);
}

TEST(Magazine, ReloadTakesWhatFitsFromTheSpareRounds) {
    struct Case {
        const char* name;
        std::int32_t bullets, ammo, magazine;
        bool starts;
        std::int32_t bullets_after, ammo_after;
    };
    // The rounds moved are the smaller of the free room and the spare rounds. With 2 of 30 loaded,
    // 28 move and 100 - 28 = 72 stay; with 1 of 3 loaded and one spare, that one moves. No room or
    // no spare rounds means no reload.
    const Case cases[] = {
        {"empty magazine, plenty spare", 0, 5, 3, true, 3, 2},
        {"partly full, little spare", 1, 1, 3, true, 2, 0},
        {"full magazine", 3, 5, 3, false, 3, 5},
        {"nothing spare", 0, 0, 3, false, 0, 0},
        {"large magazine", 2, 100, 30, true, 30, 72},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        auto p = w.player();
        auto& rifle = *p.rifle;
        rifle.bulletsLeft = c.bullets;
        rifle.ammo = c.ammo;
        rifle.magazine = c.magazine;
        w.frames(1);
        // The handler call reports true even where no reload starts, so the state of the rifle has
        // to be checked separately.
        EXPECT_EQ(rifle.call_handler("Reload"), true);
        EXPECT_EQ(rifle.reloading(), c.starts) << c.name;
        w.run(2);
        EXPECT_EQ(rifle.bulletsLeft, c.bullets_after) << c.name;
        EXPECT_EQ(rifle.ammo, c.ammo_after) << c.name;
    }
}

TEST(Magazine, ReloadAtTimeScaleZeroNeverFinishes) {
    FpsWorld w;
    auto p = w.player();
    auto& rifle = *p.rifle;
    rifle.bulletsLeft = 0;
    w.frames(1);
    ASSERT_TRUE(rifle.reload());
    // The reload is already under way when time stops, so this tests that it is held and not that
    // it is refused. Once time runs again it finishes and takes 30 of the 90 spare rounds.
    w.world().time().scale = 0;
    w.frames(600);
    EXPECT_TRUE(rifle.reloading());
    EXPECT_EQ(rifle.bulletsLeft, 0);
    EXPECT_EQ(rifle.ammo, 90);
    w.world().time().scale = 1;
    w.run(1.5);
    EXPECT_FALSE(rifle.reloading());
    EXPECT_EQ(rifle.bulletsLeft, 30);
    EXPECT_EQ(rifle.ammo, 60);
}

TEST(Magazine, HeldTriggerFiresAtTheIntervalAndEmptyGunsDoNotFire) {
    FpsWorld w;
    auto p = w.player();
    p.rifle->fireInterval = 0.1f;
    w.frames(1);
    p.controller->input.fire = true;
    // With the trigger held for one second, an interval of 0.1 s allows ten shots.
    w.run(1);
    EXPECT_EQ(p.rifle->bulletsLeft, 30 - 10);

    // The trigger is still held. With nothing spare the gun must neither fire nor start a reload
    // that could not load anything.
    p.rifle->bulletsLeft = 0;
    p.rifle->ammo = 0;
    w.run(1);
    EXPECT_EQ(p.rifle->bulletsLeft, 0);
    EXPECT_FALSE(p.rifle->reloading());
}

TEST(AutoFire, FiresOnlyWhileALivingEnemyIsUnderTheCrosshair) {
    struct Case {
        const char* name;
        bool auto_fire;
        Vec3 enemy_at;
        bool enemy_dead;
        bool fires;
    };
    const Case cases[] = {
        {"enemy ahead", true, {0, 0, 10}, false, true},
        {"enemy off to the side", true, {5, 0, 10}, false, false},
        {"auto-fire off", false, {0, 0, 10}, false, false},
        {"enemy ahead but dead", true, {0, 0, 10}, true, false},
        {"enemy ahead beyond the weapon's range", true, {0, 0, 70}, false, false},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        auto p = w.player({0, 0, 0});
        // The high health keeps the target alive for the whole half second, so firing does not
        // stop because the enemy died.
        auto e = w.enemy(c.enemy_at, 1000);
        // The flag is set directly, without a death being played, so the case rests on the flag
        // alone.
        e.enemy->isDead = c.enemy_dead;
        p.controller->autoFire = c.auto_fire;
        w.run(0.5);
        EXPECT_EQ(p.rifle->bulletsLeft < 30, c.fires) << c.name;
    }
}

TEST(WeaponSet, CurrentWeaponFollowsTheFirstIndexUntilTheFirstSwitch) {
    FpsWorld w;
    auto p = w.player();
    auto& set = *p.set;
    EXPECT_EQ(set.size(), 4u);
    EXPECT_EQ(set.at(fps_test::kRifle), p.rifle);
    // The set has slots 0 to 3; asking past the end gives null.
    EXPECT_EQ(set.at(4), nullptr);
    EXPECT_EQ(set.current(), p.rifle);
    // A slot that is not carried leaves the next carried weapon in hand, wrapping round, so a
    // level that takes the rifle away still holds something.
    set.firstWeaponIndex = fps_test::kShotgun;
    EXPECT_EQ(set.current(), p.melee);
    // Taking guns away one at a time moves the hand on from melee to the grenade, and with no gun
    // left the search ends in null instead of going round for ever.
    p.melee->hasWeapon = false;
    EXPECT_EQ(set.current(), p.grenade);
    p.grenade->hasWeapon = false;
    p.rifle->hasWeapon = false;
    EXPECT_EQ(set.current(), nullptr) << "nothing carried, nothing in hand";
    p.melee->hasWeapon = p.grenade->hasWeapon = p.rifle->hasWeapon = true;
    set.firstWeaponIndex = fps_test::kMelee;
    EXPECT_EQ(set.current(), p.melee);
    // An index outside the set gives nothing in hand; it is not wrapped round to a valid slot.
    set.firstWeaponIndex = 99;
    EXPECT_EQ(set.current(), nullptr);

    set.firstWeaponIndex = fps_test::kRifle;
    // A refused selection leaves the index as it was, both for a gun that is not carried and for a
    // negative slot.
    EXPECT_FALSE(set.select(fps_test::kShotgun));
    EXPECT_FALSE(set.select(-1));
    EXPECT_EQ(set.current_index(), fps_test::kRifle);
    // Switching skips the uncarried shotgun and wraps round.
    std::vector<std::int32_t> seen;
    // Three weapons are carried, so the fourth switch comes back to the one the first switch
    // chose.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(set.call_handler("SwitchWeapon"));
        seen.push_back(set.current_index());
    }
    EXPECT_EQ(seen,
              (std::vector<std::int32_t>{fps_test::kMelee, fps_test::kGrenade, fps_test::kRifle, fps_test::kMelee}));
    set.firstWeaponIndex = fps_test::kRifle;
    EXPECT_EQ(set.current(), p.melee) << "a switch outlives a later first-weapon index";
}

TEST(WeaponSet, SwitchStaysWhenNothingElseIsCarriedAndCancelsAReload) {
    FpsWorld w;
    auto p = w.player();
    p.melee->hasWeapon = false;
    p.grenade->hasWeapon = false;
    w.frames(1);
    p.set->switch_next();
    EXPECT_EQ(p.set->current(), p.rifle);

    p.rifle->bulletsLeft = 0;
    ASSERT_TRUE(p.rifle->reload());
    p.melee->hasWeapon = true;
    p.set->switch_next();
    EXPECT_EQ(p.set->current(), p.melee);
    EXPECT_FALSE(p.rifle->reloading());
    // Longer than the reload would have taken: putting the gun away drops the reload for good, and
    // no rounds arrive while another weapon is held.
    w.run(2);
    EXPECT_EQ(p.rifle->bulletsLeft, 0);
}

TEST(Grenade, ThrowCreatesTheTemplateMovingForwardAndItGoesOffAfterItsFuse) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    auto e = w.enemy({0, 0, 9}, 50);
    w.frames(1);
    ASSERT_TRUE(p.controller->call_handler("ThrowGrenade"));
    EXPECT_EQ(p.grenade->ammo, 2);
    engine::GameObject* thrown = w.world().find("TestGrenade(Clone)");
    ASSERT_NE(thrown, nullptr);
    // The grenade destroys itself, so its end is tested through this reference; `fuse` is a raw
    // pointer and is read only while the reference still holds.
    const engine::ObjectRef grenade(thrown);
    auto* fuse = thrown->get<fps::Explosive>();
    EXPECT_FLOAT_EQ(fuse->velocity.z, p.grenade->throwSpeed);
    EXPECT_FALSE(p.controller->throw_grenade()) << "within the fire interval";

    w.run(1);
    ASSERT_TRUE(grenade);
    EXPECT_GT(grenade->position().z, 5);
    EXPECT_LT(fuse->velocity.z, p.grenade->throwSpeed);
    // The fuse is bracketed: 1.95 s after the throw the grenade is whole, and by 2.05 s it has
    // gone off.
    w.run(0.95);
    ASSERT_TRUE(grenade);
    EXPECT_FALSE(fuse->exploded());
    EXPECT_FALSE(e.enemy->isDead);
    w.run(0.1);
    EXPECT_FALSE(grenade) << "the grenade removes itself when it goes off";
    EXPECT_TRUE(e.enemy->isDead);
    // The blast damages the enemy as a whole and not through a zone, so no body part is recorded.
    EXPECT_EQ(e.enemy->bodyPart, "");
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 100) << "the thrower stood outside the blast";
}

TEST(Grenade, WallStopsAThrownGrenade) {
    FpsWorld w;
    w.floor({"#####", "#...#", "#...#", "#####"});  // floor for z 2..6
    auto p = w.player({3, 0, 3});
    w.frames(1);
    ASSERT_TRUE(p.controller->throw_grenade());
    const engine::ObjectRef grenade(w.world().find("TestGrenade(Clone)"));
    // Short of the fuse's end, so the grenade still exists. In the open it covers more than 5 in
    // one second, which from z 3 would carry it past the wall at z 6.
    w.run(1.5);
    ASSERT_TRUE(grenade);
    EXPECT_LT(grenade->position().z, 6);
    EXPECT_GT(grenade->position().z, 5);
}

TEST(Grenade, NoGrenadesLeftOrNoTemplateThrowsNothing) {
    FpsWorld w;
    auto p = w.player();
    p.grenade->ammo = 0;
    w.frames(1);
    EXPECT_FALSE(p.controller->throw_grenade());
    p.grenade->ammo = 1;
    // Without a template name there is nothing to create. The throw has to fail before a grenade
    // is taken off the count, and the log must name the field at fault.
    p.grenade->thrown.name.clear();
    EXPECT_FALSE(p.controller->throw_grenade());
    EXPECT_EQ(p.grenade->ammo, 1);
    EXPECT_EQ(w.world().find("TestGrenade(Clone)"), nullptr);
    ASSERT_FALSE(w.log().lines().empty());
    EXPECT_NE(w.log().lines().back().find("thrown"), std::string::npos);
}

}  // namespace
