/*
 * Gathers the advert components, the bridge's script commands and the reward dispatch installer
 * into one module record, handed out by ads_module().
 */
#include "game/ads/module.h"

#include "engine/registry.h"
#include "engine/script.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/AdvertisementManager.h"
#include "game/ads/RewardDispatch.h"

namespace game {

void add_bridge_script_commands(engine::ScriptCommands& commands);  // bridge_script_commands.cpp

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<AdsManagerInfo>();
    registry.add<AdvertisementManager>();
}

void script_commands(engine::ScriptCommands& commands) { add_bridge_script_commands(commands); }

}  // namespace

const engine::Module& ads_module() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until static destruction.
    static const engine::Module m{
        .name = "ads",
        .components = components,
        .script_commands = script_commands,
        .on_world = InstallRewardDispatch,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
