#include "platform/fps/module.h"

#include "platform/fps/cues.h"
#include "platform/fps/fps.h"
#include "platform/fps/sounds.h"

namespace fps {

namespace {

// The hit arcs' memory of recent hurts and the clips of the fight both listen from the start.
void on_world(engine::World& world) {
    install_cues(world);
    play_effect_sounds(world);
}

}  // namespace

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

const engine::Module& module() {
    static const engine::Module m{
        .name = "fps",
        .components = register_components,
        .script_commands = add_script_commands,
        .on_world = on_world,
        .keys = nullptr,
    };
    return m;
}

}  // namespace fps
