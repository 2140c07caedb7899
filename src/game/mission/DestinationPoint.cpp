/*
 * Passes a trigger entry on to the mission controller's LevelComplete; the controller is looked up
 * on each entry rather than kept, and without one the entry is only logged.
 */
#include "game/mission/DestinationPoint.h"

#include <string>

#include "engine/world.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"

namespace game {

void DestinationPoint::on_trigger_enter(engine::Collider& /*other*/) {
    GameManager* mission = find_mission(world());
    if (mission == nullptr) {
        world().log().write(
            "DestinationPoint " + object().path() +
            ": no active object \"GameManager\" with a mission controller; the entry completes nothing");
        return;
    }
    mission->LevelComplete();
}

}  // namespace game
