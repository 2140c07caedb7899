// The audio controller: registration, set-up from the sound setting, its operations, the sound
// toggle and its hook, and the background music across scene changes.

#include <array>
#include "game/app/AudioClipFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/app/module.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/module.h"
#include "support/session_rig.h"

namespace {

using audio::AudioManager;
using audio::Category;
using audio::PlayingClip;
using game::AudioClipFiles;

// The tolerance for volumes reached by a fade. Silence is compared with exactly 0 instead, since a
// clip whose category volume is 0 must put out nothing at all.
constexpr float kNear = 1e-4f;
constexpr std::string_view kSoundOnOff = "SoundOnOff";

/// Asks for the background music from its start step, as the start-up scene does, or (with
/// `inAwake`) already from its awake step.
class StartsBackgroundMusic final : public engine::Component {
public:
    static constexpr std::string_view kType = "StartsBackgroundMusic";
    bool inAwake = false;
    // Lets scene data set the flag. Without it AudioStartInAwake could not ask for its music any
    // earlier than AudioStart does.
    void visit_fields(engine::FieldVisitor& v) override { v.field("inAwake", inAwake); }
    void awake() override {
        // Needs a controller that is already registered, so in a scene that sets the flag the
        // controller has to awake before this component.
        if (inAwake) AudioClipFiles::instance(world())->PlayBackgroundMusic();
    }
    void start() override {
        // Every awake step comes before the first start step, so the controller is registered by
        // now wherever it stands in the scene file.
        if (!inAwake) AudioClipFiles::instance(world())->PlayBackgroundMusic();
    }
};

// A world over the audio fixture: scenes AudioPlain (the controller alone), AudioNoStory (no story
// clips), AudioStart (controller, then a component that starts the background music),
// AudioStartLate (the same, the other way round in the file), AudioStartInAwake (music asked
// for from awake), AudioMenu (a second controller with other clips)
// and AudioGame (nothing audible); sounds click (0.2 s), background, story1, story2.
struct Rig : sortie_test::SessionRig {
    explicit Rig(std::optional<std::int32_t> sound_on_off = std::nullopt)
        : SessionRig(std::array{audio::module(), game::app_module(), test_module()}, options()) {
        if (sound_on_off) store.set_int(kSoundOnOff, *sound_on_off);
    }

    /// Loads the first scene and runs its first frame (registration, then the start steps).
    void boot(std::string_view scene) {
        const std::string error = world.load_scene_now(scene);
        if (!error.empty()) throw std::runtime_error(error);
        driver.frame();
    }
    /// Loads another scene through the frame loop.
    void go(std::string_view scene) {
        const std::uint64_t loads = world.scene_loads();
        world.load_scene(scene);
        driver.frame();
        if (world.scene_loads() == loads) throw std::runtime_error("scene " + std::string(scene) + " did not load");
    }

    AudioManager& audio() { return AudioManager::get(world); }
    AudioClipFiles& controller() {
        AudioClipFiles* registered = AudioClipFiles::instance(world);
        if (registered == nullptr) throw std::runtime_error("no registered AudioClipFiles");
        return *registered;
    }
    // Gives null once the clip has ended or been cut, so this is the form to use where a clip is
    // expected to be gone; playing() throws instead.
    const PlayingClip* clip(int id) { return audio().find(id); }
    const PlayingClip& playing(int id) {
        const PlayingClip* c = clip(id);
        if (c == nullptr) throw std::runtime_error("clip " + std::to_string(id) + " is not playing");
        return *c;
    }
    // The pointers lead into the manager's own list and copy nothing, so the tests ask again after
    // running frames instead of keeping an old result.
    std::vector<const PlayingClip*> music() {
        std::vector<const PlayingClip*> out;
        for (const PlayingClip& c : audio().playing()) {
            if (c.category == Category::music) out.push_back(&c);
        }
        return out;
    }
    // These are the category volumes the setting controls, not what a clip puts out; clips take
    // them up in the next frame step.
    void expect_sound_volumes(float v) {
        EXPECT_FLOAT_EQ(audio().volume(Category::music), v);
        EXPECT_FLOAT_EQ(audio().volume(Category::sound_effect), v);
        EXPECT_FLOAT_EQ(audio().volume(Category::ui), v);
        EXPECT_FLOAT_EQ(audio().master_volume(), 1.0f) << "the master volume is never changed";
    }
    // A missing key reads as -1, which is neither the 0 nor the 1 that the controller writes.
    std::int32_t stored() const { return store.get_int(kSoundOnOff, -1); }

    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = std::string(SORTIE_TEST_DIR) + "/game/fixtures/audio";
        o.record_log = true;
        return o;
    }
    // Adds the test's own component to the registry so that the fixture scenes can build it; the
    // module takes no part in anything else.
    static engine::Module test_module() {
        return {.name = "test",
                .components = [](engine::ComponentRegistry& r) { r.add<StartsBackgroundMusic>(); },
                .script_commands = nullptr,
                .on_world = nullptr,
                .keys = nullptr};
    }
};

