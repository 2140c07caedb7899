#include "game/frontend/module.h"

#include "engine/registry.h"
#include "game/frontend/Menu.h"
#include "game/frontend/ScrollRectFocus.h"
#include "game/frontend/WeaponSystem.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<Menu>();
    registry.add<ScrollRectFocus>();
    registry.add<WeaponSystem>();
}

}  // namespace

const engine::Module& frontend_module() {
    static const engine::Module m{
        .name = "frontend",
        .components = components,
        .script_commands = nullptr,
        .on_world = nullptr,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
