#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "engine/check.h"

namespace audio {

namespace {

float unit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0 too

// The game steps its fades once a frame; a volume change is spread over that long.
constexpr double kRampSeconds = 1.0 / 60.0;

}  // namespace

// Odd arguments are pulled into range, so the rate is at least 1 and the channels are 1 or 2.
// ramp_frames_ reads sample_rate_, so it must stay declared after it; at 48000 Hz it is 800, and
// it never falls below 1, which keeps the division in set_volume sound.
Mixer::Mixer(int sample_rate, int channels)
    : sample_rate_(std::max(1, sample_rate)),
      channels_(std::clamp(channels, 1, 2)),
      ramp_frames_(static_cast<float>(std::max(1.0, kRampSeconds * sample_rate_))) {
    // With the full capacity taken here, push_back in play never has to reallocate while the lock
    // is held.
    voices_.reserve(kMaxVoices);
}

std::pair<float, float> Mixer::side_gains(float pan) {
    const float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    return {p > 0 ? 1.0f - p : 1.0f, p < 0 ? 1.0f + p : 1.0f};
}

void Mixer::play(int id, std::shared_ptr<const ClipSamples> clip, float volume, bool loop, double start_seconds,
                 float pan) {
    if (clip == nullptr || clip->channels == 0 || clip->sample_rate == 0) return;
    Voice v;
    v.id = id;
    v.step = static_cast<double>(clip->sample_rate) / static_cast<double>(sample_rate_);
    v.position = std::max(0.0, start_seconds) * static_cast<double>(clip->sample_rate);
    if (loop && clip->frames() > 0) v.position = std::fmod(v.position, static_cast<double>(clip->frames()));
    v.volume = v.target = unit(volume);
    std::tie(v.left, v.right) = side_gains(pan);
    v.loop = loop;
    v.clip = std::move(clip);
    const std::lock_guard lock(mutex_);
    if (auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& x) { return x.id == id; });
        it != voices_.end()) {
        *it = std::move(v);
        return;
    }
    if (voices_.size() >= kMaxVoices) return;
    voices_.push_back(std::move(v));
}

void Mixer::set_volume(int id, float volume) {
    const float target = unit(volume);
    const std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.id != id) continue;
        v.target = target;
        // The ramp is worked out from the volume reached so far, so a change that arrives during
        // another continues without a jump. Going from 1.0 to 0.2 over 800 frames moves 0.001 per
        // frame.
        v.ramp = std::fabs(target - v.volume) / ramp_frames_;
        return;
    }
}

void Mixer::stop(int id) {
    std::shared_ptr<const ClipSamples> dropped;  // released after the lock, off the device's path
    // Declared after `dropped`, so it is destroyed first and the mutex is free before the samples
    // can be.
    const std::lock_guard lock(mutex_);
    if (auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& x) { return x.id == id; });
        it != voices_.end()) {
        dropped = std::move(it->clip);
        voices_.erase(it);
    }
}

void Mixer::stop_all() {
    std::vector<Voice> dropped;
    {
        const std::lock_guard lock(mutex_);
        // The swap hands this capacity to voices_, keeping the constructor's reservation true; the
        // old voices are destroyed after the inner scope has released the lock.
        dropped.reserve(kMaxVoices);
        dropped.swap(voices_);
    }
}