// Holds nothing, because the sound setting has to be in the store before the first scene. Each
// test or case builds its own Rig with the value it needs.
class AudioClipFilesTest : public ::testing::Test {};

// ---- Set-up and the sound setting ----

TEST_F(AudioClipFilesTest, SetUpFollowsTheStoredSettingAndOneToggleFlipsIt) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> before;
        std::int32_t after_start;
        float volumes;
        std::int32_t after_toggle;
        float toggled_volumes;
    };
    // Only a missing key is written at start, as 1; a stored value stays as it is, and anything
    // but 0 means on. A stored 2 gives volumes of 1 and is still 2 after the start, then the
    // toggle writes 0. The toggle stores only 0 or 1.
    const std::vector<Case> cases = {
        {"first start", std::nullopt, 1, 1.0f, 0, 0.0f},
        {"sound off", 0, 0, 0.0f, 1, 1.0f},
        {"sound on", 1, 1, 1.0f, 0, 0.0f},
        {"any non-zero value is on", 2, 2, 1.0f, 0, 0.0f},
        {"negative is on too", -1, -1, 1.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.before);
        rig.boot("AudioPlain");
        EXPECT_EQ(rig.stored(), c.after_start);
        rig.expect_sound_volumes(c.volumes);

        ASSERT_TRUE(rig.controller().call_handler("SettingGlobalSoundAndMusicVolume"));
        EXPECT_EQ(rig.stored(), c.after_toggle);
        rig.expect_sound_volumes(c.toggled_volumes);
    }
}

TEST_F(AudioClipFilesTest, SetUpStartsEveryClipSilentlyAndOnlyTheLastMusicStays) {
    {
        SCOPED_TRACE("with story clips");
        Rig rig;
        rig.boot("AudioPlain");
        AudioClipFiles& a = rig.controller();
        ASSERT_EQ(a.storyMusicFileId.size(), 2U);
        const PlayingClip& click = rig.playing(a.uiButtonSoundFileId);
        EXPECT_EQ(click.clip, "click");
        EXPECT_EQ(click.category, Category::ui);
        // The click is in the interface category, so the music starts that follow it do not stop
        // it. It is still there after the boot frame, but silent.
        EXPECT_EQ(click.volume, 0.0f);
        // Each music start stopped the one before; silent clips go at once.
        EXPECT_EQ(rig.clip(a.bankgroundMusicFileId), nullptr);
        EXPECT_EQ(rig.clip(a.storyMusicFileId[0]), nullptr);
        const auto music = rig.music();
        // Set-up starts the background, then story1, then story2, all at volume 0. Each start
        // stops the music before it, and a silent clip has nothing to fade, so one entry is left:
        // story2.
        ASSERT_EQ(music.size(), 1U);
        EXPECT_EQ(music[0]->id, a.storyMusicFileId[1]);
        EXPECT_EQ(music[0]->clip, "story2");
        EXPECT_TRUE(music[0]->loop);
        EXPECT_FALSE(music[0]->persist);
        EXPECT_EQ(music[0]->target, 0.0f);
        // Frames run at sixty a second, so this is two seconds, longer than a fade. A clip that
        // was slowly fading in would be heard by now.
        rig.frames(120);
        EXPECT_EQ(rig.music()[0]->output, 0.0f) << "it runs silently";
    }
    {
        SCOPED_TRACE("without story clips");
        Rig rig;
        rig.boot("AudioNoStory");
        AudioClipFiles& a = rig.controller();
        EXPECT_TRUE(a.storyMusicFileId.empty());
        const auto music = rig.music();
        ASSERT_EQ(music.size(), 1U);
        // With no story clips the background music is itself the last one started, so it stays. It
        // persists across scenes, which a story clip does not.
        EXPECT_EQ(music[0]->id, a.bankgroundMusicFileId);
        EXPECT_EQ(music[0]->clip, "background");
        EXPECT_TRUE(music[0]->persist);
        EXPECT_EQ(music[0]->target, 0.0f);
    }
}

