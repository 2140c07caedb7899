#include "game/app/AudioClipFiles.h"

#include "engine/world.h"
#include "game/data/StaticKey.h"
#include "platform/audio/audio_manager.h"

namespace game {

namespace {

// Every music start in this controller fades in, fades out and fades the playing music out over
// the same time.
constexpr float kFade = 1.0f;
constexpr float kBackgroundVolume = 0.6f;

void set_sound_volumes(audio::AudioManager& audio, float v) {
    audio.set_volume(audio::Category::music, v);
    audio.set_volume(audio::Category::sound_effect, v);
    audio.set_volume(audio::Category::ui, v);
}

}  // namespace

AudioClipFiles* AudioClipFiles::instance(const engine::World& world) { return world.single<AudioClipFiles>(); }

void AudioClipFiles::SetSoundToggleHook(engine::World& world, SoundToggleHook hook) {
    world.context().get_or_emplace<SoundToggleHook>() = std::move(hook);
}

void AudioClipFiles::visit_fields(engine::FieldVisitor& v) {
    v.field("uiButtonClickAudioClip", uiButtonClickAudioClip);
    v.field("backgroundMusicAudioClip", backgroundMusicAudioClip);
    v.field("storyMusicAudioClip", storyMusicAudioClip);
}

void AudioClipFiles::visit_handlers(engine::Handlers& h) {
    h.on("PlayUIButtonSound", [this] { PlayUIButtonSound(); })
        .on("PlayBackgroundMusic", [this] { PlayBackgroundMusic(); })
        .on("PauseAllMusic", [this] { PauseAllMusic(); })
        .on("ResumeAllMusic", [this] { ResumeAllMusic(); })
        .on("SettingGlobalSoundAndMusicVolume", [this] { SettingGlobalSoundAndMusicVolume(); });
}

void AudioClipFiles::awake() { (void)world().claim_single(*this); }

void AudioClipFiles::on_destroy() { world().release_single(*this); }

void AudioClipFiles::start() {
    // A copy that removes itself never gets here (the engine starts no component that is about
    // to be destroyed); the check keeps set-up to the registered controller all the same.
    if (instance(world()) == this) SetUp();
}

AudioClipFiles& AudioClipFiles::registered() {
    AudioClipFiles* holder = instance(world());
    return holder != nullptr ? *holder : *this;
}

void AudioClipFiles::SetUp() {
    engine::Store& store = world().store();
    // The first value is the key's default, written so the store says what every reader assumes.
    if (!store.has_key(StaticKey::SoundOnOff)) store.set(StaticKey::SoundOnOff, StaticKey::SoundOnOff.default_value);
    auto& audio = audio::AudioManager::get(world());
    set_sound_volumes(audio, store.get(StaticKey::SoundOnOff) != 0 ? 1.0f : 0.0f);
    storyMusicFileId.resize(storyMusicAudioClip.size());
    // The clips start silently; each music start stops the one before, so only the last one
    // stays, and a later PlayBackgroundMusic replaces it.
    uiButtonSoundFileId = audio.play_ui_sound(uiButtonClickAudioClip, 0.0f);
    bankgroundMusicFileId = audio.play_music(backgroundMusicAudioClip, 0.0f, true, true, kFade, kFade, kFade);
    for (std::size_t i = 0; i < storyMusicAudioClip.size(); ++i) {
        storyMusicFileId[i] = audio.play_music(storyMusicAudioClip[i], 0.0f, true, false, kFade, kFade, kFade);
    }
}

void AudioClipFiles::PlayUIButtonSound() {
    AudioClipFiles& self = registered();
    auto& audio = audio::AudioManager::get(self.world());
    audio.stop_all_ui_sounds();
    self.uiButtonSoundFileId = audio.play_ui_sound(self.uiButtonClickAudioClip, 1.0f);
}

void AudioClipFiles::PlayBackgroundMusic() {
    AudioClipFiles& self = registered();
    auto& audio = audio::AudioManager::get(self.world());
    audio.stop_all_music();
    self.bankgroundMusicFileId =
        audio.play_music(self.backgroundMusicAudioClip, kBackgroundVolume, true, true, kFade, kFade, kFade);
}

void AudioClipFiles::PlayStoryMusic(std::int32_t storyIndex) {
    AudioClipFiles& self = registered();
    // The story list is scene data: an index past its end is refused, not followed.
    if (storyIndex < 0 || static_cast<std::size_t>(storyIndex) >= self.storyMusicAudioClip.size()) {
        self.world().log().write("AudioClipFiles: no story clip " + std::to_string(storyIndex) + " (" +
                                 std::to_string(self.storyMusicAudioClip.size()) + " clips)");
        return;
    }
    const auto index = static_cast<std::size_t>(storyIndex);
    // Before set-up has run the ids are not sized yet.
    if (self.storyMusicFileId.size() < self.storyMusicAudioClip.size()) {
        self.storyMusicFileId.resize(self.storyMusicAudioClip.size());
    }
    auto& audio = audio::AudioManager::get(self.world());
    audio.stop_all_music();
    self.storyMusicFileId[index] =
        audio.play_music(self.storyMusicAudioClip[index], 1.0f, true, false, kFade, kFade, kFade);
}

void AudioClipFiles::PauseAllMusic() {
    audio::AudioManager::get(registered().world()).set_volume(audio::Category::music, 0.0f);
}

void AudioClipFiles::ResumeAllMusic() {
    audio::AudioManager::get(registered().world()).set_volume(audio::Category::music, 1.0f);
}

void AudioClipFiles::SettingGlobalSoundAndMusicVolume() {
    engine::World& w = registered().world();
    engine::Store& store = w.store();
    auto& audio = audio::AudioManager::get(w);
    const bool soundOn = store.get(StaticKey::SoundOnOff) == 0;
    set_sound_volumes(audio, soundOn ? 1.0f : 0.0f);
    store.set(StaticKey::SoundOnOff, soundOn ? 1 : 0);
    // Copied: the hook may install another one.
    if (const SoundToggleHook* hook = w.context().find<SoundToggleHook>(); hook != nullptr && *hook)
        (*hook)(w, soundOn);
}

}  // namespace game
