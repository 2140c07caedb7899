/*
 * Bundles two callbacks, one registering the catalogue component and one listing the stored keys,
 * into a single module record.
 */
#include "game/data/module.h"

#include "engine/registry.h"
#include "game/data/GameData.h"
#include "game/data/StaticKey.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) { registry.add<GameData>(); }

// Appends without clearing, so declarations already in `out` stay.
void keys(std::vector<engine::KeyDeclaration>& out) {
    for (const engine::KeyDeclaration& k : StaticKey::all()) out.push_back(k);
}

}  // namespace

const engine::Module& data_module() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const engine::Module m{
        .name = "data",
        .components = components,
        .script_commands = nullptr,
        .on_world = nullptr,
        .keys = keys,
    };
    return m;
}

}  // namespace game