TEST_F(AudioClipFilesTest, WithSoundOffMusicRunsSilentlyUntilTheToggle) {
    // A clip's own volume and its output are different things. The music fades in to 0.6 with
    // sound off, but a category volume of 0 makes its output 0; the toggle sets the category to 1
    // and the output becomes 0.6 with no new fade.
    Rig rig(0);
    rig.boot("AudioStart");
    rig.frames(90);
    const int bg = rig.controller().bankgroundMusicFileId;
    EXPECT_NEAR(rig.playing(bg).volume, 0.6f, kNear) << "the music plays and has faded in";
    EXPECT_EQ(rig.playing(bg).output, 0.0f);

    rig.controller().SettingGlobalSoundAndMusicVolume();
    rig.frames(1);
    EXPECT_NEAR(rig.playing(bg).output, 0.6f, kNear);
    EXPECT_EQ(rig.stored(), 1);
}

TEST_F(AudioClipFilesTest, PauseAndResumeChangeTheMusicVolumeAloneAndStoreNothing) {
    struct Case {
        const char* name;
        std::int32_t sound_on_off;
        float other_volumes;
    };
    // Each setting is tried against both operations. With sound off, resuming makes the music
    // audible while clicks and effects stay at 0; with sound on, pausing silences the music while
    // they stay at 1. The stored setting keeps its value either way.
    for (const Case& c : std::vector<Case>{{"sound off", 0, 0.0f}, {"sound on", 1, 1.0f}}) {
        SCOPED_TRACE(c.name);
        Rig rig(c.sound_on_off);
        rig.boot("AudioStart");
        rig.frames(90);
        const int bg = rig.controller().bankgroundMusicFileId;

        ASSERT_TRUE(rig.controller().call_handler("ResumeAllMusic"));
        rig.frames(1);
        EXPECT_NEAR(rig.playing(bg).output, 0.6f, kNear) << "audible whatever the setting";
        EXPECT_EQ(rig.stored(), c.sound_on_off);
        EXPECT_FLOAT_EQ(rig.audio().volume(Category::ui), c.other_volumes);
        EXPECT_FLOAT_EQ(rig.audio().volume(Category::sound_effect), c.other_volumes);

        ASSERT_TRUE(rig.controller().call_handler("PauseAllMusic"));
        rig.frames(1);
        EXPECT_EQ(rig.playing(bg).output, 0.0f);
        // The clip's own volume is untouched; only the music category went to 0. A stopped clip
        // would be fading out or gone from the list.
        EXPECT_NEAR(rig.playing(bg).volume, 0.6f, kNear) << "paused, not stopped";
        EXPECT_EQ(rig.stored(), c.sound_on_off);
        EXPECT_FLOAT_EQ(rig.audio().volume(Category::ui), c.other_volumes);
    }
}

// ---- Music across scenes ----

TEST_F(AudioClipFilesTest, TheBackgroundMusicPlaysOnThroughSceneChanges) {
    Rig rig;
    rig.boot("AudioStart");
    const int bg = rig.controller().bankgroundMusicFileId;
    ASSERT_NE(rig.clip(bg), nullptr);
    // Lets the fade-in finish first. From then on, music that was restarted by a scene change
    // would show as an output below 0.6.
    rig.frames(60);
    // Covers a scene with a second controller, a scene with nothing audible, the same scene loaded
    // twice in a row, and the way back.
    for (std::string_view scene : {"AudioMenu", "AudioGame", "AudioGame", "AudioMenu"}) {
        SCOPED_TRACE(std::string(scene));
        rig.go(scene);
        rig.frames(1);
        ASSERT_NE(rig.clip(bg), nullptr);
        EXPECT_FALSE(rig.playing(bg).stopping);
        EXPECT_NEAR(rig.playing(bg).output, 0.6f, kNear);
        EXPECT_EQ(rig.music().size(), 1U);
    }
}

