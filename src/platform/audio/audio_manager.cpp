#include "platform/audio/audio_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/check.h"
#include "engine/world.h"

namespace audio {

namespace {

// A fade that lands within this of its target has landed: frame steps add up in floats, and a
// one-second fade should end on its sixtieth frame, not the sixty-first.
constexpr float kLanded = 1e-5f;
// Likewise for a clip's end against the sum of frame steps.
constexpr double kEndSlack = 1e-9;

float unit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }  // NaN gives 0 too

// "click" and "click.wav" both name sounds/click.wav; nothing else reaches the file system.
std::optional<std::string> file_name(std::string_view clip) {
    std::string_view stem = clip;
    // A bare ".wav" has no stem to keep, so it is left whole for the name check below.
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".wav") stem.remove_suffix(4);
    if (!engine::World::plain_name(stem)) return std::nullopt;
    return std::string(stem) + ".wav";
}

}  // namespace

AudioManager::AudioManager() : output_(silent_output()) {}

AudioManager::~AudioManager() = default;

// ---- The world's manager ----

AudioManager* AudioManager::try_get(const engine::World& world) { return world.service<AudioManager>(); }

AudioManager& AudioManager::get(engine::World& world) { return world.ensure_service<AudioManager>(); }

void AudioManager::awake() {
    if (!world().claim_single(*this, "audio: a second AudioManager")) return;
    // Loads from before this point must not look like a scene change to the first follow_scene.
    seen_loads_ = world().scene_loads();
}

void AudioManager::on_destroy() {
    world().release_single(*this);
    for (PlayingClip& c : playing_) output_->stop(c.id);
    playing_.clear();
}

// ---- Volumes ----

void AudioManager::set_master_volume(float volume) { master_ = unit(volume); }

float AudioManager::volume(Category category) const {
    switch (category) {
        case Category::music:
            return music_;
        case Category::sound_effect:
            return sound_effect_;
        case Category::ui:
            return ui_;
    }
    return 0.0f;
}

void AudioManager::set_volume(Category category, float volume) {
    switch (category) {
        case Category::music:
            music_ = unit(volume);
            break;
        case Category::sound_effect:
            sound_effect_ = unit(volume);
            break;
        case Category::ui:
            ui_ = unit(volume);
            break;
    }
}

void AudioManager::set_player_volumes(float music, float effects) {
    player_music_ = unit(music);
    player_effects_ = unit(effects);
}

float AudioManager::output_of(const PlayingClip& clip) const {
    const float player = clip.category == Category::music ? player_music_ : player_effects_;
    return clip.volume * volume(clip.category) * master_ * player;
}

// ---- Clips ----

std::optional<ClipInfo> AudioManager::clip_info(std::string_view clip) {
    // Failures are cached as well as headers, so a clip that cannot be played is looked up and
    // logged once per spelling; "click" and "click.wav" have separate entries.
    if (auto it = clips_.find(clip); it != clips_.end()) return it->second;
    std::optional<ClipInfo> info;
    std::string error;
    if (const auto name = file_name(clip)) {
        info = read_wav_header(world().options().assets / "sounds" / *name, error);
    } else {
        error = "refused name (letters, digits and _ only, optionally followed by .wav)";
    }
    if (!info) world().log().write("audio: clip \"" + std::string(clip) + "\" cannot be played: " + error);
    clips_.emplace(std::string(clip), info);
    return info;
}

int AudioManager::start_clip(std::string_view clip, Category category, float volume, bool loop, bool persist,
                             float fade_in, float fade_out, float pan) {
    const std::optional<ClipInfo> info = clip_info(clip);
    SORTIE_CHECK(info, "callers check the clip first");
    PlayingClip p;
    p.clip = std::string(clip);
    p.category = category;
    p.id = next_id_++;
    p.target = unit(volume);
    if (fade_in > 0.0f) {
        p.volume = 0.0f;
        p.fade_rate = p.target / fade_in;
    } else {
        p.volume = p.target;
    }
    p.fade_out = std::max(0.0f, fade_out);
    p.loop = loop;
    p.persist = persist;
    p.pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    p.length = info->length;
    p.output = output_of(p);
    playing_.push_back(p);
    output_->start(playing_.back(), *info);
    return p.id;
}

int AudioManager::play_music(std::string_view clip, float volume, bool loop, bool persist, float fade_in,
                             float fade_out, float fade_out_playing) {
    // Must run before the new clip is added: otherwise a clip started just after a scene load
    // would be taken for one of the old scene's and removed by the next follow_scene.
    follow_scene();
    // A clip that cannot play is refused before the music that plays is touched.
    if (!clip_info(clip)) return kNoAudio;
    // Ids are gathered first because erasing from playing_ inside the loop would invalidate its
    // iterators.
    std::vector<int> gone;
    for (PlayingClip& c : playing_) {
        if (c.category == Category::music && !begin_fade_out(c, fade_out_playing)) gone.push_back(c.id);
    }
    remove_if_stopped(gone);
    // Started after the loop above, so the new music is not faded out with the old; with both
    // fades set, the two overlap.
    return start_clip(clip, Category::music, volume, loop, persist, fade_in, fade_out);
}

int AudioManager::play_ui_sound(std::string_view clip, float volume) {
    follow_scene();
    if (!clip_info(clip)) return kNoAudio;
    return start_clip(clip, Category::ui, volume, false, false, 0.0f, 0.0f);
}

