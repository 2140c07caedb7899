#include "platform/fps/module.h"

#include "platform/fps/cues.h"
#include "platform/fps/fps.h"

namespace fps {

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

const engine::Module& module() {
    static const engine::Module m{
        .name = "fps",
        .components = register_components,
        .script_commands = add_script_commands,
        .on_world = install_cues,
        .keys = nullptr,
    };
    return m;
}

}  // namespace fps
