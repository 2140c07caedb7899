// Soldiers that fight: how they notice the player, take aim, miss, follow and take cover. The
// soldier's plain behaviour (every new field at 0) is pinned in enemy_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fixtures/fps_world.h"
#include "platform/fps/effects.h"

namespace {

using engine::Vec3;
using fps::Enemy;
using fps_test::FpsWorld;

float flat(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// A room 10 cells by 10 (x and z 2..20 open) split at row 5 (z 10..12) by a wall with a gap in
// its last cell (x 18..20).
std::vector<std::string> split_room() {
    std::vector<std::string> rows(11, "#.........#");
    rows.front() = rows.back() = std::string(11, '#');
    rows[5] = "#########.#";
    return rows;
}

// An open hall, x and z 2..38.
std::vector<std::string> open_hall() {
    std::vector<std::string> rows(20, "#..................#");
    rows.front() = rows.back() = std::string(20, '#');
    return rows;
}

// A soldier who notices, then fires on the first chance: certain hits of 1 point, one a second.
void make_deadly(Enemy& e) {
    e.sightRange = 30;
    e.attackRange = 30;
    e.fireInterval = 1;
    e.shotDamage = 1;
    e.accuracy = 1;
}

// The world times at which `w` heard an enemy's shot.
struct ShotClock {
    std::vector<double> at;
    explicit ShotClock(FpsWorld& w) {
        fps::listen_to_effects(w.world(), [this, &w](const fps::Effect& e) {
            if (e.name == "enemy_shot") at.push_back(w.world().time().time);
        });
    }
};

TEST(EnemyNotice, BySightOrByTheNoiseOfAShotWithinHearing) {
    struct Case {
        const char* name;
        Vec3 enemy_at;      // the player stands at (5, 0, 5), below the wall
        float hearing;      // the soldier's hearingRange
        float search;       // its searchTime
        bool player_fires;  // one shot at the start, into the wall
        bool fought;        // the soldier fired at the player within 12 s
    };
    const Case cases[] = {
        {"in sight, deaf: fights", {5, 0, 9}, 0, 0, false, true},
        {"behind the wall, no shot: stays at its post", {5, 0, 15}, 20, 10, false, false},
        {"behind the wall, a shot within hearing: comes round and fights", {5, 0, 15}, 20, 10, true, true},
        {"behind the wall, a shot beyond hearing: stays", {5, 0, 15}, 5, 10, true, false},
        {"behind the wall, deaf to the shot: stays", {5, 0, 15}, 0, 10, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        w.floor(split_room());
        ShotClock shots(w);
        auto p = w.player({5, 0, 5}, 0);  // looking along +z, at the wall
        auto e = w.enemy(c.enemy_at);
        make_deadly(*e.enemy);
        e.enemy->moveSpeed = 4;
        e.enemy->hearingRange = c.hearing;
        e.enemy->searchTime = c.search;
        w.frames(1);
        if (c.player_fires) {
            EXPECT_TRUE(p.controller->fire());
        }
        w.run(12);
        EXPECT_EQ(!shots.at.empty(), c.fought);
        if (!c.fought) {
            EXPECT_NEAR(flat(e.root->position(), c.enemy_at), 0, 1e-3f) << "it never left its post";
            EXPECT_EQ(e.enemy->mind(), Enemy::Mind::idle);
        }
    }
}

TEST(EnemyAim, TheFirstShotWaitsForTheTurnTheAimAndTheInterval) {
    struct Case {
        const char* name;
        float turn_speed;  // degrees a second; 0 turns at once
        float aim_time;
        float facing;       // the soldier's heading at the start: 180 faces the player
        double first_shot;  // seconds after the start
    };
    const Case cases[] = {
        {"turns at once, no aim: one interval", 0, 0, 0, 1.0},
        {"faces him, aims 0.4 s: the interval is longer", 90, 0.4f, 180, 1.0},
        {"faces him, aims longer than the interval", 90, 1.5f, 180, 1.5},
        {"faces away at 90 a second: the turn, then the aim", 90, 0.5f, 0, (180.0 - 6.0) / 90.0 + 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        ShotClock shots(w);
        auto p = w.player({0, 0, 0});
        auto e = w.enemy({0, 0, 8});
        e.root->set_rotation(engine::Quat::axis_angle({0, 1, 0}, c.facing));
        make_deadly(*e.enemy);
        e.enemy->turnSpeed = c.turn_speed;
        e.enemy->aimTime = c.aim_time;
        w.run(4);
        ASSERT_FALSE(shots.at.empty());
        EXPECT_NEAR(shots.at.front(), c.first_shot, 0.05);
        (void)p;
    }
}

// The hits of a thousand rounds at the player, 1 point each: what the soldier's hit chance is
// worth against a player at a distance, standing or running in circles round a point there.
float hit_share(float distance, bool running, float range_miss, float moving_miss) {
    FpsWorld w;
    w.floor(open_hall());
    auto p = w.player({20, 0, 30});
    p.controller->hitPoints = 1e6f;
    p.controller->maxHitPoints = 1e6f;
    p.controller->regenerationDelay = 1e9f;
    if (running) {
        p.controller->input.forward = 1;
        p.controller->input.turn = 1;
    }
    auto e = w.enemy({20, 0, 30 - distance});
    make_deadly(*e.enemy);
    e.enemy->fireInterval = 0.1f;
    e.enemy->rangeMiss = range_miss;
    e.enemy->movingMiss = moving_miss;
    w.run(100);
    return (1e6f - p.controller->hitPoints) / 1000.0f;
}

TEST(EnemyAim, MoreMissesAtRangeAndAgainstAMovingPlayer) {
    struct Case {
        const char* name;
        float distance;
        bool running;
        float expected;  // the share of rounds that hit
    };
    // Sight 30; at 24 m a range miss of 0.5 takes 0.4 of the chance; running takes 0.6.
    const Case cases[] = {
        {"near, standing", 3, false, 0.95f},
        {"far, standing", 24, false, 0.6f},
        {"near, running", 3, true, 0.95f * 0.4f},
        {"far, running", 24, true, 0.6f * 0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(hit_share(c.distance, c.running, 0.5f, 0.6f), c.expected, 0.06f);
    }
    // Without the new fields the chance is the accuracy, whatever the distance and the running.
    EXPECT_NEAR(hit_share(24, true, 0, 0), 1.0f, 1e-6f);
}

TEST(EnemyShot, TheLastRoundEndsOnThePlayerOrPassesHimIntoAWall) {
    for (const float accuracy : {1.0f, 0.0f}) {
        SCOPED_TRACE(accuracy);
        FpsWorld w;
        const fps::FloorPlan& plan = w.floor(open_hall());
        auto p = w.player({20, 0, 20});
        auto e = w.enemy({20, 0, 30});
        make_deadly(*e.enemy);
        e.enemy->accuracy = accuracy;
        EXPECT_LT(e.enemy->last_shot().real_time, 0) << "no shot yet";
        w.run(1.1);
        const fps::EnemyShot& shot = e.enemy->last_shot();
        ASSERT_GE(shot.real_time, 0);
        EXPECT_NEAR(w.world().time().real_time - shot.real_time, 0.1, 0.03);
        EXPECT_NEAR(flat(shot.from, e.root->position()), 0.85f, 0.05f) << "from the muzzle, ahead of him";
        EXPECT_GT(shot.from.y, 1.0f);
        EXPECT_EQ(shot.hit, accuracy > 0);
        if (shot.hit) {
            EXPECT_NEAR(flat(shot.to, p.root->position()), 0, 1e-3f);
        } else {
            // Past him: beside his body where it passes, and on to the hall's wall behind him.
            const Vec3 d = shot.to - shot.from;
            const float t = (p.root->position().z - shot.from.z) / d.z;
            const Vec3 passing = shot.from + d * t;
            EXPECT_GT(flat(passing, p.root->position()), 0.45f);
            EXPECT_LT(flat(passing, p.root->position()), 1.5f);
            EXPECT_NEAR(shot.to.z, 2, 0.05f) << "stopped by the wall at z = 2";
            EXPECT_TRUE(plan.blocked(shot.to.x + d.x * 0.01f, shot.to.z + d.z * 0.01f));
        }
    }
}

TEST(EnemyMoves, GoesAfterThePlayerOutOfSightOnlyWithASearchTime) {
    for (const float search : {0.0f, 10.0f}) {
        SCOPED_TRACE(search);
        FpsWorld w;
        w.floor(split_room());
        ShotClock shots(w);
        auto p = w.player({17, 0, 15});  // beside the gap, in sight of the soldier
        auto e = w.enemy({5, 0, 15});
        make_deadly(*e.enemy);
        e.enemy->attackRange = 6;
        e.enemy->moveSpeed = 4;
        e.enemy->searchTime = search;
        w.run(0.5);
        EXPECT_EQ(e.enemy->mind(), Enemy::Mind::fighting);
        // Through the gap and out of sight, below the wall.
        p.root->set_position({5, 0, 5});
        w.run(14);
        if (search > 0) {
            EXPECT_FALSE(shots.at.empty()) << "it came through the gap and fired";
            EXPECT_LT(e.root->position().z, 10) << "below the wall now";
        } else {
            EXPECT_TRUE(shots.at.empty());
            EXPECT_GT(e.root->position().z, 12);
            EXPECT_EQ(e.enemy->mind(), Enemy::Mind::idle);
        }
    }
}

TEST(EnemyMoves, AHitThatDoesNotKillSendsItOutOfTheLineOfFireForItsCoverTime) {
    for (const float cover : {0.0f, 2.0f}) {
        SCOPED_TRACE(cover);
        FpsWorld w;
        const fps::FloorPlan& plan = w.floor(split_room());
        ShotClock shots(w);
        auto p = w.player({19, 0, 5});  // below the gap, looking up through it
        auto e = w.enemy({19, 0, 15});
        make_deadly(*e.enemy);
        e.enemy->fireInterval = 0.5f;
        e.enemy->moveSpeed = 4;
        e.enemy->searchTime = 10;
        e.enemy->coverTime = cover;
        w.run(0.6);
        ASSERT_EQ(shots.at.size(), 1u);
        e.enemy->apply_damage(10, e.body);
        w.run(1.5);
        if (cover > 0) {
            EXPECT_EQ(e.enemy->mind(), Enemy::Mind::covering);
            EXPECT_FALSE(plan.clear_line(e.root->position(), p.root->position())) << "behind the wall";
            EXPECT_EQ(shots.at.size(), 1u) << "no shot from cover";
            w.run(3);
            EXPECT_GT(shots.at.size(), 1u) << "back in the fight once the cover time is over";
        } else {
            EXPECT_EQ(e.enemy->mind(), Enemy::Mind::fighting);
            EXPECT_EQ(shots.at.size(), 4u);
        }
    }
}

TEST(EnemyMoves, PatrolsWithinItsRadiusOfWhereItStartedOnlyWithAPatrolRadius) {
    for (const float radius : {0.0f, 3.0f}) {
        SCOPED_TRACE(radius);
        FpsWorld w;
        w.floor(open_hall());
        auto p = w.player({4, 0, 4});
        auto e = w.enemy({30, 0, 30});  // beyond its sight of him
        e.enemy->sightRange = 10;
        e.enemy->patrolRadius = radius;
        float farthest = 0;
        for (int second = 0; second < 20; ++second) {
            w.run(1);
            farthest = std::max(farthest, flat(e.root->position(), {30, 0, 30}));
        }
        if (radius > 0) {
            EXPECT_GT(farthest, 0.5f) << "it walked";
            EXPECT_LE(farthest, radius + 0.05f);
        } else {
            EXPECT_EQ(farthest, 0.0f);
        }
        EXPECT_EQ(e.enemy->mind(), Enemy::Mind::idle);
        (void)p;
    }
}

TEST(EnemyMoves, KeepsClearOfLiveMinesWhereverItWalks) {
    struct Case {
        const char* name;
        Vec3 mine_at;
        float patrol;
        float attack_range;
    };
    // The soldier starts at (20, 0, 30); the player stands at (20, 0, 6), in sight.
    const Case cases[] = {
        {"closing in, a mine on the straight way", {20, 0, 22}, 0, 4},
        {"patrolling round a mine beside its post", {21.5f, 0, 31}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        w.floor(open_hall());
        auto p = w.player({20, 0, 6});
        p.controller->hitPoints = 1e6f;
        p.controller->maxHitPoints = 1e6f;
        engine::GameObject& mine = w.world().create("Mine");
        mine.set_position(c.mine_at);
        auto& blast = mine.add<fps::Explosive>();
        blast.triggeredByContact = true;
        blast.health = 0;
        auto& trigger = mine.add<engine::SphereCollider>();
        trigger.radius = 0.8f;
        trigger.is_trigger = true;
        auto e = w.enemy({20, 0, 30});
        e.root->add<engine::SphereCollider>().dynamic = true;
        e.enemy->moveSpeed = 4;
        e.enemy->accuracy = 0;
        e.enemy->patrolRadius = c.patrol;
        if (c.attack_range > 0) {
            e.enemy->sightRange = 30;
            e.enemy->attackRange = c.attack_range;
        }
        float nearest = 1e9f;
        for (int frame = 0; frame < 60 * 30; ++frame) {
            w.frames(1);
            nearest = std::min(nearest, flat(e.root->position(), c.mine_at));
        }
        EXPECT_FALSE(blast.exploded());
        EXPECT_GE(nearest, 1.5f);
        EXPECT_GT(flat(e.root->position(), {20, 0, 30}), 0.5f) << "it did walk";
    }
}

}  // namespace
