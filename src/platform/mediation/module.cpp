#include "platform/mediation/module.h"

#include "platform/mediation/package.h"

namespace mediation {

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

namespace {

void keys(std::vector<engine::KeyDeclaration>& out) {
    out.push_back({kConsentKey, engine::StoreKind::integer, false});
}

}  // namespace

const engine::Module& module() {
    static const engine::Module m{
        .name = "mediation",
        .components = nullptr,
        .script_commands = add_script_commands,
        .on_world = nullptr,
        .keys = keys,
    };
    return m;
}

}  // namespace mediation
