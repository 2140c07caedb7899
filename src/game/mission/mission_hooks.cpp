#include "game/mission/mission_hooks.h"

#include "engine/world.h"
#include "game/app/label_text.h"
#include "game/data/saturating.h"
#include "game/mission/GameManager.h"
#include "game/mission/HitAnalyser.h"
#include "platform/fps/fps.h"

namespace game {

namespace {

constexpr std::int32_t kHeadShotPoints = 100;
constexpr int kBodyShotPointsMin = 20;
constexpr int kBodyShotPointsMax = 69;

// The framework holds the controller as a plain component pointer, set at its start. Player,
// enemies and controller live and die with the same scene, so the pointer outlives its users.
// One that dies before its first start (a blast in the frame it was spawned) has none yet and
// looks the controller up now.
GameManager* MissionOf(engine::Component* mission, engine::World& world) {
    if (auto* found = dynamic_cast<GameManager*>(mission)) return found;
    return find_mission(world);
}

// The kill read-out on the active scene object named "HitAnalyser", or null.
HitAnalyser* find_readout(engine::World& world) {
    engine::GameObject* holder = world.find("HitAnalyser");
    return holder != nullptr ? holder->get<HitAnalyser>() : nullptr;
}

// The kill read-out, held like the controller: a plain pointer set at the enemy's start, to an
// object of the same scene. An enemy killed before its start looks it up now.
HitAnalyser* ReadoutOf(engine::Component* readout, engine::World& world) {
    if (auto* found = dynamic_cast<HitAnalyser*>(readout)) return found;
    return find_readout(world);
}

}  // namespace

GameManager* find_mission(engine::World& world) {
    engine::GameObject* holder = world.find("GameManager");
    return holder != nullptr ? holder->get<GameManager>() : nullptr;
}

void PlayerDeath(fps::PlayerController& player) {
    if (GameManager* mission = MissionOf(player.mission, player.world())) mission->LevelFaild();
}

void EnemyDeath(fps::Enemy& enemy) {
    // Worth a head shot until the zone says otherwise.
    enemy.points = kHeadShotPoints;
    enemy.isDead = true;
    enemy.start_death_animation();
    GameManager* mission = MissionOf(enemy.mission, enemy.world());
    if (mission == nullptr) {
        enemy.world().log().write("enemy \"" + enemy.object().path() +
                                  "\": no mission controller; the kill is not counted");
    }
    // The count passes through 0 once; deaths beyond the markers only lower it further.
    if (mission != nullptr) {
        mission->levelEnemyCount = saturating_add(mission->levelEnemyCount, -1);
        write_text(mission->levelEnemyCountText.get(), two_digits(mission->levelEnemyCount).view());
        if (mission->levelEnemyCount == 0) mission->LevelComplete();
    }
    if (enemy.bodyPart != "Head") {
        enemy.bodyPart = "Body";
        enemy.points = enemy.world().random().range(kBodyShotPointsMin, kBodyShotPointsMax);
    }
    // The read-out shows the settled body part and points, before the points are added. It
    // shows for the last kill too: the complete sequence waits before it scores and hides
    // nothing of the read-out.
    if (HitAnalyser* readout = ReadoutOf(enemy.readout, enemy.world())) {
        readout->OnSetHit(enemy.bodyPart + " Shot", enemy.points);
    }
    // The complete sequence waits before it scores, so the last kill's points are in.
    if (mission != nullptr) mission->enemyKill = saturating_add(mission->enemyKill, enemy.points);
    enemy.enable_body_removal();
}

void install_mission_hooks(engine::World& world) {
    fps::PlayerController::Hooks player;
    player.on_start = [](fps::PlayerController& controller) {
        controller.mission = find_mission(controller.world());
        if (controller.mission == nullptr) {
            controller.world().log().write(
                "player controller: no active object \"GameManager\" with a mission "
                "controller; the player's death ends no mission");
        }
    };
    player.on_death = [](fps::PlayerController& controller) { PlayerDeath(controller); };
    fps::PlayerController::install(world, std::move(player));

    fps::Enemy::Hooks enemy;
    enemy.on_start = [](fps::Enemy& e) {
        e.mission = find_mission(e.world());
        e.readout = find_readout(e.world());
        if (e.readout == nullptr) {
            e.world().log().write("enemy \"" + e.object().path() +
                                  "\": no active object \"HitAnalyser\" with a kill read-out; its kill shows none");
        }
    };
    enemy.on_death = [](fps::Enemy& e) { EnemyDeath(e); };
    fps::Enemy::install(world, std::move(enemy));
}

}  // namespace game
