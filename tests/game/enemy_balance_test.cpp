// The fight's balance, held per level: every soldier a level's mission spawns, from the game's
// own scene and templates, takes between kFastestKill and kSlowestKill seconds to bring the
// player down from full health at 10 m while he stands still in the open, and a good deal longer
// while he runs. Slower than that and the soldiers are no threat; faster, and the missions that
// the demo's bot wins today would stop being winnable.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fixtures/fps_world.h"
#include "platform/fps/fps.h"
#include "support/session_rig.h"

namespace {

constexpr float kDistance = 10.0f;
constexpr double kFastestKill = 25.0;  // seconds, the mean over a few fights
constexpr double kSlowestKill = 75.0;
constexpr double kRunningSlower = 1.5;  // at least this many times as long against a running player
constexpr int kFights = 4;
constexpr double kGiveUp = 400.0;  // seconds of one fight at the most

// The mission's player numbers that a fight's length depends on.
struct PlayerNumbers {
    float maxHitPoints = 0, regenerationRate = 0, regenerationDelay = 0, moveSpeed = 0, turnSpeed = 0;
};

struct Squad {
    std::vector<std::string> templates;  // one per soldier, as spawned
    PlayerNumbers player;
};

// The soldiers of level `level` as its mission spawns them from the game's own scene.
Squad squad_of(int level) {
    sortie_test::SessionRig rig(game::modules(), {});
    EXPECT_EQ(rig.world.load_scene_now("Startup"), "");
    rig.driver.frame();
    rig.store.set_string(game::StaticKey::LevelToPlay, (level < 10 ? "0" : "") + std::to_string(level));
    EXPECT_EQ(rig.world.load_scene_now(game::SceneName::Game), "");
    rig.driver.frame();
    Squad squad;
    const game::GameManager* mission = game::find_mission(rig.world);
    if (mission == nullptr) {
        ADD_FAILURE() << "no mission";
        return squad;
    }
    for (const engine::ObjectRef& r : mission->levelResources) {
        const engine::GameObject* o = r.get();
        if (o == nullptr || o->get<fps::Enemy>() == nullptr) continue;
        std::string name = o->name();
        if (const auto clone = name.find("(Clone)"); clone != std::string::npos) name.erase(clone);
        squad.templates.push_back(name);
    }
    if (const auto* p = rig.world.find_component<fps::PlayerController>()) {
        squad.player.maxHitPoints = p->maxHitPoints;
        squad.player.regenerationRate = p->regenerationRate;
        squad.player.regenerationDelay = p->regenerationDelay;
        squad.player.moveSpeed = p->moveSpeed;
        squad.player.turnSpeed = p->turnSpeed;
    }
    return squad;
}

// The mean seconds a soldier of `templ` takes to bring down a player at full health 10 m away in
// an open hall, over a few fights of different draws.
double time_to_kill(const std::string& templ, const PlayerNumbers& numbers, bool running) {
    double total = 0;
    for (int fight = 0; fight < kFights; ++fight) {
        fps_test::FpsWorld w(engine::WorldOptions{}.assets.string());
        w.world().random().seed(static_cast<std::uint64_t>(100 + fight));
        std::vector<std::string> rows(20, "#..................#");
        rows.front() = rows.back() = std::string(20, '#');
        w.floor(rows);
        auto p = w.player({20, 0, 20});
        fps::PlayerController& c = *p.controller;
        c.hitPoints = 100;
        c.maxHitPoints = numbers.maxHitPoints;
        c.regenerationRate = numbers.regenerationRate;
        c.regenerationDelay = numbers.regenerationDelay;
        c.moveSpeed = numbers.moveSpeed;
        c.turnSpeed = numbers.turnSpeed;
        // Running: round and round a small circle, at full speed.
        if (running) c.input = {.forward = 1, .turn = 1};
        engine::GameObject* soldier =
            w.world().instantiate({templ}, {20, 0, 20 + kDistance}, engine::Quat::axis_angle({0, 1, 0}, 180));
        if (soldier == nullptr) {
            ADD_FAILURE() << "no template " << templ;
            return 0;
        }
        double seconds = 0;
        while (!c.dying() && seconds < kGiveUp) {
            w.frames(1);
            seconds += engine::kFrameStep;
        }
        total += seconds;
    }
    return total / kFights;
}

TEST(EnemyBalance, EachLevelsSoldiersKillAStillPlayerAt10MetresWithinTheirRangeAndARunningOneSlower) {
    std::map<std::string, std::pair<double, double>> measured;  // template: still, running
    for (int level = 1; level <= 11; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Squad squad = squad_of(level);
        EXPECT_FALSE(squad.templates.empty());
        for (const std::string& templ : squad.templates) {
            auto it = measured.find(templ);
            if (it == measured.end()) {
                it = measured
                         .emplace(templ, std::pair{time_to_kill(templ, squad.player, false),
                                                   time_to_kill(templ, squad.player, true)})
                         .first;
            }
            const auto [still, running] = it->second;
            SCOPED_TRACE(templ + ": " + std::to_string(still) + " s standing, " + std::to_string(running) +
                         " s running");
            EXPECT_GE(still, kFastestKill);
            EXPECT_LE(still, kSlowestKill);
            EXPECT_GE(running, still * kRunningSlower);
        }
    }
    EXPECT_EQ(measured.size(), 2u) << "both soldiers of the scene are measured somewhere";
}

}  // namespace
