/*
 * Gathers the registration functions of the engine, the fps platform and the game behind two
 * calls, one filling a component registry and one a script command table.
 */
#include "apps/game_hooks.h"

#include "apps/script.h"
#include "game/app/register_app.h"
#include "game/app/register_audio.h"
#include "game/app/register_startup.h"
#include "game/register.h"
#include "platform/fps/fps.h"

namespace app {

void register_components(engine::ComponentRegistry& registry) {
    engine::register_engine_components(registry);
    fps::register_components(registry);
    game::register_components(registry);
    game::register_app_localisation(registry);
    game::register_app_audio(registry);
    game::register_app_startup(registry);
}

// Declared here and not in a header, so a definition whose parameters change shows up only as a
// link error.
void add_fps_script_commands(ScriptCommands& commands);        // fps_commands.cpp
void add_mediation_script_commands(ScriptCommands& commands);  // mediation_commands.cpp

// The game's files add their commands here.
void register_script_commands(ScriptCommands& commands) {
    add_fps_script_commands(commands);
    add_mediation_script_commands(commands);
}

}  // namespace app
