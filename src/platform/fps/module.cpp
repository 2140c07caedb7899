#include "platform/fps/module.h"

#include "platform/fps/fps.h"
#include "platform/fps/sounds.h"

namespace fps {

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

const engine::Module& module() {
    static const engine::Module m{
        .name = "fps",
        .components = register_components,
        .script_commands = add_script_commands,
        .on_world = play_effect_sounds,
        .keys = nullptr,
    };
    return m;
}

}  // namespace fps
