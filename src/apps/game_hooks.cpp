#include "apps/game_hooks.h"

#include "apps/script.h"

namespace app {

void register_components(engine::ComponentRegistry& registry) { engine::register_engine_components(registry); }

// The game has no commands of its own yet; its files add theirs here.
void register_script_commands(ScriptCommands& /*commands*/) {}

}  // namespace app
