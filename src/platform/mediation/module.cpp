#include "platform/mediation/module.h"

#include "engine/background.h"
#include "engine/world.h"
#include "platform/mediation/package.h"

namespace mediation {

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

namespace {

void keys(std::vector<engine::KeyDeclaration>& out) { out.push_back({kConsentKey, engine::StoreKind::integer, false}); }

// An interstitial or a video on screen is work beside the frames: `settle` waits for its callback.
void on_world(engine::World& world) {
    engine::BackgroundWork::of(world).add("adverts", [&world] {
        const Package* package = Package::try_get(world);
        return package != nullptr && package->advert_on_screen();
    });
}

}  // namespace

const engine::Module& module() {
    static const engine::Module m{
        .name = "mediation",
        .components = nullptr,
        .script_commands = add_script_commands,
        .on_world = on_world,
        .keys = keys,
    };
    return m;
}

}  // namespace mediation
