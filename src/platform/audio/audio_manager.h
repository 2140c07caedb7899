#pragma once
// The audio manager: four global volumes, music, sound effects and interface sounds played by
// clip name with ids, fades stepped once per frame, persisting music carried across scene
// changes.
//
// One manager per world. It is a component on an object of its own that survives scene loads;
// `get` makes it on first use. A scene file may place one instead, on a root object (keeping it
// keeps its whole root); a second one in the same world removes its object. Clips are WAV files in `<assets>/sounds/`,
// named without the extension ("click" is sounds/click.wav); their lengths come from the files' headers.
//
// Time base: fades and play positions advance by the frame's real time, so a paused game
// (time scale 0) still finishes its music fades and its clicks.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "platform/audio/output.h"
#include "platform/audio/wav.h"

namespace engine {
class World;
}

namespace audio {

class AudioManager final : public engine::Component {
public:
    static constexpr std::string_view kType = "AudioManager";

    AudioManager();
    ~AudioManager() override;

    /// The world's manager, made (on a new kept object named "AudioManager") when there is none.
    static AudioManager& get(engine::World& world);
    /// The world's manager, or null when none has been made yet.
    [[nodiscard]] static AudioManager* try_get(const engine::World& world);

    // Global volumes, each 0..1 (values outside are clamped), all 1.0 when a manager is made.
    // A change reaches the output volumes at the next frame step, not at once.
    /// The four global volumes, declared so that scripts can read them (masterVolume,
    /// musicVolume, soundEffectVolume, uiVolume).
    void visit_fields(engine::FieldVisitor& v) override {
        v.field("masterVolume", master_);
        v.field("musicVolume", music_);
        v.field("soundEffectVolume", sound_effect_);
        v.field("uiVolume", ui_);
        v.field("playerMusicVolume", player_music_);
        v.field("playerEffectsVolume", player_effects_);
    }
    [[nodiscard]] float master_volume() const { return master_; }
    void set_master_volume(float volume);
    [[nodiscard]] float volume(Category category) const;
    void set_volume(Category category, float volume);
    /// The listener's own loudness of music and of everything else (effects and interface
    /// sounds), 0..1, kept apart from the volumes above: the game sets those (its sound switch),
    /// a desktop's options set these, and the output is the product of both.
    void set_player_volumes(float music, float effects);

    /// Stops every music clip that is playing, each fading out over `fade_out_playing` seconds,
    /// then starts `clip` at once, fading in from 0 to `volume` over `fade_in` seconds. A later
    /// stop of all music fades it out over `fade_out`. Persisting music survives scene changes;
    /// other music is dropped at the next one. Returns the clip's id, or kNoAudio (and a log
    /// line, the first time for that clip) when the clip cannot be played; then nothing changes.
    int play_music(std::string_view clip, float volume, bool loop, bool persist, float fade_in, float fade_out,
                   float fade_out_playing);
    /// Plays an interface sound once at `volume` (no fades, never loops); dropped at the next
    /// scene change. Returns its id, or kNoAudio as for music.
    int play_ui_sound(std::string_view clip, float volume = 1.0f);
    /// Plays a sound effect at `volume`, placed `pan` between the sides (-1 left, 0 both alike,
    /// 1 right; clamped); dropped at the next scene change. Returns its id, or kNoAudio as for
    /// music.
    int play_sound(std::string_view clip, float volume = 1.0f, bool loop = false, float pan = 0.0f);

    /// Every music clip fades out over its own fade-out time, then goes.
    void stop_all_music();
    /// Interface sounds end at once.
    void stop_all_ui_sounds();
    /// Sound effects end at once.
    void stop_all_sounds();

    /// Every clip that is playing, fading-out ones included, oldest first. Clips of an earlier
    /// scene that were due to be dropped are dropped first.
    [[nodiscard]] const std::vector<PlayingClip>& playing();
    /// The playing clip with that id, or null.
    [[nodiscard]] const PlayingClip* find(int id);

    /// The clip's file header, or nullopt when it cannot be played (logged once per clip).
    [[nodiscard]] std::optional<ClipInfo> clip_info(std::string_view clip);

    /// Replaces the output (silent by default); clips already playing are started on the new one.
    void set_output(std::unique_ptr<AudioOutput> output);

    void awake() override;
    void update() override;
    void on_destroy() override;

private:
    // Applies a scene change that happened since the last call: everything but persisting music
    // goes. Every entry point runs it first, so a clip that a new scene starts before this
    // component's frame step is not taken for one of the old scene.
    void follow_scene();
    int start_clip(std::string_view clip, Category category, float volume, bool loop, bool persist, float fade_in,
                   float fade_out, float pan = 0.0f);
    // Starts the fade-out of a clip; false when the clip is silent already or the fade is 0, in
    // which case the caller removes it at once.
    static bool begin_fade_out(PlayingClip& clip, float seconds);
    // Removes the clips of `ids`, telling the output each one stopped, or played to its end.
    void remove_if_stopped(const std::vector<int>& ids, bool played_out = false);
    [[nodiscard]] float output_of(const PlayingClip& clip) const;

    float master_ = 1.0f;
    float music_ = 1.0f;
    float sound_effect_ = 1.0f;
    float ui_ = 1.0f;
    float player_music_ = 1.0f;
    float player_effects_ = 1.0f;
    std::vector<PlayingClip> playing_;
    int next_id_ = 1;
    std::uint64_t seen_loads_ = 0;
    std::map<std::string, std::optional<ClipInfo>, std::less<>> clips_;  ///< header cache; nullopt: refused
    std::unique_ptr<AudioOutput> output_;
};

}  // namespace audio
