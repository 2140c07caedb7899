#include "game/app/module.h"

#include "engine/registry.h"
#include "game/app/AudioClipFiles.h"
#include "game/app/GameAnalyticsWithFirebase.h"
#include "game/app/InitLanguage.h"
#include "game/app/Loading.h"
#include "game/app/TextTranslate.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<InitLanguage>();
    registry.add<TextTranslate>();
    registry.add<AudioClipFiles>();
    registry.add<Loading>();
    registry.add<GameAnalyticsWithFirebase>();
}

}  // namespace

const engine::Module& app_module() {
    // Built on the first call; later calls return this same object.
    static const engine::Module m{
        .name = "app",
        .components = components,
        .script_commands = nullptr,
        .on_world = nullptr,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
