/*
 * Checks pick-ups: behaviours on a root object answer PickUpItem, change the player's health,
 * rounds or weapons, and mark the root for destruction. Each test sets up a world with a player,
 * makes its items and runs a frame before sending a message. The mark can be read right after the
 * message, while the object itself goes in the next frame. The expected totals build on the
 * fixture's starting stock, such as 90 spare rifle rounds and 3 grenades.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fixtures/fps_world.h"

namespace {

using fps_test::FpsWorld;
using fps_test::Player;

// An item as the level makes one: a root carrying the item behaviour, with a child that holds
// the collider the player touches (messages go to the child and travel up).
struct Item {
    engine::GameObject* root = nullptr;
    engine::GameObject* touched = nullptr;
};

Item make_item(FpsWorld& w, const std::function<void(engine::GameObject&)>& add) {
    Item item;
    item.root = &w.world().create("Pickup");
    item.root->set_tag("Usable");
    // The behaviour goes on the root and the collider on a child, so a message sent to the child
    // has to climb one level to be answered.
    add(*item.root);
    item.touched = &w.world().create("Mesh", item.root);
    item.touched->add<engine::SphereCollider>().is_trigger = true;
    return item;
}

void pick_up(FpsWorld& w, const Item& item, const Player& p) {
    w.world().send_message_upwards(*item.touched, "PickUpItem", &p.controller->object());
}

struct ItemCase {
    const char* name;
    std::function<void(engine::GameObject&)> add;
    std::function<void(Player&)> before;
    // It runs again after a second message, so it must compare with fixed totals and leave the
    // player unchanged.
    std::function<void(const Player&)> check;  // after exactly one pick-up
};

TEST(Items, EachAnswersPickUpItemOnceAndRemovesItself) {
    // Totals are starting stock plus the item: 40 + 50 health is 90, 90 + 60 rifle rounds is 150,
    // and 3 + 2 grenades is 5. The weapon item's 20 rounds fill a magazine of 8 first and leave 12
    // spare.
    const ItemCase cases[] = {
        {"health item: an ordinary heal", [](engine::GameObject& o) { o.add<fps::HealthItem>().amount = 50; },
         [](Player& p) { p.controller->hitPoints = 40; },
         [](const Player& p) { EXPECT_FLOAT_EQ(p.controller->hitPoints, 90); }},
        {"ammo item: spare rounds for every carried gun with a magazine",
         [](engine::GameObject& o) { o.add<fps::AmmoItem>().rounds = 60; },
         [](Player& p) {
             // The shotgun is not carried yet, so its 4 spare rounds must stay as they are even
             // though it has a magazine.
             p.shotgun->ammo = 4;
             p.grenade->ammo = 3;
         },
         [](const Player& p) {
             EXPECT_EQ(p.rifle->ammo, 150);
             EXPECT_EQ(p.rifle->bulletsLeft, 30);
             EXPECT_EQ(p.shotgun->ammo, 4) << "not carried";
             EXPECT_EQ(p.grenade->ammo, 3);
             EXPECT_EQ(p.melee->ammo, 0);
         }},
        {"grenade item: grenades for the grenade weapon",
         [](engine::GameObject& o) { o.add<fps::GrenadeItem>().count = 2; }, [](Player&) {},
         [](const Player& p) {
             EXPECT_EQ(p.grenade->ammo, 5);
             EXPECT_EQ(p.rifle->ammo, 90);
         }},
        {"weapon item: carried, loaded and in hand",
         [](engine::GameObject& o) {
             auto& item = o.add<fps::WeaponItem>();
             item.weaponIndex = fps_test::kShotgun;
             item.rounds = 20;
         },
         [](Player&) {},
         [](const Player& p) {
             EXPECT_TRUE(p.shotgun->hasWeapon);
             EXPECT_EQ(p.shotgun->bulletsLeft, 8);
             EXPECT_EQ(p.shotgun->ammo, 12);
             EXPECT_EQ(p.set->current(), p.shotgun);
         }},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        auto p = w.player();
        c.before(p);
        const Item item = make_item(w, c.add);
        // Taken while the root is alive; after the frame that destroys it the raw pointer may no
        // longer be used, but this reference can still be tested.
        const engine::ObjectRef root(item.root);
        w.frames(1);
        pick_up(w, item, p);
        c.check(p);
        EXPECT_TRUE(item.root->pending_destroy()) << c.name;
        // The root is marked but still there, so the message reaches it again. Unchanged totals
        // show that a used item ignores it.
        pick_up(w, item, p);  // a second contact in the same frame
        c.check(p);
        w.frames(1);
        EXPECT_FALSE(root) << c.name;
    }
}

TEST(Items, SeveralItemsOnOneRootEachApplyOnceAndTheRootGoesOnce) {
    FpsWorld w;
    auto p = w.player();
    p.controller->hitPoints = 10;
    // Marking the root for one behaviour must not stop the other from applying. Health goes from
    // 10 to 30 and rifle rounds from 90 to 100, once each despite two messages.
    const Item item = make_item(w, [](engine::GameObject& o) {
        o.add<fps::HealthItem>().amount = 20;
        o.add<fps::AmmoItem>().rounds = 10;
    });
    const engine::ObjectRef root(item.root);
    w.frames(1);
    pick_up(w, item, p);
    pick_up(w, item, p);
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 30);
    EXPECT_EQ(p.rifle->ammo, 100);
    w.frames(1);
    EXPECT_FALSE(root);
}

TEST(Items, HealthNeedsThePlayerInTheArgumentOthersFindTheWorldsPlayer) {
    FpsWorld w;
    auto p = w.player();
    p.controller->hitPoints = 10;
    const Item health = make_item(w, [](engine::GameObject& o) { o.add<fps::HealthItem>(); });
    const Item ammo = make_item(w, [](engine::GameObject& o) { o.add<fps::AmmoItem>().rounds = 5; });
    w.frames(1);
    // Setup may have logged something; after this, the one line counted below can come only from
    // the two messages with no argument.
    w.log().clear_recorded();
    w.world().send_message_upwards(*health.touched, "PickUpItem", nullptr);
    w.world().send_message_upwards(*ammo.touched, "PickUpItem", nullptr);
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 10);
    EXPECT_FALSE(health.root->pending_destroy()) << "left for a pick-up that names the player";
    ASSERT_EQ(w.log().lines().size(), 1u);
    EXPECT_NE(w.log().lines()[0].find("HealthItem"), std::string::npos);
    EXPECT_EQ(p.rifle->ammo, 95);
    EXPECT_TRUE(ammo.root->pending_destroy());

    // The argument may be the player root too: the controller is looked for below it.
    w.world().send_message_upwards(*health.touched, "PickUpItem", p.root);
    // The refused message did not use the item up, and 10 + 50 shows that its default amount is
    // 50.
    EXPECT_FLOAT_EQ(p.controller->hitPoints, 60);
}

TEST(Items, OtherMessagesAndDeadPlayersLeaveItemsAlone) {
    FpsWorld w;
    auto p = w.player();
    const Item item = make_item(w, [](engine::GameObject& o) { o.add<fps::GrenadeItem>(); });
    w.frames(1);
    w.world().send_message_upwards(*item.touched, "ActivateObject", &p.controller->object());
    EXPECT_FALSE(item.root->pending_destroy());
    // More damage than the player's health, so the pick-up that follows comes from a dead player.
    p.controller->apply_damage(1000);
    pick_up(w, item, p);
    EXPECT_FALSE(item.root->pending_destroy());
    EXPECT_EQ(p.grenade->ammo, 3);
}

TEST(Items, WeaponItemForAMissingSlotIsRefused) {
    FpsWorld w;
    auto p = w.player();
    const Item item = make_item(w, [](engine::GameObject& o) { o.add<fps::WeaponItem>().weaponIndex = 9; });
    w.frames(1);
    pick_up(w, item, p);
    // A refused item is not used up: it stays in the world, and the rifle stays in hand.
    EXPECT_FALSE(item.root->pending_destroy());
    EXPECT_EQ(p.set->current(), p.rifle);
    ASSERT_FALSE(w.log().lines().empty());
    EXPECT_NE(w.log().lines().back().find("weaponIndex 9"), std::string::npos);
}

}  // namespace
