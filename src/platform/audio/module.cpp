#include "platform/audio/module.h"

#include "engine/registry.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/button_sound.h"

namespace audio {

void add_script_commands(engine::ScriptCommands& commands);  // script_commands.cpp

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<AudioManager>();
    registry.add<ButtonSound>();
}

}  // namespace

void ButtonSound::visit_handlers(engine::Handlers& h) {
    h.on("Play", [&] { AudioManager::get(world()).play_ui_sound(clip, volume); });
}

const engine::Module& module() {
    static const engine::Module m{
        .name = "audio",
        .components = components,
        .script_commands = add_script_commands,
        .on_world = nullptr,
        .keys = nullptr,
    };
    return m;
}

}  // namespace audio
