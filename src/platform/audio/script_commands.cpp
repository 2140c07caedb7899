// The scenario-script commands that listen: what the audio manager's record says a player hears.

#include <span>
#include <string>

#include "engine/script.h"
#include "platform/audio/audio_manager.h"

namespace audio {

namespace {

using namespace engine::script_api;

// Audible: started, not fading out after a stop, and reaching the output above silence (clips
// that start silently, waiting for their turn, are not heard).
bool audible(const engine::World& world, std::string_view clip) {
    AudioManager* audio = AudioManager::try_get(world);
    if (audio == nullptr) return false;
    for (const PlayingClip& c : audio->playing()) {
        if (c.clip == clip && !c.stopping && c.output > 0.0f) return true;
    }
    return false;
}

}  // namespace

void add_script_commands(engine::ScriptCommands& c) {
    c.add({"expect-playing", "CLIP", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               if (!audible(run.world(), a[0].text)) return CommandResult::fail(a[0].text + " is not playing");
               return CommandResult::pass();
           }});
    c.add({"expect-not-playing", "CLIP", Kind::check, [](ScriptRun& run, Args a, const ScriptLine&) {
               if (audible(run.world(), a[0].text)) return CommandResult::fail(a[0].text + " is playing");
               return CommandResult::pass();
           }});
}

}  // namespace audio
