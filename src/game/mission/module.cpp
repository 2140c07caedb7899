/*
 * Describes the mission subsystem to the engine as one module record. The record points to a
 * function that adds the mission's component types to a registry and to the per-world step that
 * installs the start and death hooks; it offers no script commands and no keys.
 */
#include "game/mission/module.h"

#include "engine/registry.h"
#include "game/mission/DestinationPoint.h"
#include "game/mission/EdgeClimbTriggerActivate.h"
#include "game/mission/GameAnalyticsWithFirebase.h"
#include "game/mission/GameManager.h"
#include "game/mission/GrenadText.h"
#include "game/mission/HitAnalyser.h"
#include "game/mission/HitControler.h"
#include "game/mission/ItemRotate.h"
#include "game/mission/PickUpItems.h"
#include "game/mission/mission_hooks.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<GameAnalyticsWithFirebase>();
    registry.add<GameManager>();
    registry.add<DestinationPoint>();
    registry.add<PickUpItems>();
    registry.add<HitAnalyser>();
    registry.add<HitControler>();
    registry.add<ItemRotate>();
    registry.add<GrenadText>();
    registry.add<EdgeClimbTriggerActivate>();
}

}  // namespace

const engine::Module& mission_module() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const engine::Module m{
        .name = "mission",
        .components = components,
        .script_commands = nullptr,
        .on_world = install_mission_hooks,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
