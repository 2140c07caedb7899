// What the display and the scenes take from the fight: the hurts' directions, bindings run on an
// event, and the ammunition read-out stepping aside for a knife.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui.h"
#include "platform/fixtures/fps_world.h"
#include "platform/fps/ammo_readout.h"
#include "platform/fps/cues.h"
#include "platform/fps/effects.h"

namespace {

using fps_test::FpsWorld;

TEST(Cues, AnEnemysHitIsRememberedWhereItCameFromForASecond) {
    FpsWorld w;
    auto p = w.player({0, 0, 0});
    auto e = w.enemy({3, 0, 4});
    e.enemy->sightRange = 25;
    e.enemy->attackRange = 10;
    e.enemy->fireInterval = 1;
    e.enemy->accuracy = 1;
    EXPECT_TRUE(fps::recent_hurts(w.world()).empty());
    for (int i = 0; i < 300 && fps::recent_hurts(w.world()).empty(); ++i) w.frames(1);
    e.enemy->accuracy = 0;  // the shots after the first miss
    const auto hurts = fps::recent_hurts(w.world());
    ASSERT_EQ(hurts.size(), 1u) << "the first shot hit";
    EXPECT_NEAR(hurts[0].from.x, 3, 1e-3f);
    EXPECT_NEAR(hurts[0].from.z, 4, 1e-3f);
    EXPECT_LT(p.controller->hitPoints, 100);
    w.run(0.9);
    EXPECT_EQ(fps::recent_hurts(w.world()).size(), 1u) << "kept for a second";
    w.run(0.15);
    EXPECT_TRUE(fps::recent_hurts(w.world()).empty()) << "and forgotten after it";
}

TEST(Cues, ABlastThatHurtsThePlayerIsRememberedAtItsCentre) {
    struct Case {
        const char* name;
        float x;  ///< the barrel's distance, its blast reaching 5
        bool hurts;
    };
    for (const Case& c : {Case{"near", 2, true}, Case{"beyond its reach", 8, false}}) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        auto p = w.player({0, 0, 0});
        w.barrel({c.x, 0, 0}).explode();
        const auto hurts = fps::recent_hurts(w.world());
        ASSERT_EQ(hurts.size(), c.hurts ? 1u : 0u);
        EXPECT_EQ(p.controller->hitPoints < 100, c.hurts);
        if (c.hurts) {
            EXPECT_NEAR(hurts[0].from.x, c.x, 1e-4f);
        }
    }
}

TEST(Cues, ABurstOfHurtsKeepsOnlyTheLatest) {
    FpsWorld w;
    for (int i = 0; i < 40; ++i) fps::raise_effect(w.world(), "player_hurt", {static_cast<float>(i), 0, 0});
    const auto hurts = fps::recent_hurts(w.world());
    ASSERT_EQ(hurts.size(), fps::kHurtMemory);
    EXPECT_FLOAT_EQ(hurts.back().from.x, 39);
    EXPECT_FLOAT_EQ(hurts.front().from.x, static_cast<float>(40 - fps::kHurtMemory));
}

// Counts the times its handler runs.
class EffectCounter final : public engine::Component {
public:
    static constexpr std::string_view kType = "EffectCounter";
    int runs = 0;
    void visit_handlers(engine::Handlers& h) override {
        h.on("Count", [this] { ++runs; });
    }
};

TEST(Cues, OnEffectRunsItsBindingsForItsEventOnlyWhileShown) {
    FpsWorld w;
    engine::GameObject& target = w.world().create("Target");
    EffectCounter& counter = target.add<EffectCounter>();
    engine::GameObject& holder = w.world().create("Holder");
    auto& on = holder.add<fps::OnEffect>();
    on.effect = "enemy_death";
    on.run.push_back(engine::Binding{engine::ObjectRef(&target), "Count", "Target.Count"});
    fps::raise_effect(w.world(), "enemy_death", {});
    fps::raise_effect(w.world(), "enemy_shot", {});
    EXPECT_EQ(counter.runs, 1);
    holder.set_active(false);
    fps::raise_effect(w.world(), "enemy_death", {});
    EXPECT_EQ(counter.runs, 1) << "hidden, it does not hear";
    holder.set_active(true);
    on.set_enabled(false);
    fps::raise_effect(w.world(), "enemy_death", {});
    EXPECT_EQ(counter.runs, 1) << "disabled, neither";
    // A holder destroyed leaves no listener behind that could reach it.
    on.set_enabled(true);
    w.world().destroy(holder);
    w.frames(1);
    fps::raise_effect(w.world(), "enemy_death", {});
    EXPECT_EQ(counter.runs, 1);
}

TEST(Cues, TheAmmunitionReadOutShowsOnlyForAWeaponThatCountsRounds) {
    FpsWorld w;
    auto p = w.player();
    engine::GameObject& hud = w.world().create("Hud");
    std::vector<engine::GameObject*> shown;
    for (const char* name : {"Spare", "Magazine", "SpareLabel", "MagazineLabel"})
        shown.push_back(&w.world().create(name, &hud));
    auto& readout = hud.add<fps::AmmoReadout>();
    readout.weapons.set(p.set);
    readout.spare = engine::ObjectRef(shown[0]);
    readout.magazine = engine::ObjectRef(shown[1]);
    readout.spareLabel = engine::ObjectRef(shown[2]);
    readout.magazineLabel = engine::ObjectRef(shown[3]);
    struct Case {
        const char* name;
        std::int32_t slot;  ///< taken in hand
        bool carried;       ///< the weapon in hand is still carried
        bool shows;
    };
    const Case cases[] = {
        {"the rifle", fps_test::kRifle, true, true},
        {"the knife", fps_test::kMelee, true, false},
        {"the rifle again", fps_test::kRifle, true, true},
        {"the rifle taken away: nothing in hand", fps_test::kRifle, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p.set->select(c.slot));
        p.set->at(static_cast<std::size_t>(c.slot))->hasWeapon = c.carried;
        w.frames(1);
        for (engine::GameObject* o : shown) EXPECT_EQ(o->active_self(), c.shows) << o->name();
    }
}

}  // namespace
