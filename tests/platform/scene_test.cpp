#include <gtest/gtest.h>

#include "platform/fixtures/fps_world.h"

namespace {

using fps_test::FpsWorld;

// The arena names every field of every framework type, so a field declared under another name
// fails the load.
TEST(SceneFile, ArenaLoadsAndPlaysAHeadShotToTheBodysRemoval) {
    FpsWorld w;
    ASSERT_EQ(w.world().load_scene_now("FpsArena"), "");
    engine::World& world = w.world();
    auto* pc = world.find_component<fps::PlayerController>();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(&pc->body(), world.find("Player"));
    ASSERT_NE(pc->weapon_set(), nullptr);
    EXPECT_EQ(pc->weapon_set()->current(), world.find("M4")->get<fps::Weapon>());
    EXPECT_EQ(pc->hitMarker.get(), world.find("HUD")->child("HitMarker"));
    auto* soldier = world.find("Soldier")->get<fps::Enemy>();
    auto* removal = soldier->object().get<fps::BodyRemoval>();
    ASSERT_NE(removal, nullptr);
    EXPECT_FALSE(removal->enabled()) << "body removal waits for a death, whatever the file says";
    const engine::ObjectRef soldier_object(&soldier->object());

    w.frames(1);
    ASSERT_TRUE(pc->fire());
    EXPECT_TRUE(soldier->isDead);
    EXPECT_EQ(soldier->bodyPart, "Head");
    w.run(0.9);
    EXPECT_TRUE(soldier_object);
    w.run(0.2);
    EXPECT_FALSE(soldier_object);

    // An item reached through the scene's own objects.
    pc->hitPoints = 50;
    world.send_message_upwards(*world.find("Medkit"), "PickUpItem", &pc->object());
    EXPECT_FLOAT_EQ(pc->hitPoints, 75);
    world.send_message_upwards(*world.find("GunOnTheFloor"), "PickUpItem", &pc->object());
    EXPECT_EQ(pc->weapon_set()->current_index(), 0);
}

}  // namespace