int AudioManager::play_sound(std::string_view clip, float volume, bool loop, float pan) {
    follow_scene();
    if (!clip_info(clip)) return kNoAudio;
    return start_clip(clip, Category::sound_effect, volume, loop, false, 0.0f, 0.0f, pan);
}

bool AudioManager::begin_fade_out(PlayingClip& clip, float seconds) {
    // False tells the caller to remove the clip at once: there is no time to fade in (zero,
    // negative or NaN), or the clip is already at zero, as one just starting its fade-in is.
    if (!(seconds > 0.0f) || clip.volume <= 0.0f) return false;
    // From 0.5 over 2 seconds the rate is 0.25 a second; a second stop asking for 5 seconds works
    // out at 0.1 and the clip keeps 0.25.
    const float rate = clip.volume / seconds;
    // A second stop may shorten a fade that is running, never lengthen it.
    clip.fade_rate = clip.stopping ? std::max(clip.fade_rate, rate) : rate;
    clip.stopping = true;
    clip.target = 0.0f;
    return true;
}

void AudioManager::stop_all_music() {
    follow_scene();
    std::vector<int> gone;
    for (PlayingClip& c : playing_) {
        if (c.category == Category::music && !begin_fade_out(c, c.fade_out)) gone.push_back(c.id);
    }
    remove_if_stopped(gone);
}

void AudioManager::stop_all_ui_sounds() {
    follow_scene();
    std::vector<int> gone;
    for (const PlayingClip& c : playing_) {
        if (c.category == Category::ui) gone.push_back(c.id);
    }
    remove_if_stopped(gone);
}

void AudioManager::stop_all_sounds() {
    follow_scene();
    std::vector<int> gone;
    for (const PlayingClip& c : playing_) {
        if (c.category == Category::sound_effect) gone.push_back(c.id);
    }
    remove_if_stopped(gone);
}

// Tells the output of each removal before the entry goes: finish for a clip that reached its end,
// stop for one cut off. Unknown ids are ignored.
void AudioManager::remove_if_stopped(const std::vector<int>& ids, bool played_out) {
    if (ids.empty()) return;
    std::erase_if(playing_, [&](PlayingClip& c) {
        if (std::find(ids.begin(), ids.end(), c.id) == ids.end()) return false;
        if (played_out) {
            output_->finish(c.id);
        } else {
            output_->stop(c.id);
        }
        return true;
    });
}

void AudioManager::follow_scene() {
    const std::uint64_t loads = world().scene_loads();
    if (loads == seen_loads_) return;
    // Several loads since the last call are handled as one change.
    seen_loads_ = loads;
    std::vector<int> gone;
    for (const PlayingClip& c : playing_) {
        // Persistent music alone outlives a scene load; the persist flag does not count for other
        // categories.
        if (!(c.category == Category::music && c.persist)) gone.push_back(c.id);
    }
    remove_if_stopped(gone);
}

const std::vector<PlayingClip>& AudioManager::playing() {
    follow_scene();
    return playing_;
}

// The pointer refers into playing_, so it is good only until a clip is next started or removed.
const PlayingClip* AudioManager::find(int id) {
    follow_scene();
    for (const PlayingClip& c : playing_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

void AudioManager::set_output(std::unique_ptr<AudioOutput> output) {
    // The old output must be told to stop before it is replaced; the entries stay in playing_ and
    // are started on the new one under the same ids.
    for (const PlayingClip& c : playing_) output_->stop(c.id);
    output_ = output ? std::move(output) : silent_output();
    for (const PlayingClip& c : playing_) {
        // Every playing clip was started from a header in the cache.
        output_->start(c, *clips_.at(c.clip));
    }
}

// ---- Frame step ----

void AudioManager::update() {
    follow_scene();
    const double dt = world().time().real_delta;
    std::vector<int> gone, ended;
    for (PlayingClip& c : playing_) {
        c.position += dt;
        if (c.position >= c.length - kEndSlack) {
            if (!c.loop) {
                ended.push_back(c.id);
                // Skipping the fade step keeps an id out of both lists, so a clip that ends while
                // fading out is reported as finished, not stopped.
                continue;
            }
            // Subtracting (not fmod) so that a sum of frames a hair short of the length wraps to
            // the start rather than to the end.
            if (c.length > 0) {
                while (c.position >= c.length - kEndSlack) c.position -= c.length;
                // The slack can leave the position up to 1e-9 below zero.
                c.position = std::max(0.0, c.position);
            } else {
                // Kept apart because subtracting a length of zero in the loop above would never
                // end.
                c.position = 0;
            }
        }
        if (c.volume != c.target) {
            const auto step = static_cast<float>(static_cast<double>(c.fade_rate) * dt);
            // The clamp to the target prevents overshoot: at 0.79 with a target of 0.8 and a step
            // of 0.02, the volume becomes 0.8.
            c.volume = c.volume < c.target ? std::min(c.target, c.volume + step) : std::max(c.target, c.volume - step);
            if (std::fabs(c.volume - c.target) < kLanded) c.volume = c.target;
        }
        // A fade-in also begins at zero, so the stopping flag is needed to tell the two apart.
        if (c.stopping && c.volume <= 0.0f) gone.push_back(c.id);
    }
    remove_if_stopped(gone);
    remove_if_stopped(ended, true);
    // Recomputed for the clips that remain even when no fade runs, which is how changes to the
    // master and category volumes reach clips already playing.
    for (PlayingClip& c : playing_) {
        c.output = output_of(c);
        output_->set_volume(c.id, c.output);
    }
}

}  // namespace audio