TEST_F(AudioClipFilesTest, StoryMusicStopsTheBackgroundMusicForGoodAndEndsWithItsScene) {
    Rig rig;
    rig.boot("AudioStart");
    rig.frames(90);
    AudioClipFiles& a = rig.controller();
    const int bg = a.bankgroundMusicFileId;

    a.PlayStoryMusic(0);
    // Read after the call, because each start gives the clip a new id; the one from set-up belongs
    // to a silent clip that is already gone.
    const int story = a.storyMusicFileId[0];
    // The old music is only marked as stopping at this point. It stays in the list while it fades
    // and is gone after the sixty frames below.
    EXPECT_TRUE(rig.playing(bg).stopping);
    EXPECT_EQ(rig.playing(story).clip, "story1");
    EXPECT_FALSE(rig.playing(story).persist);
    rig.frames(60);
    EXPECT_EQ(rig.clip(bg), nullptr) << "faded out over one second";
    EXPECT_NEAR(rig.playing(story).output, 1.0f, kNear);
    rig.frames(240);
    ASSERT_EQ(rig.music().size(), 1U) << "the background music does not come back by itself";
    EXPECT_EQ(rig.music()[0]->id, story);

    // A story clip does not persist, so the scene change ends it, and AudioGame starts nothing in
    // its place.
    rig.go("AudioGame");
    EXPECT_TRUE(rig.music().empty());
}

TEST_F(AudioClipFilesTest, AStoryIndexOutsideTheListIsRefused) {
    Rig rig;
    rig.boot("AudioStart");
    const int bg = rig.controller().bankgroundMusicFileId;
    // The fixture has two story clips, so 0 and 1 are valid and these are the nearest indexes on
    // either side. The index is checked before any music is touched, which is why the background
    // is not stopping.
    for (std::int32_t index : {-1, 2}) {
        rig.controller().PlayStoryMusic(index);
        EXPECT_FALSE(rig.playing(bg).stopping);
        EXPECT_EQ(rig.log.lines().back(), "AudioClipFiles: no story clip " + std::to_string(index) + " (2 clips)");
    }
}

