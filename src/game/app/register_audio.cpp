/*
 * Registers the audio controller together with the manager it plays through.
 */
#include "game/app/register_audio.h"

#include "game/app/AudioClipFiles.h"
#include "platform/audio/audio_manager.h"

namespace game {

void register_app_audio(engine::ComponentRegistry& registry) {
    registry.add<AudioClipFiles>();
    registry.add<audio::AudioManager>();
}

}  // namespace game
