#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fixtures/fps_world.h"
#include "platform/fps/effects.h"

namespace {

using fps_test::FpsWorld;

struct Heard {
    std::string name;
    engine::Vec3 where;
};

TEST(Effects, AnEnemyRaisesItsShotsTheHurtsTheyCauseAndItsDeathWhereItStands) {
    struct Case {
        const char* name;
        float accuracy;
        std::vector<std::string> expected;  // in the 1.5 s after the player is seen, then a kill
    };
    const Case cases[] = {
        {"hits", 1.0f, {"enemy_shot", "player_hurt", "enemy_death"}},
        {"misses", 0.0f, {"enemy_shot", "enemy_death"}},
    };
    for (const auto& c : cases) {
        FpsWorld w;
        std::vector<Heard> heard;
        fps::listen_to_effects(w.world(), [&](const fps::Effect& e) { heard.push_back({std::string(e.name), e.where}); });
        auto p = w.player({0, 0, 0});
        auto e = w.enemy({0, 0, 5});
        e.enemy->sightRange = 25;
        e.enemy->attackRange = 10;
        e.enemy->fireInterval = 1;
        e.enemy->accuracy = c.accuracy;
        w.run(1.5);
        e.enemy->apply_damage(1000, e.body);
        std::vector<std::string> names;
        for (const auto& h : heard) names.push_back(h.name);
        EXPECT_EQ(names, c.expected) << c.name;
        for (const auto& h : heard) EXPECT_NEAR(h.where.z, 5, 1e-4f) << c.name << ": " << h.name;
        (void)p;
    }
}

TEST(Effects, ListenersHearInTheOrderAddedAndOneAddedWhileHearingHearsThatEventToo) {
    FpsWorld w;
    std::vector<std::string> order;
    fps::listen_to_effects(w.world(), [&](const fps::Effect& e) {
        order.push_back("first:" + std::string(e.name));
        if (order.size() == 1)
            fps::listen_to_effects(w.world(), [&](const fps::Effect& later) { order.push_back("late:" + std::string(later.name)); });
    });
    fps::listen_to_effects(w.world(), [&](const fps::Effect& e) { order.push_back("second:" + std::string(e.variant)); });
    fps::raise_effect(w.world(), "reload", {}, "AK47");
    fps::raise_effect(w.world(), "pickup", {}, "Health");
    const std::vector<std::string> expected{"first:reload", "second:AK47", "late:reload",
                                            "first:pickup", "second:Health", "late:pickup"};
    EXPECT_EQ(order, expected);
}

}  // namespace