TEST_F(AudioClipFilesTest, SetUpBeforeTheStartUpStepLeavesTheBackgroundMusicRunning) {
    struct Case {
        const char* scene;
        bool background_heard;
    };
    const std::vector<Case> cases = {
        {"AudioStart", true},
        // The controller keeps its object when it registers, and kept objects start first, so
        // its set-up runs first even when the start-up step stands before it in the file.
        {"AudioStartLate", true},
        // Asking from awake comes before every start: set-up's silent starts then stop the music
        // that was just asked for.
        {"AudioStartInAwake", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Rig rig;
        rig.boot(c.scene);
        rig.frames(120);
        bool heard = false;
        for (const PlayingClip* m : rig.music()) {
            // The name alone is not enough, since a silent background clip can be in the list. The
            // limit of 0.5 lies between silence and the full 0.6, which the fade has reached after
            // 120 frames.
            if (m->clip == "background" && m->output > 0.5f) heard = true;
        }
        EXPECT_EQ(heard, c.background_heard);
    }
}

// ---- The click ----

TEST_F(AudioClipFilesTest, AClickFollowsTheInterfaceVolumeInTheNextFrame) {
    Rig rig;
    rig.boot("AudioPlain");
    // The menu's sound button: the click, then the toggle.
    ASSERT_TRUE(rig.controller().call_handler("PlayUIButtonSound"));
    // Read after the click, which replaced the silent one from set-up. The sound lasts 0.2
    // seconds, or twelve frames, so it is still playing at every check below.
    const int click = rig.controller().uiButtonSoundFileId;
    rig.frames(1);
    EXPECT_NEAR(rig.playing(click).output, 1.0f, kNear);

    rig.controller().SettingGlobalSoundAndMusicVolume();
    EXPECT_NEAR(rig.playing(click).output, 1.0f, kNear) << "volumes reach the clips in the frame step";
    rig.frames(1);
    // playing() throws for a clip that is gone, so this also shows that the click is silenced, not
    // removed from the list.
    EXPECT_EQ(rig.playing(click).output, 0.0f) << "switching sound off cuts the click";
}

TEST_F(AudioClipFilesTest, EachClickCutsTheOneStillPlaying) {
    Rig rig;
    rig.boot("AudioPlain");
    rig.controller().PlayUIButtonSound();
    const int first = rig.controller().uiButtonSoundFileId;
    // Two of the clip's twelve frames, so the first click cannot have ended by itself before the
    // second one comes.
    rig.frames(2);
    rig.controller().PlayUIButtonSound();
    const int second = rig.controller().uiButtonSoundFileId;
    EXPECT_NE(first, second);
    // No frame has run since the second click, so the first was removed at once, without a fade.
    EXPECT_EQ(rig.clip(first), nullptr);
    EXPECT_NE(rig.clip(second), nullptr);
}

// ---- The toggle's hook ----

TEST_F(AudioClipFilesTest, TheToggleWorksWithOrWithoutAHookAndTheHookRunsLast) {
    // What the hook saw at the moment it was called. The values are copied because the second
    // toggle changes the store and the volumes again before they are checked.
    struct Seen {
        bool soundOn;
        std::int32_t stored;
        float music;
    };
    for (const bool with_hook : {false, true}) {
        SCOPED_TRACE(with_hook ? "hook installed" : "no hook");
        Rig rig;
        rig.boot("AudioGame");  // no controller in the scene: one made by hand, no menu anywhere
        engine::GameObject& o = rig.world.create("Audio");
        AudioClipFiles& a = o.add<AudioClipFiles>();
        std::vector<Seen> seen;
        if (with_hook) {
            AudioClipFiles::SetSoundToggleHook(rig.world, [&](engine::World& w, bool soundOn) {
                seen.push_back(
                    {soundOn, w.store().get_int(kSoundOnOff, -1), AudioManager::get(w).volume(Category::music)});
            });
        }
        // Runs the start step of the controller made above, which finds no setting and stores 1.
        // That is why the first toggle gives 0 and the second gives 1.
        rig.frames(1);
        a.SettingGlobalSoundAndMusicVolume();
        EXPECT_EQ(rig.stored(), 0);
        rig.expect_sound_volumes(0.0f);
        a.SettingGlobalSoundAndMusicVolume();
        EXPECT_EQ(rig.stored(), 1);
        rig.expect_sound_volumes(1.0f);
        if (with_hook) {
            ASSERT_EQ(seen.size(), 2U);
            // The hook is handed the new state, not the one the toggle left: sound was on, so the
            // first call says off.
            EXPECT_FALSE(seen[0].soundOn);
            EXPECT_EQ(seen[0].stored, 0) << "after the new setting is stored";
            EXPECT_EQ(seen[0].music, 0.0f) << "after the volumes are set";
            EXPECT_TRUE(seen[1].soundOn);
            EXPECT_EQ(seen[1].stored, 1);
            EXPECT_EQ(seen[1].music, 1.0f);
        }
    }
}

// ---- Registration ----

TEST_F(AudioClipFilesTest, ASecondControllerInALaterSceneRemovesItself) {
    Rig rig;
    rig.boot("AudioStart");
    AudioClipFiles* first = AudioClipFiles::instance(rig.world);
    const int bg = first->bankgroundMusicFileId;
    rig.frames(30);

    rig.go("AudioMenu");
    EXPECT_EQ(AudioClipFiles::instance(rig.world), first);
    // The later scene's own controller object. The frame inside go() is enough for it to be gone.
    EXPECT_EQ(rig.world.find("AudioCopy"), nullptr);
    EXPECT_NE(rig.world.find("AudioClipFiles"), nullptr) << "the registered one was kept";
    // Had the copy's set-up run, its silent starts would have stopped the background music.
    ASSERT_NE(rig.clip(bg), nullptr);
    EXPECT_FALSE(rig.playing(bg).stopping);
    // The copy names other clips in its scene data, so a registered controller that had taken them
    // over would no longer say "click".
    EXPECT_EQ(first->uiButtonClickAudioClip, "click");
    rig.controller().PlayUIButtonSound();
    EXPECT_EQ(rig.playing(first->uiButtonSoundFileId).clip, "click");
}

TEST_F(AudioClipFilesTest, TwoWorldsSideBySideEachHaveTheirOwnController) {
    Rig one;
    one.boot("AudioPlain");
    // Starts with sound off while the first world is alive with sound on. A controller or volumes
    // shared between worlds would give both the same values in the checks below.
    Rig two(0);
    two.boot("AudioPlain");
    AudioClipFiles* first = AudioClipFiles::instance(one.world);
    AudioClipFiles* second = AudioClipFiles::instance(two.world);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(&second->world(), &two.world);
    one.expect_sound_volumes(1.0f);
    two.expect_sound_volumes(0.0f);
    {
        // This world ends while the other two are still alive, and its clean-up may clear only its
        // own registration.
        Rig gone;
        gone.boot("AudioPlain");
    }
    EXPECT_EQ(AudioClipFiles::instance(one.world), first) << "another world's end leaves this one's alone";
}

}  // namespace
