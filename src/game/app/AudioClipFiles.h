#pragma once
// The audio controller: the interface click, the background music and the story music, played
// through the world's audio manager, and the player's one sound setting ("SoundOnOff"), which
// drives the manager's music, sound-effect and interface volumes together.
//
// One registered controller per world: the first one created registers and survives scene
// loads; a later copy removes its object on creation. Every operation works on the clips and ids
// of the registered controller, whichever copy it is called on.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {
class World;
}

namespace game {

class AudioClipFiles final : public engine::Component {
public:
    static constexpr std::string_view kType = "AudioClipFiles";

    /// The world's registered controller; null until one is created, and again once it is
    /// destroyed.
    [[nodiscard]] static AudioClipFiles* instance(const engine::World& world);

    std::string uiButtonClickAudioClip;            ///< set in the scene file: a clip name
    std::string backgroundMusicAudioClip;          ///< set in the scene file: a clip name
    std::vector<std::string> storyMusicAudioClip;  ///< set in the scene file; may be empty
    std::int32_t uiButtonSoundFileId = 0;          ///< id of the click last started
    std::int32_t bankgroundMusicFileId = 0;        ///< id of the background music last started
    std::vector<std::int32_t> storyMusicFileId;    ///< one id per story clip, sized at set-up

    /// The last step of the sound toggle, run after the new setting is stored and the volumes
    /// are set; `soundOn` is the new setting. Installed per world by whoever owns the step (it
    /// finds what it needs through the world, so it holds no pointer into a scene); none by
    /// default.
    using SoundToggleHook = std::function<void(engine::World& world, bool soundOn)>;
    static void SetSoundToggleHook(engine::World& world, SoundToggleHook hook);

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    void awake() override;
    void start() override;
    void on_destroy() override;

    void PlayUIButtonSound();
    void PlayBackgroundMusic();
    /// Expects 0 <= storyIndex < storyMusicAudioClip.size(); another index is logged and ignored.
    void PlayStoryMusic(std::int32_t storyIndex);
    /// Silences music (the music volume alone); stores nothing.
    void PauseAllMusic();
    /// Restores the music volume to 1.0 whatever the sound setting holds; stores nothing.
    void ResumeAllMusic();
    /// Toggles the sound setting: flips "SoundOnOff", sets the three category volumes to match,
    /// then runs the toggle hook.
    void SettingGlobalSoundAndMusicVolume();

private:
    // The controller that operations act on: the registered one, or this one when none is.
    AudioClipFiles& registered();
    void SetUp();
};

}  // namespace game
