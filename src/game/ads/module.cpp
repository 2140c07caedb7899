#include "game/ads/module.h"

#include "engine/registry.h"
#include "game/ads/AdvertisementManager.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<AdvertisementManager>();
}

}  // namespace

const engine::Module& ads_module() {
    static const engine::Module m{
        .name = "ads",
        .components = components,
        .script_commands = nullptr,
        .on_world = nullptr,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
