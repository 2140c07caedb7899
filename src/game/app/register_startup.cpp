/*
 * Makes the start-up controller known to the given registry.
 */
#include "game/app/register_startup.h"

#include "engine/registry.h"
#include "game/app/Loading.h"

namespace game {

void register_app_startup(engine::ComponentRegistry& registry) { registry.add<Loading>(); }

}  // namespace game
