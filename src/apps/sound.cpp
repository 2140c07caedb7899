#include "apps/sound.h"

#include <cstdint>

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace app::sound {

namespace {

// SDL's audio thread asks for `len` bytes of float stereo.
void fill(void* userdata, Uint8* stream, int len) {
    auto* mixer = static_cast<audio::Mixer*>(userdata);
    const auto frames = static_cast<std::size_t>(len) / (sizeof(float) * static_cast<std::size_t>(mixer->channels()));
    mixer->mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

std::unique_ptr<SoundDevice> SoundDevice::open(std::string& error) {
    std::unique_ptr<SoundDevice> d(new SoundDevice());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("sound does not start: ") + SDL_GetError();
        return nullptr;
    }
    d->subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = fill;
    SDL_AudioSpec have{};
    // Nothing may change (flags 0): SDL converts to whatever the device takes, so the mixer always
    // writes float stereo at 48 kHz. It is made before the device can call it.
    d->mixer_ = std::make_shared<audio::Mixer>(want.freq, want.channels);
    want.userdata = d->mixer_.get();
    d->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (d->device_ == 0) {
        error = std::string("no sound device: ") + SDL_GetError();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    d->description_ = std::string(driver != nullptr ? driver : "?") + ", " + std::to_string(have.freq) + " Hz";
    SDL_PauseAudioDevice(d->device_, 0);
    return d;
}

SoundDevice::~SoundDevice() {
    // Closing waits for the audio thread to leave the callback, so the mixer outlives its last use.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace app::sound
