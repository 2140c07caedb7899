/*
 * Describes the engine's own module as a table of registration functions.
 */
#include "engine/module.h"

#include "engine/registry.h"
#include "engine/script.h"

namespace engine {

const Module& engine_module() {
    // Built on the first call; later calls return the same object.
    static const Module module{
        .name = "engine",
        .components = register_engine_components,
        .script_commands = add_engine_script_commands,
        .on_world = nullptr,
        .keys = nullptr,
    };
    return module;
}

}  // namespace engine
