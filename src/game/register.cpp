/*
 * Adds three of the game's component types to the registry the caller passes in; it keeps no state
 * between calls.
 */
#include "game/register.h"

#include "engine/registry.h"
#include "game/data/GameData.h"
#include "game/mission/GameAnalyticsWithFirebase.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"

namespace game {

void register_components(engine::ComponentRegistry& registry) {
    registry.add<GameData>();
    registry.add<GameAnalyticsWithFirebase>();
    registry.add<GameManager>();
    install_mission_hooks();
}

}  // namespace game
