#include "game/modules.h"

#include <array>
#include <functional>

#include "game/ads/module.h"
#include "game/app/module.h"
#include "game/data/module.h"
#include "game/frontend/module.h"
#include "game/mission/module.h"
#include "platform/android/module.h"
#include "platform/audio/module.h"
#include "platform/fps/module.h"
#include "platform/mediation/module.h"
#include "platform/net/module.h"

namespace game {

engine::Modules modules() {
    // Each after the modules it builds on: the engine's widgets, the platform stand-ins, then the
    // game's modules in the order of the layer check's list (scripts/check_layers.sh).
    static const std::array list{
        engine::engine_module(), fps::module(), audio::module(), mediation::module(), android::module(), net::module(),
        data_module(),           app_module(),  ads_module(),    frontend_module(),   mission_module(),
    };
    return list;
}

}  // namespace game
