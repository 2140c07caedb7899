#pragma once
// The window's sound: SDL's audio device, fed by the audio manager's mixer on SDL's own audio
// thread. The headless commands never open it; they keep the silent recording output.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/mixer.h"

namespace app::sound {

/// Float stereo at 48 kHz; 512 frames a buffer keeps a shot within about 10 ms of
/// its frame at 48 kHz.
inline constexpr int kBufferFrames = 512;

class SoundDevice {
public:
    /// Opens the default output device (SDL_AUDIODRIVER chooses the driver, "dummy" one that
    /// plays nowhere) and starts it. Null, with `error` saying why, when there is no device.
    [[nodiscard]] static std::unique_ptr<SoundDevice> open(std::string& error);
    /// Stops the device's thread before the mixer goes, then closes it.
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    /// What the device plays; hand it to the audio manager through audio::mixer_output.
    [[nodiscard]] const std::shared_ptr<audio::Mixer>& mixer() const { return mixer_; }
    /// The driver and the rate it runs at, for the log: "pulseaudio, 48000 Hz".
    [[nodiscard]] const std::string& description() const { return description_; }

private:
    SoundDevice() = default;
    std::uint32_t device_ = 0;
    bool subsystem_ = false;
    std::shared_ptr<audio::Mixer> mixer_;
    std::string description_;
};

}  // namespace app::sound
