#include "game/app/GameAnalyticsWithFirebase.h"

#include "engine/world.h"

namespace game {

GameAnalyticsWithFirebase* GameAnalyticsWithFirebase::instance(const engine::World& world) {
    return world.single<GameAnalyticsWithFirebase>();
}

void GameAnalyticsWithFirebase::awake() { (void)world().claim_single<GameAnalyticsWithFirebase>(*this); }

void GameAnalyticsWithFirebase::on_destroy() { world().release_single<GameAnalyticsWithFirebase>(*this); }

void GameAnalyticsWithFirebase::LogEvent(std::string /*eventName*/) {}

}  // namespace game