std::size_t Mixer::voices() const {
    const std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::mix(float* out, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    std::fill(out, out + frames * channels, 0.0f);
    {
        const std::lock_guard lock(mutex_);
        for (Voice& v : voices_) {
            const ClipSamples& clip = *v.clip;
            const std::size_t clip_frames = clip.frames();
            const std::size_t clip_channels = clip.channels;
            const float* s = clip.samples.data();
            for (std::size_t f = 0; f < frames; ++f) {
                if (v.position >= static_cast<double>(clip_frames)) {
                    if (!v.loop || clip_frames == 0) break;
                    v.position = std::fmod(v.position, static_cast<double>(clip_frames));
                }
                if (v.volume != v.target) {
                    v.volume = v.volume < v.target ? std::min(v.target, v.volume + v.ramp)
                                                   : std::max(v.target, v.volume - v.ramp);
                }
                // Between two of the clip's frames, the straight line between them; past the last
                // one a looped clip leans on its first.
                const auto i = static_cast<std::size_t>(v.position);
                const auto t = static_cast<float>(v.position - static_cast<double>(i));
                std::size_t next = i + 1;
                if (next >= clip_frames) next = v.loop ? 0 : i;
                auto sample = [&](std::size_t c) {
                    const std::size_t ch = std::min(c, clip_channels - 1);
                    const float a = s[i * clip_channels + ch], b = s[next * clip_channels + ch];
                    return a + (b - a) * t;
                };
                if (channels == 1) {
                    // A stereo clip on one channel: both sides.
                    out[f] += v.volume * (clip_channels >= 2 ? (sample(0) + sample(1)) * 0.5f : sample(0));
                } else {
                    out[f * 2] += v.volume * v.left * sample(0);
                    out[f * 2 + 1] += v.volume * v.right * sample(1);
                }
                v.position += v.step;
            }
        }
        // Ended voices go; their samples stay in the output's cache, so nothing is freed here.
        std::erase_if(voices_,
                      [](const Voice& v) { return !v.loop && v.position >= static_cast<double>(v.clip->frames()); });
    }
    for (std::size_t i = 0; i < frames * channels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    frames_mixed_.fetch_add(frames, std::memory_order_relaxed);
}

namespace {

class MixerOutput final : public AudioOutput {
public:
    MixerOutput(std::shared_ptr<Mixer> mixer, std::function<void(const std::string&)> report)
        : mixer_(std::move(mixer)), report_(std::move(report)) {}
    // The mixer is shared and may outlive this output, so its voices are ended here.
    ~MixerOutput() override { mixer_->stop_all(); }
    MixerOutput(const MixerOutput&) = delete;
    MixerOutput& operator=(const MixerOutput&) = delete;

    void start(const PlayingClip& clip, const ClipInfo& file) override {
        std::shared_ptr<const ClipSamples> samples = load(file);
        if (samples == nullptr) return;
        mixer_->play(clip.id, std::move(samples), clip.output, clip.loop, clip.position, clip.pan);
    }
    void set_volume(int id, float output) override { mixer_->set_volume(id, output); }
    void stop(int id) override { mixer_->stop(id); }
    // The device runs a buffer or so behind the frame loop: the clip's voice ends by itself at its
    // last sample, a moment from now, instead of losing that moment.
    void finish(int /*id*/) override {}

private:
    std::shared_ptr<const ClipSamples> load(const ClipInfo& file) {
        const std::string key = file.file.string();
        if (auto it = clips_.find(key); it != clips_.end()) return it->second;
        std::string error;
        std::shared_ptr<const ClipSamples> samples;
        if (std::optional<ClipSamples> decoded = read_wav_samples(file.file, error)) {
            samples = std::make_shared<const ClipSamples>(std::move(*decoded));
        } else if (report_) {
            report_("audio: " + error + "; the clip plays silent");
        }
        // A failed decode is stored as null as well, so later starts of that file neither read it
        // again nor repeat the report.
        clips_.emplace(key, samples);
        return samples;
    }

    std::shared_ptr<Mixer> mixer_;
    std::function<void(const std::string&)> report_;
    std::map<std::string, std::shared_ptr<const ClipSamples>, std::less<>> clips_;  ///< null: refused
};

}  // namespace

std::unique_ptr<AudioOutput> mixer_output(std::shared_ptr<Mixer> mixer,
                                          std::function<void(const std::string&)> report) {
    SORTIE_CHECK(mixer != nullptr, "an output needs a mixer to play into");
    return std::make_unique<MixerOutput>(std::move(mixer), std::move(report));
}

}  // namespace audio
