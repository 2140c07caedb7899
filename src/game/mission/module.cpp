#include "game/mission/module.h"

#include "engine/registry.h"
#include "game/ads/RewardDispatch.h"
#include "game/frontend/WeaponSystem.h"
#include "game/mission/DestinationPoint.h"
#include "game/mission/EdgeClimbTriggerActivate.h"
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
    registry.add<GameManager>();
    registry.add<DestinationPoint>();
    registry.add<PickUpItems>();
    registry.add<HitAnalyser>();
    registry.add<HitControler>();
    registry.add<ItemRotate>();
    registry.add<GrenadText>();
    registry.add<EdgeClimbTriggerActivate>();
}

// The doubled reward reads and doubles the complete screen's total.
engine::Text* MissionTotal(engine::World& world) {
    GameManager* mission = find_mission(world);
    return mission != nullptr ? mission->totleScoreText.get() : nullptr;
}

// A weapon bought in the mission's store is in the player's hands at once.
bool HandOverBoughtWeapons(engine::World& world) {
    GameManager* mission = find_mission(world);
    if (mission != nullptr) mission->CheckPlayerWeapon();
    return mission != nullptr;
}

void on_world(engine::World& world) {
    install_mission_hooks(world);
    RewardReceivers::of(world).missionTotal = MissionTotal;
    WeaponSystem::SetHandOverHook(world, HandOverBoughtWeapons);
}

}  // namespace

const engine::Module& mission_module() {
    static const engine::Module m{
        .name = "mission",
        .components = components,
        .script_commands = nullptr,
        .on_world = on_world,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
