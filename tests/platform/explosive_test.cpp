/*
 * Exercises explosives set off in four ways: by contact, by a direct explode() call, by a shot or
 * another blast, and by a fuse. Damage is dealt at once, inside the call that sets off the blast,
 * while the exploded object itself is removed by a later frame. The tests therefore read
 * exploded() straight after a direct blast, but use an ObjectRef taken beforehand once frames have
 * run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fixtures/fps_world.h"

namespace {

using engine::Vec3;
using fps_test::FpsWorld;

// Builds a contact mine whose trigger, radius 1, is smaller than its blast, radius 3, so whatever
// sets it off is also hurt. The world owns the object; the returned reference dies with it after
// the explosion.
fps::Explosive& mine(FpsWorld& w, Vec3 at) {
    engine::GameObject& o = w.world().create("Mine");
    o.set_position(at);
    auto& volume = o.add<engine::SphereCollider>();
    volume.radius = 1;
    volume.is_trigger = true;
    auto& x = o.add<fps::Explosive>();
    x.triggeredByContact = true;
    x.radius = 3;
    x.damage = 80;
    return x;
}

TEST(Mine, GoesOffWhenADynamicColliderEntersItsTrigger) {
    struct Case {
        const char* name;
        bool visitor_dynamic;
        bool by_contact;
        bool explodes;
    };
    const Case cases[] = {
        {"dynamic visitor", true, true, true},
        {"static visitor", false, true, false},
        {"not a contact mine", true, false, false},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        fps::Explosive& m = mine(w, {0, 0, 0});
        m.triggeredByContact = c.by_contact;
        const engine::ObjectRef mine_object(&m.object());
        engine::GameObject& visitor = w.world().create("Visitor");
        // Starts well outside the trigger, so the later move is a real entry and the first frames
        // show that the mine stays quiet untouched.
        visitor.set_position({10, 0, 0});
        auto& col = visitor.add<engine::SphereCollider>();
        col.radius = 0.3f;
        col.dynamic = c.visitor_dynamic;
        w.frames(2);
        EXPECT_FALSE(m.exploded()) << c.name;
        visitor.set_position({0.5f, 0, 0});
        w.frames(1);
        // Asks the ObjectRef and not m, which no longer exists in the case that explodes.
        EXPECT_EQ(!mine_object, c.explodes) << c.name;
    }
}

TEST(Mine, ThePlayerWalkingOntoItIsHurt) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    fps::Explosive& m = mine(w, {0, 0, 4});
    const engine::ObjectRef mine_object(&m.object());
    p.controller->input.forward = 1;
    w.run(1);
    EXPECT_FALSE(mine_object);
    EXPECT_LT(p.controller->hitPoints, 100);
    // Contact happens at the trigger's edge, not at the mine's centre, so the falloff keeps the
    // damage under the full 80.
    EXPECT_GT(p.controller->hitPoints, 100 - 80);
}

// Damage is 100 * (1 - distance / 5): 50 at 2.5, 20 at 4, and nothing from 5 outwards. Player and
// enemy stand equally far away on different axes and must lose the same amount.
TEST(Explosion, DamageFallsOffLinearlyToTheRadius) {
    struct Case {
        float distance;
        float damage;
    };
    for (const Case c : {Case{0, 100}, Case{2.5f, 50}, Case{4, 20}, Case{5, 0}, Case{7, 0}}) {
        FpsWorld w;
        auto p = w.player({c.distance, 0, 0});
        // Enough to survive the full 100 at distance 0, so the loss can be read off exactly.
        p.controller->hitPoints = 1000;
        auto e = w.enemy({0, 0, c.distance}, 1000);
        fps::Explosive& x = w.barrel({0, 0, 0}, 5, 100);
        x.explode();
        EXPECT_NEAR(p.controller->hitPoints, 1000 - c.damage, 1e-3f) << c.distance;
        EXPECT_NEAR(e.enemy->health, 1000 - c.damage, 1e-3f) << c.distance;
        if (c.damage > 0) {
            EXPECT_EQ(e.enemy->bodyPart, "") << c.distance;
        }
        // The object still exists because no frame has run, and the second call must deal no
        // further damage.
        x.explode();
        EXPECT_NEAR(p.controller->hitPoints, 1000 - c.damage, 1e-3f) << "explodes once";
    }
}

TEST(Explosion, ShotBarrelSetsOffTheOthersWithinItsRadius) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    fps::Explosive& first = w.barrel({0, 0, 10}, 5, 100);
    fps::Explosive& second = w.barrel({4, 0, 10}, 5, 100);  // within the first's blast
    fps::Explosive& third = w.barrel({8, 0, 10}, 5, 100);   // only within the second's
    fps::Explosive& apart = w.barrel({30, 0, 10}, 5, 100);
    auto e = w.enemy({2, 0, 12}, 500);
    p.rifle->damage = 40;
    const engine::ObjectRef first_object(&first.object());
    const engine::ObjectRef apart_object(&apart.object());
    w.frames(1);
    // The whole chain runs inside this one call: first reaches second, 4 away, and second reaches
    // third, another 4 on. No frame has passed, so the barrels can still be read.
    ASSERT_TRUE(p.controller->fire());
    EXPECT_TRUE(first.exploded());
    EXPECT_TRUE(second.exploded());
    EXPECT_TRUE(third.exploded());
    EXPECT_FALSE(apart.exploded());
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 100) << "ten units from the nearest blast";
    // The enemy stands within three blasts: 2.83 from the first and the second, 6.3 from the
    // third (outside it).
    const float d = std::hypot(2.0f, 2.0f);
    // With d about 2.83, each of the two blasts takes 43.4, leaving roughly 413.1.
    EXPECT_NEAR(e.enemy->health, 500 - 2 * 100 * (1 - d / 5), 0.01f);
    w.frames(1);
    EXPECT_FALSE(first_object);
    EXPECT_TRUE(apart_object);
}

TEST(Explosion, KillsByBlastRunTheEnemyDeathOnce) {
    FpsWorld w;
    int deaths = 0;
    fps::Enemy::install(w.world(), {.on_death = [&](fps::Enemy&) { ++deaths; }});
    auto e = w.enemy({1, 0, 0}, 10);
    w.barrel({0, 0, 0}, 5, 100);
    // The enemy has 10 health and either blast alone would kill it, at 90 from this barrel and 80
    // from the other. The later blast hits a dead enemy and must not call the hook again.
    w.barrel({0.5f, 0, 0}, 5, 100).explode();  // sets the other off too
    EXPECT_TRUE(e.enemy->isDead);
    EXPECT_EQ(deaths, 1);
}

TEST(GrenadeFuse, GoesOffAfterItsFuseOfScaledTime) {
    struct Case {
        float fuse;
        double before, after;
    };
    for (const Case c : {Case{0.5f, 0.45, 0.55}, Case{2, 1.95, 2.05}}) {
        FpsWorld w;
        engine::GameObject& o = w.world().create("Grenade");
        auto& g = o.add<fps::Explosive>();
        g.fuse = c.fuse;
        g.velocity = {0, 0, 3};
        const engine::ObjectRef grenade(&o);
        w.run(c.before);
        EXPECT_FALSE(g.exploded()) << c.fuse;
        EXPECT_GT(o.position().z, 0) << c.fuse;
        // At scale 0 the fuse stands still. Only 0.05 s of it is left here, and the paused frames
        // must not use that up.
        w.world().time().scale = 0;
        w.frames(100);
        EXPECT_FALSE(g.exploded()) << c.fuse;
        w.world().time().scale = 1;
        // Adds 0.1 s of scaled time, taking the total just past the fuse: 0.55 s against 0.5 in
        // the first case.
        w.run(c.after - c.before);
        EXPECT_FALSE(grenade) << c.fuse << ": gone off and removed";
    }
}

}  // namespace
