#include "game/mission/GameAnalyticsWithFirebase.h"

#include "engine/world.h"

namespace game {

GameAnalyticsWithFirebase* GameAnalyticsWithFirebase::instance = nullptr;

void GameAnalyticsWithFirebase::awake() {
    if (instance != nullptr && instance != this) {
        world().destroy(object());
        return;
    }
    instance = this;
    world().keep(object());
}

void GameAnalyticsWithFirebase::on_destroy() {
    if (instance == this) instance = nullptr;
}

void GameAnalyticsWithFirebase::LogEvent(std::string /*eventName*/) {}

}  // namespace game
