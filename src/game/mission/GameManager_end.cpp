#include "game/mission/GameManager.h"

// The end of a mission: the first end call decides it, a wait of play, then the end screen. The
// complete sequence pays the score; both clear the level's spawns and freeze the game.

#include <string>
#include <utility>

#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/app/GameAnalyticsWithFirebase.h"
#include "game/app/label_text.h"
#include "game/data/StaticKey.h"
#include "game/data/saturating.h"
#include "platform/fps/fps.h"

namespace game {

namespace {

constexpr double kEndScreenDelay = 2.0;  ///< seconds of play between the end call and the screen

}  // namespace

// ---- End of a mission ----

void GameManager::Report(std::string eventName) {
    if (GameAnalyticsWithFirebase* analytics = GameAnalyticsWithFirebase::instance(world())) {
        analytics->LogEvent(std::move(eventName));
    }
}

void GameManager::LevelComplete() {
    // The first end call of a mission decides it. The clock calls LevelFaild on every frame once
    // the time is up, and a death may follow the last kill: those calls are absorbed whole.
    if (missionEnded_) return;
    missionEnded_ = true;
    outcome_ = MissionOutcome::won;
    Report("Level_Complete_" + levelNo);
    start_sequence(WaitForCompleteScreen(), "WaitForCompleteScreen");
}

void GameManager::LevelFaild() {
    if (missionEnded_) return;
    missionEnded_ = true;
    const fps::PlayerController* player = playerController();
    // Called from inside the framework's death hook, before the controller counts itself dead.
    outcome_ = player != nullptr && player->dying() ? MissionOutcome::lost_killed : MissionOutcome::lost_time;
    Report("Level_Faild_" + levelNo);
    start_sequence(WaitForFaildScreen(), "WaitForFaildScreen");
}

engine::Sequence GameManager::WaitForCompleteScreen() {
    // Play goes on meanwhile; a pause freezes this wait, since it counts scaled time.
    co_await engine::seconds(kEndScreenDelay);
    CalculateScore();
    start_sequence(DestroyLevelResources(), "DestroyLevelResources");
    world().time().scale = 0.0f;
    engine::show(gameUi, false);
    PlayerUiDisable();
    const std::int32_t n = levelNumber_;
    if (n + 1 <= levelCount()) world().store().set(StaticKey::LevelCompleteByUser, n);
    world().log().write(kCompleteMarker);
    if (AdsManagerInfo* bridge = Bridge("AddInsertScreenAds")) bridge->AddInsertScreenAds(doNothing_, "1");
    outcomeShown_ = true;
    engine::show(levelCompleteScreen, true);
}

engine::Sequence GameManager::WaitForFaildScreen() {
    co_await engine::seconds(kEndScreenDelay);
    start_sequence(DestroyLevelResources(), "DestroyLevelResources");
    world().time().scale = 0.0f;
    engine::show(gameUi, false);
    PlayerUiDisable();
    world().log().write(kFaildMarker);
    if (AdsManagerInfo* bridge = Bridge("AddInsertScreenAds")) bridge->AddInsertScreenAds(doNothing_, "native");
    outcomeShown_ = true;
    engine::show(levelFaildScreen, true);
}

void GameManager::CalculateScore() {
    const LevelDataType::LevelInformation* record = LevelRecord();
    const std::int32_t bonus = record != nullptr ? record->levelCompleteBounes : 0;
    const std::int32_t total = saturating_add(bonus, enemyKill);
    engine::Store& store = world().store();
    store.set(StaticKey::GameCash, saturating_add(store.get(StaticKey::GameCash), total));
    write_text(levelBounesText.get(), decimal(bonus).view());
    write_text(enemyKillBounesText.get(), decimal(enemyKill).view());
    // The double-reward offer reads this label back as an integer: it holds the plain number.
    write_text(totleScoreText.get(), decimal(total).view());
}

engine::Sequence GameManager::DestroyLevelResources() {
    co_await engine::seconds(0);  // the next frame, even at time scale 0
    for (const engine::ObjectRef& resource : levelResources) {
        if (engine::GameObject* o = resource.get()) world().destroy(*o);
    }
}

void GameManager::PlayerUiDisable() {
    if (fps::PlayerController* controller = playerController_.get()) {
        engine::show(controller->painFlash, false);
        engine::show(controller->crosshair, false);
        engine::show(controller->hitMarker, false);
    }
}

}  // namespace game
