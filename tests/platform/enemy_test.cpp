/*
 * Exercises enemies in a small simulated world: damage zones, death and body removal, hooks,
 * chasing and shooting. A test builds its own FpsWorld, sets public fields on what it spawned,
 * steps time with frames() or run() where time matters, and compares the resulting state. Bodies
 * due for removal are watched through an ObjectRef, which turns false once the object is gone,
 * because the raw e.root pointer cannot tell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fixtures/fps_world.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

// How far the enemy's up axis has tipped from the vertical, degrees.
float tipped(const engine::GameObject& o) {
    // Turning about the vertical leaves up.y unchanged, so only tipping counts: upright gives up.y
    // 1 and 0 degrees, lying flat gives 0 and 90. The clamp matters because rounding can push up.y
    // just past 1, where acos returns NaN.
    const Vec3 up = o.rotation().rotate({0, 1, 0});
    return std::acos(std::clamp(up.y, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
}

TEST(EnemyDamage, RecordsTheZoneOfEveryHitAndABlastAsEmpty) {
    FpsWorld w;
    auto e = w.enemy({0, 0, 5});
    e.enemy->apply_damage(10, e.body);
    EXPECT_EQ(e.enemy->bodyPart, "Body");
    e.enemy->apply_damage(10, e.head);
    EXPECT_EQ(e.enemy->bodyPart, "Head");
    // A null collider means no zone was hit, so the earlier "Head" must not linger.
    e.enemy->apply_damage(10, nullptr);
    EXPECT_EQ(e.enemy->bodyPart, "");
    EXPECT_FLOAT_EQ(e.enemy->health, 70);
    EXPECT_FALSE(e.enemy->isDead);
}

TEST(EnemyDeath, WithoutAHookTheFrameworkTipsTheBodyOverAndRemovesIt) {
    FpsWorld w;
    auto e = w.enemy({0, 0, 5});
    e.removal->delay = 2;
    // Taken while the body still exists; after the removal this is the only valid way to ask about
    // it.
    const engine::ObjectRef body(e.root);
    w.frames(1);
    EXPECT_FALSE(e.removal->enabled()) << "body removal waits for a death";

    // More damage than the enemy has health: health stops at 0 instead of going negative.
    e.enemy->apply_damage(150, e.head);
    EXPECT_TRUE(e.enemy->isDead);
    EXPECT_FLOAT_EQ(e.enemy->health, 0);
    EXPECT_EQ(e.enemy->bodyPart, "Head");
    EXPECT_TRUE(e.enemy->death_animation_started());
    EXPECT_TRUE(e.removal->enabled());

    // The fall turns at an even 90 degrees per second, so half a second gives 45. The one degree
    // of slack allows for frame steps.
    w.run(0.5);
    EXPECT_NEAR(tipped(*e.root), 45, 1);
    w.run(0.5);
    EXPECT_NEAR(tipped(*e.root), 90, 0.5f);
    // Brings the time since death to 1.85 s, just short of the delay of 2; the next 0.2 s passes
    // it.
    w.run(0.85);
    ASSERT_TRUE(body);
    EXPECT_NEAR(tipped(*body.get()), 90, 0.5f) << "the fall stops after a second";
    w.run(0.2);
    EXPECT_FALSE(body) << "removed two seconds after its death";
}

TEST(EnemyDeath, AnInstalledHookReplacesTheFrameworksRoutine) {
    FpsWorld w;
    std::vector<std::string> calls;
    // The hook runs after bodyPart and isDead are set, which the recorded "Body dead" proves, and
    // it can change the enemy through its reference.
    fps::Enemy::install(w.world(), {.on_death = [&](fps::Enemy& enemy) {
                            calls.push_back(enemy.bodyPart + (enemy.isDead ? " dead" : " alive"));
                            enemy.points = 100;
                        }});
    auto e = w.enemy({0, 0, 5});
    e.removal->delay = 1;
    const engine::ObjectRef body(e.root);
    w.frames(1);
    e.enemy->apply_damage(60, e.body);
    EXPECT_TRUE(calls.empty());
    // The first 60 left the enemy alive; this one takes the total to 120 and kills it. The head
    // hit that follows must change neither bodyPart nor the number of hook calls.
    e.enemy->apply_damage(60, e.body);
    e.enemy->apply_damage(60, e.head);  // already dead: nothing more happens
    EXPECT_EQ(calls, std::vector<std::string>{"Body dead"});
    EXPECT_EQ(e.enemy->bodyPart, "Body");
    EXPECT_EQ(e.enemy->points, 100);
    EXPECT_FALSE(e.enemy->death_animation_started());
    EXPECT_FALSE(e.removal->enabled());
    // Three times the removal delay, so a countdown started by the death would have ended by now.
    w.run(3);
    ASSERT_TRUE(body) << "without the hook's say-so the body stays";
    EXPECT_NEAR(tipped(*e.root), 0, 1e-3f);

    // The hook's own steps: the framework's animation and removal, when it asks for them.
    e.enemy->start_death_animation();
    // The delay of 1 s counts from this call, not from the death over 3 s earlier: the body is
    // there at 0.9 s and gone at 1.1 s.
    e.enemy->enable_body_removal();
    w.run(0.9);
    EXPECT_TRUE(body);
    w.run(0.2);
    EXPECT_FALSE(body);
}

TEST(EnemyHooks, StartHookRunsInTheEnemysStartStep) {
    FpsWorld w;
    int started = 0;
    fps::Enemy::install(w.world(), {.on_start = [&](fps::Enemy&) { ++started; }});
    w.enemy({0, 0, 5});
    w.enemy({0, 0, 8});
    // Creating an enemy does not run its start step; that waits for the frames. Two frames still
    // give one call per enemy, 2 and not 4.
    EXPECT_EQ(started, 0);
    w.frames(2);
    EXPECT_EQ(started, 2);
}

TEST(BodyRemoval, DisablingCancelsAndEnablingStartsTheFullDelayAgain) {
    FpsWorld w;
    auto e = w.enemy({0, 0, 5});
    e.removal->delay = 1;
    const engine::ObjectRef body(e.root);
    w.frames(1);
    // Enabled directly, with no death: the countdown does not depend on the enemy's health.
    e.removal->set_enabled(true);
    w.run(0.8);
    e.removal->set_enabled(false);
    w.run(1);
    EXPECT_TRUE(body);
    // The 0.8 s already counted must be forgotten. If it were kept, the body would go 0.2 s from
    // here and the check after 0.9 s would fail.
    e.removal->set_enabled(true);
    w.run(0.9);
    EXPECT_TRUE(body);
    w.run(0.2);
    EXPECT_FALSE(body);
}

// A hall: floor for x 2..38 and z 2..38, with a wall block at x 18..22, z 18..22 in its middle.
std::vector<std::string> hall() {
    // A cell is two units wide, so indices 9 and 10 span 18 to 22, and the outer ring of cells is
    // wall.
    std::vector<std::string> rows(20, "#..................#");
    rows.front() = rows.back() = std::string(20, '#');
    rows[9][9] = rows[9][10] = rows[10][9] = rows[10][10] = '#';
    return rows;
}

TEST(EnemyChase, ClosesInToAttackRangeOnlyWhenItSeesTheLivingPlayer) {
    struct Case {
        const char* name;
        Vec3 enemy_at;
        bool player_dead;
        float end_distance;  // from the player, x/z
    };
    // The player stands at (10, 0, 10); attack range 5, sight 25.
    const Case cases[] = {
        {"in sight: closes to attack range", {10, 0, 30}, false, 5},
        {"already within attack range: stays", {10, 0, 13}, false, 3},
        {"beyond sight: stays", {10, 0, 36}, false, 26},
        {"wall block between: stays", {30, 0, 30}, false, std::hypot(20.0f, 20.0f)},
        {"player dead: stays", {10, 0, 30}, true, 20},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        w.floor(hall());
        auto p = w.player({10, 0, 10});
        auto e = w.enemy(c.enemy_at);
        e.enemy->sightRange = 25;
        e.enemy->attackRange = 5;
        e.enemy->moveSpeed = 4;
        // Shots that never hit keep the player alive, so the enemy's movement depends only on the
        // case.
        e.enemy->accuracy = 0;
        if (c.player_dead) p.controller->apply_damage(1000);
        // Closing from 20 to 5 at speed 4 takes 3.75 s. The rest of the 8 s shows that the enemy
        // then holds its distance.
        w.run(8);
        const Vec3 at = e.root->position();
        EXPECT_NEAR(std::hypot(at.x - 10, at.z - 10), c.end_distance, 0.05f) << c.name;
    }
}

TEST(EnemyChase, TurnsToFaceThePlayer) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    auto e = w.enemy({10, 0, 0});
    e.enemy->sightRange = 25;
    // The player is 10 away, inside attack range, so the enemy turns on the spot. Facing from x 10
    // to x 0 is the direction (-1, 0, 0).
    e.enemy->attackRange = 20;
    e.enemy->accuracy = 0;
    w.frames(2);
    const Vec3 facing = e.root->forward();
    EXPECT_NEAR(facing.x, -1, 1e-4f);
    EXPECT_NEAR(facing.z, 0, 1e-4f);
    (void)p;
}

TEST(EnemyFire, ShootsEveryIntervalWithItsAccuracyWhileItSeesThePlayer) {
    struct Case {
        const char* name;
        float accuracy;
        bool wall;
        int hits_in_3_5_s;
    };
    const Case cases[] = {
        {"always hits", 1.0f, false, 3},
        {"never hits", 0.0f, false, 0},
        {"wall between", 1.0f, true, 0},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        std::vector<std::string> rows(6, "#.....#");
        rows.front() = rows.back() = "#######";
        // Fills a whole row between the player at z 3 and the enemy at z 9, leaving no gap to see
        // through.
        if (c.wall) rows[3] = "#######";
        w.floor(rows);
        auto p = w.player({3, 0, 3});
        auto e = w.enemy({3, 0, 9});
        e.enemy->sightRange = 25;
        e.enemy->attackRange = 10;
        e.enemy->fireInterval = 1;
        e.enemy->shotDamage = 5;
        e.enemy->accuracy = c.accuracy;
        w.run(0.95);
        EXPECT_FLOAT_EQ(p.controller->hitPoints, 100) << c.name << ": first shot after one interval";
        // Now 3.5 s in all: shots fall at about 1, 2 and 3 s, so with full accuracy the player
        // drops to 85. Stopping midway between shots keeps frame rounding from changing the count.
        w.run(2.55);
        EXPECT_FLOAT_EQ(p.controller->hitPoints, 100 - 5.0f * static_cast<float>(c.hits_in_3_5_s)) << c.name;
    }
}

TEST(EnemyFire, HitsMatchTheAccuracyOverManyShots) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    auto e = w.enemy({0, 0, 5});
    p.controller->hitPoints = 1e6f;
    p.controller->maxHitPoints = 1e6f;
    // Healing during the run would hide hits, since they are counted from lost hit points at 1
    // damage each.
    p.controller->regenerationDelay = 1e9f;
    e.enemy->sightRange = 25;
    e.enemy->fireInterval = 0.1f;
    e.enemy->shotDamage = 1;
    e.enemy->accuracy = 0.3f;
    w.run(100);  // about a thousand shots
    const float hits = 1e6f - p.controller->hitPoints;
    // About 300 hits are expected from 1000 shots, with a standard deviation near 14.5. The bounds
    // lie some four deviations out, so chance rarely fails the test.
    EXPECT_GT(hits, 240);
    EXPECT_LT(hits, 360);
}

TEST(EnemyFire, DeadEnemiesNeitherMoveNorShoot) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    auto e = w.enemy({0, 0, 20});
    e.enemy->sightRange = 25;
    e.enemy->attackRange = 5;
    e.enemy->accuracy = 1;
    e.removal->delay = 60;  // the body stays for the test
    // Killed before the first frame. Alive, it would see the player 20 away and walk in to 5, so
    // an unchanged z shows that death stops the chase.
    e.enemy->apply_damage(1000, e.body);
    w.run(5);
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 100);
    EXPECT_NEAR(e.root->position().z, 20, 1e-4f);
}

}  // namespace
