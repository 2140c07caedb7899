#pragma once
// The mixer behind a real sound output: the clips the audio manager plays, added up into the
// frames a sound device asks for, each at the volume the manager last gave it.
//
// Threads: the manager's side (play, set_volume, stop) runs on the main thread and the device's
// side (mix) on the device's own thread; one mutex keeps them apart, held only while a call
// copies a few values or mixes one buffer. Nothing in mix allocates, and it frees a clip's
// samples only when nobody else holds them: the output keeps every clip it decoded.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/output.h"
#include "platform/audio/wav.h"

namespace audio {

class Mixer {
public:
    /// Mixes at `sample_rate` frames per second into `channels` interleaved channels (1 or 2;
    /// a mono clip plays on both of two, a clip of two or more plays its first two).
    Mixer(int sample_rate, int channels);

    [[nodiscard]] int sample_rate() const { return sample_rate_; }
    [[nodiscard]] int channels() const { return channels_; }

    /// Starts `clip` as voice `id` at `volume` (0..1), `start_seconds` into it, `pan` between
    /// the sides (-1 left, 0 both alike, 1 right; on one channel it is ignored). A voice already
    /// playing under that id is replaced. Clips of any rate play at their own speed.
    void play(int id, std::shared_ptr<const ClipSamples> clip, float volume, bool loop, double start_seconds = 0,
              float pan = 0.0f);
    /// The gains of the left and the right side for `pan`: the side it leans to keeps its full
    /// level and the other falls to 0 at the end, so a centred clip plays as it always did.
    [[nodiscard]] static std::pair<float, float> side_gains(float pan);
    /// The voice's new volume. The change is spread over one frame step of the game (1/60 s),
    /// so a fade stepped once a frame sounds smooth rather than stepped.
    void set_volume(int id, float volume);
    /// The voice ends at once; an id that is not playing is ignored.
    void stop(int id);
    void stop_all();

    /// Device thread: writes `frames` frames (`frames * channels()` floats) of the voices added
    /// up, each sample kept within -1..1. A voice that is not looped ends after its last frame.
    void mix(float* out, std::size_t frames);

    /// Voices playing (not yet ended or stopped).
    [[nodiscard]] std::size_t voices() const;
    /// Frames mixed since the mixer was made.
    [[nodiscard]] std::uint64_t frames_mixed() const { return frames_mixed_.load(std::memory_order_relaxed); }

    /// Voices beyond this are refused (the oldest keep playing): a runaway of sounds cannot
    /// grow the device thread's work without bound.
    static constexpr std::size_t kMaxVoices = 64;

private:
    struct Voice {
        int id = 0;
        std::shared_ptr<const ClipSamples> clip;
        double position = 0;  ///< in the clip's frames
        double step = 1;      ///< clip frames per mixed frame
        float volume = 0;     ///< now
        float target = 0;     ///< where set_volume sends it
        float ramp = 0;       ///< volume change per mixed frame while it moves
        float left = 1, right = 1;  ///< side gains of its pan
        bool loop = false;
    };

    const int sample_rate_;
    const int channels_;
    const float ramp_frames_;  ///< mixed frames a volume change takes
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;  ///< guarded by mutex_; capacity kMaxVoices, reserved up front
    std::atomic<std::uint64_t> frames_mixed_{0};
};

/// An output that plays through `mixer`: each clip's file decoded once (kept for the output's
/// life) and started, its volume and its end passed on. A file whose samples cannot be decoded
/// plays nothing and is told once to `report`, when one is given.
[[nodiscard]] std::unique_ptr<AudioOutput> mixer_output(std::shared_ptr<Mixer> mixer,
                                                        std::function<void(const std::string&)> report = {});

}  // namespace audio
