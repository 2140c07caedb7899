#include "platform/android/module.h"

#include "engine/world.h"
#include "platform/android/host.h"
#include "platform/android/java.h"

namespace android {

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

namespace {

// The host is made when the game first reads the activity, not with the world: a world that never
// reaches for its host starts no process and carries no "AndroidHost" object.
void define_player_class(engine::World& world) {
    JavaClasses::of(world).define(
        std::string(kPlayerClass),
        {{std::string(kCurrentActivityField), [&world] { return JavaObject(HostApplication::shared(world)); }}});
}

}  // namespace

const engine::Module& module() {
    static const engine::Module m{
        .name = "android",
        .components = nullptr,
        .script_commands = add_script_commands,
        .on_world = define_player_class,
        .keys = nullptr,
    };
    return m;
}

}  // namespace android
