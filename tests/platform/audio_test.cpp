// The audio manager: fades stepped per frame in real time, output = own × category × master,
// stops, scene changes, ids, clip files and the output seam.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/wav.h"
#include "support/scratch_dir.h"

namespace {

using audio::AudioManager;
using audio::Category;
using audio::kNoAudio;
using audio::PlayingClip;

// The engine's fixed step, a sixtieth of a second: 30 frames make half a second in the counts
// below.
constexpr double kFrame = engine::kFrameStep;

// ---- WAV bytes ----

std::string u16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// The low half goes first, and each half puts its own low byte first, which gives the
// little-endian order that WAV uses.
std::string u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v & 0xFFFF)) + u16(static_cast<std::uint16_t>(v >> 16));
}

// A chunk; `claimed` overrides the size written in its header (a truncated file).
std::string chunk(std::string_view id, const std::string& body, std::optional<std::uint32_t> claimed = {}) {
    std::string out(id);
    // The size leaves out the pad byte added below. A claimed size may exceed the body, which
    // looks like a file cut off part-way.
    out += u32(claimed.value_or(static_cast<std::uint32_t>(body.size())));
    out += body;
    // A chunk must fill an even number of bytes. No pad is added when the size is claimed, because
    // a cut-off file ends where its data ends.
    if (body.size() % 2 == 1 && !claimed) out += '\0';
    return out;
}

std::string fmt_chunk(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    // Bytes per frame, for example 2 × 16 / 8 = 4 for 16-bit stereo. With 4-bit mono it comes to
    // 0.
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return chunk("fmt ", u16(format) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits));
}

std::string riff(const std::string& chunks, std::string_view magic = "RIFF") {
    // The 4 counts the "WAVE" tag, which belongs to the RIFF body. Another magic makes a file that
    // is sound in every other way but must still be refused.
    return std::string(magic) + u32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// Mono 16-bit silence of `seconds` at a low rate, so long clips stay small on disk.
std::string mono_clip(double seconds, std::uint32_t rate = 1000) {
    // Adding 0.5 rounds to the nearest frame, so a product that falls just short of a whole number
    // does not lose one: 0.1 s at 1000 per second gives 100 frames.
    const auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    return riff(fmt_chunk(1, 1, rate, 16) + chunk("data", std::string(frames * 2, '\0')));
}

// ---- A world over a scratch assets folder ----

struct ScratchDir : sortie_test::ScratchDir {
    ScratchDir() : sortie_test::ScratchDir("sortie-audio") {}
};

/// Plays non-persisting music from its start step: a clip that a new scene starts.
class StartsMusic final : public engine::Component {
public:
    static constexpr std::string_view kType = "StartsMusic";
    std::string clip;
    // Keeps the id from start, so a test can ask the manager about this very clip. Until then it
    // is kNoAudio.
    int played = kNoAudio;
    // Ties the "clip" member of the scene's JSON to this field; the Yard scene names its song
    // through it.
    void visit_fields(engine::FieldVisitor& v) override { v.field("clip", clip); }
    void start() override { played = AudioManager::get(world()).play_music(clip, 1.0f, true, false, 0, 0, 0); }
};

struct Rig {
    // The initialisers can use dir, registry, store and log because those members are declared
    // above world, and C++ initialises members in the order of their declaration.
    Rig() : log(engine::Log::null_sink()), world(registry, store, log, engine::WorldOptions{.assets = dir.root()}) {
        registry.add<StartsMusic>();
        // Without recording, log.lines() would have nothing for audio_log to search, as the sink
        // discards what it is given.
        log.set_recording(true);
        // The ten-second clips outlast the tests that play them, so when one disappears, something
        // removed it. The "tenth" clip lasts six frames for tests of natural ends, and "bad" is a
        // file that exists but is no WAV.
        dir.write("sounds/song.wav", mono_clip(10.0));
        dir.write("sounds/hymn.wav", mono_clip(10.0));
        dir.write("sounds/long.wav", mono_clip(10.0));
        dir.write("sounds/tenth.wav", mono_clip(0.1));
        dir.write("sounds/bad.wav", "not a sound at all");
        dir.write("scenes/Hall.json", R"({"objects": [{"name": "Lamp"}]})");
        dir.write("scenes/Cellar.json", R"({"objects": [{"name": "Barrel"}]})");
        dir.write("scenes/Yard.json",
                  R"({"objects": [{"name": "Band", "components": [{"type": "StartsMusic", "clip": "hymn"}]}]})");
    }

    AudioManager& audio() { return AudioManager::get(world); }
    void frames(int n, double step = kFrame) {
        driver.run(n, {}, step);
    }
    const PlayingClip& clip(int id) {
        const PlayingClip* c = audio().find(id);
        if (c == nullptr) throw std::runtime_error("clip " + std::to_string(id) + " is not playing");
        return *c;
    }
    bool plays(int id) { return audio().find(id) != nullptr; }
    std::vector<std::string> audio_log() const {
        std::vector<std::string> out;
        for (const auto& l : log.lines()) {
            if (l.rfind("audio:", 0) == 0) out.push_back(l);
        }
        return out;
    }

    ScratchDir dir;
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log;
    engine::World world;
    engine::FrameDriver driver{world};
};

// Wide enough for the rounding of many small float steps, yet far below the change of one frame in
// these fades, the smallest of which is about 0.008.
constexpr float kNear = 1e-4f;

// ---- Fades ----

TEST(AudioFade, OwnVolumeMovesTowardsItsTargetFrameByFrame) {
    struct Step {
        int after_frames;
        float volume;
    };
    struct Case {
        const char* name;
        float fade_in;
        float volume;
        std::vector<Step> steps;
    };
    // The fade covers the whole way in the given time, so its speed depends on the volume: to 0.6
    // in one second is 0.01 per frame, and to 1 in half a second is 1/30 per frame. Past the
    // target the volume holds. A fade of 0 starts at full volume before any frame has run.
    const std::vector<Case> cases = {
        {"one second to 0.6", 1.0f, 0.6f, {{0, 0.0f}, {1, 0.01f}, {30, 0.3f}, {59, 0.59f}, {60, 0.6f}, {90, 0.6f}}},
        {"half a second to 1", 0.5f, 1.0f, {{0, 0.0f}, {1, 1.0f / 30}, {15, 0.5f}, {30, 1.0f}, {31, 1.0f}}},
        {"no fade", 0.0f, 0.8f, {{0, 0.8f}, {1, 0.8f}}},
        {"silent start stays silent", 1.0f, 0.0f, {{0, 0.0f}, {60, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int id = rig.audio().play_music("song", c.volume, true, false, c.fade_in, 1.0f, 1.0f);
        int done = 0;
        for (const Step& s : c.steps) {
            // The steps count from the start, so only the difference is run: for 0, 1 and 30 that
            // is 0, 1 and then 29 frames.
            rig.frames(s.after_frames - done);
            done = s.after_frames;
            SCOPED_TRACE("after " + std::to_string(done) + " frames");
            EXPECT_NEAR(rig.clip(id).volume, s.volume, kNear);
            EXPECT_NEAR(rig.clip(id).output, s.volume, kNear);  // every global volume is 1
        }
    }
}

TEST(AudioFade, RunsOnRealFrameTimeSoAPausedGameStillFades) {
    Rig rig;
    // A scale of 0 stops game time. A fade on scaled time would stay at 0 for the whole test.
    rig.world.time().scale = 0.0f;
    const int id = rig.audio().play_music("song", 1.0f, true, false, 1.0f, 1.0f, 1.0f);
    rig.frames(30);
    EXPECT_NEAR(rig.clip(id).volume, 0.5f, kNear);
    // Longer frames fade further each.
    rig.frames(2, 0.2);
    // Two frames of 0.2 s add 0.4 to the 0.5 reached so far. A fade that counted frames and not
    // time would add only 2/60.
    EXPECT_NEAR(rig.clip(id).volume, 0.9f, kNear);
    // The playing position follows the same real time, so a paused game does not hold the clip
    // back either.
    EXPECT_NEAR(rig.clip(id).position, 0.5 + 0.4, 1e-9);
}

// ---- Output volume ----

TEST(AudioOutput, IsOwnVolumeTimesCategoryVolumeTimesMaster) {
    struct Case {
        const char* name;
        float master, music, effect, ui;
        float music_out, effect_out, ui_out;
    };
    // In the third row the music comes to 0.5 × 0.4 × 0.5 = 0.1 and the effect to 0.8 × 0.5 × 0.5
    // = 0.2. In the last row the master of 2 counts as 1, the music's -1 as 0 and the effects' 1.5
    // as 1, so no global volume can amplify a clip or turn it negative.
    const std::vector<Case> cases = {
        {"all full", 1, 1, 1, 1, 0.5f, 0.8f, 0.25f},
        {"categories apart", 1, 0.4f, 0.5f, 0.2f, 0.2f, 0.4f, 0.05f},
        {"master scales all", 0.5f, 0.4f, 0.5f, 0.2f, 0.1f, 0.2f, 0.025f},
        {"master off", 0, 1, 1, 1, 0, 0, 0},
        {"out of range clamped", 2.0f, -1.0f, 1.5f, 1, 0, 0.8f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        AudioManager& a = rig.audio();
        a.set_master_volume(c.master);
        a.set_volume(Category::music, c.music);
        a.set_volume(Category::sound_effect, c.effect);
        a.set_volume(Category::ui, c.ui);
        // The three clips have different own volumes, so a mix-up between categories would show in
        // the results. None fades in, so each is at its own volume from the start.
        const int music = a.play_music("song", 0.5f, true, false, 0, 1, 1);
        const int effect = a.play_sound("long", 0.8f);
        const int ui = a.play_ui_sound("long", 0.25f);
        rig.frames(1);
        EXPECT_NEAR(rig.clip(music).output, c.music_out, kNear);
        EXPECT_NEAR(rig.clip(effect).output, c.effect_out, kNear);
        EXPECT_NEAR(rig.clip(ui).output, c.ui_out, kNear);
    }
}

TEST(AudioOutput, FollowsAVolumeChangeAtTheNextFrameStep) {
    Rig rig;
    const int click = rig.audio().play_ui_sound("long");
    // Half-way through a one-second fade after 30 frames, so the volume change below lands in the
    // middle of a running fade.
    const int music = rig.audio().play_music("song", 1.0f, true, false, 1.0f, 1.0f, 1.0f);
    rig.frames(30);
    ASSERT_NEAR(rig.clip(click).output, 1.0f, kNear);
    ASSERT_NEAR(rig.clip(music).output, 0.5f, kNear);

    rig.audio().set_volume(Category::ui, 0.0f);
    rig.audio().set_volume(Category::music, 0.5f);
    EXPECT_NEAR(rig.clip(click).output, 1.0f, kNear) << "volumes are applied by the frame step";
    EXPECT_NEAR(rig.clip(music).output, 0.5f, kNear);

    rig.frames(1);
    // Exactly 0, since a product with a factor of 0 leaves no rounding error.
    EXPECT_EQ(rig.clip(click).output, 0.0f);
    // The fade moves the clip's own volume to 0.5 + 1/60 first, and the new category volume of 0.5
    // then scales that to about 0.258. Category volumes do not disturb the fade.
    EXPECT_NEAR(rig.clip(music).output, (0.5f + 1.0f / 60) * 0.5f, kNear) << "the fade goes on under the new volume";
    EXPECT_NEAR(rig.clip(click).volume, 1.0f, kNear) << "a category volume leaves the clip's own volume alone";
}

// ---- Stops ----

TEST(AudioStop, PlayingMusicFadesOutOverTheNewClipsFadeOutForPlayingMusic) {
    Rig rig;
    AudioManager& a = rig.audio();
    // This clip's own fade-out is 0.5 s, but that serves stop_all_music. Here it is ended by the
    // next play_music call, whose last argument of 0.25 s sets the pace.
    const int first = a.play_music("song", 1.0f, true, false, 0.0f, 0.5f, 1.0f);
    const int second = a.play_music("hymn", 0.5f, true, false, 0.0f, 1.0f, 0.25f);
    EXPECT_TRUE(rig.clip(first).stopping);
    EXPECT_NEAR(rig.clip(second).volume, 0.5f, kNear) << "the new clip starts at once";

    rig.frames(1);
    // From 1 to 0 in 0.25 s is 4 per second, or 4/60 per frame.
    EXPECT_NEAR(rig.clip(first).volume, 1.0f - 4.0f / 60, kNear);
    // After 14 frames the volume is still 1 - 56/60, about 0.07, so the clip must be there. The
    // next frame brings it to 0.
    rig.frames(13);
    EXPECT_TRUE(rig.plays(first));
    rig.frames(1);  // 15 frames: a quarter of a second
    EXPECT_FALSE(rig.plays(first)) << "a clip that faded out after a stop is removed";

    // The survivor goes over its own fade-out: 0.5 over one second.
    a.stop_all_music();
    // The speed comes from the volume at the time of the stop: 0.5 over one second, so 30 frames
    // leave 0.25.
    rig.frames(30);
    EXPECT_NEAR(rig.clip(second).volume, 0.25f, kNear);
    rig.frames(30);
    EXPECT_FALSE(rig.plays(second));
    EXPECT_TRUE(a.playing().empty());
}

TEST(AudioStop, ASecondStopShortensAFadeButNeverLengthensIt) {
    struct Case {
        const char* name;
        float first_fade;   // the stop_all_music fade (the clip's own fade-out)
        float second_fade;  // a later play_music's fade-out for playing music
        int frames_to_silence;
    };
    // Both rows end after 15 frames, the shorter of the two fades at 60 frames a second. If the
    // later stop simply won, the second row would take 60 frames.
    const std::vector<Case> cases = {
        {"shorter second stop wins", 1.0f, 0.25f, 15},
        {"longer second stop is ignored", 0.25f, 1.0f, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int id = rig.audio().play_music("song", 1.0f, true, false, 0.0f, c.first_fade, 0.0f);
        // The first stop uses the clip's own fade-out, and the play_music below is the second. No
        // frame runs between them, so both start from full volume.
        rig.audio().stop_all_music();
        rig.audio().play_music("hymn", 1.0f, true, false, 0.0f, 1.0f, c.second_fade);
        // One frame short of silence the clip must still play, and one more must remove it, which
        // pins the fade to the exact frame.
        rig.frames(c.frames_to_silence - 1);
        EXPECT_TRUE(rig.plays(id));
        rig.frames(1);
        EXPECT_FALSE(rig.plays(id));
    }
}

TEST(AudioStop, SilentOrUnfadedStopsRemoveAtOnce) {
    Rig rig;
    AudioManager& a = rig.audio();
    // Its target volume is 0, so although the next clip asks for a fade of 1 s there is nothing to
    // fade, and it goes within the call.
    const int silent = a.play_music("song", 0.0f, true, false, 1.0f, 1.0f, 1.0f);
    const int next = a.play_music("hymn", 1.0f, true, false, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(rig.plays(silent)) << "nothing to fade";
    // No frame runs in this whole test, so both removals happen inside the calls and not in the
    // frame step.
    a.stop_all_music();
    EXPECT_FALSE(rig.plays(next)) << "its own fade-out is 0";
}

TEST(AudioStop, InterfaceSoundsAndEffectsEndAtOnceAndOnlyTheirKind) {
    Rig rig;
    AudioManager& a = rig.audio();
    const int music = a.play_music("song", 1.0f, true, false, 0, 1, 1);
    // Looping, so that only a stop can end it and its removal below has a single cause.
    const int effect = a.play_sound("long", 1.0f, true);
    const int ui = a.play_ui_sound("long");
    a.stop_all_ui_sounds();
    EXPECT_FALSE(rig.plays(ui));
    EXPECT_TRUE(rig.plays(effect));
    EXPECT_TRUE(rig.plays(music));
    a.stop_all_sounds();
    EXPECT_FALSE(rig.plays(effect));
    EXPECT_TRUE(rig.plays(music));
    // Stopping the effects must not even begin a fade of the music.
    EXPECT_FALSE(rig.clip(music).stopping);
}

// ---- Clip ends ----

TEST(AudioClipEnd, NonLoopingClipsEndAfterTheirLengthLoopingOnesWrap) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because lambdas that capture nothing convert to one.
        int (*play)(AudioManager&);
        bool loops;
    };
    const std::vector<Case> cases = {
        {"interface sound", [](AudioManager& a) { return a.play_ui_sound("tenth"); }, false},
        {"music once", [](AudioManager& a) { return a.play_music("tenth", 1, false, false, 0, 1, 1); }, false},
        {"effect once", [](AudioManager& a) { return a.play_sound("tenth"); }, false},
        {"music looping", [](AudioManager& a) { return a.play_music("tenth", 1, true, false, 0, 1, 1); }, true},
        {"effect looping", [](AudioManager& a) { return a.play_sound("tenth", 1, true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const int id = c.play(rig.audio());
        EXPECT_NEAR(rig.clip(id).length, 0.1, 1e-9);
        // Five frames are about 0.083 s, short of the clip's 0.1 s, and the sixth reaches its end.
        // That frame removes a clip that plays once and takes a looping one back to position 0.
        rig.frames(5);
        EXPECT_TRUE(rig.plays(id));
        rig.frames(1);  // 0.1 s
        EXPECT_EQ(rig.plays(id), c.loops);
        if (c.loops) {
            rig.frames(4);
            // Counted from the wrap, so four frames after it the position is 4 × kFrame and not 10
            // × kFrame.
            EXPECT_NEAR(rig.clip(id).position, 4 * kFrame, 1e-6);
        }
    }
}

// ---- Scene changes ----

TEST(AudioSceneChange, PersistingMusicSurvivesEverythingElseIsDropped) {
    struct Case {
        const char* name;
        void (*change)(engine::World&);
        // False where the load is done by the time the call returns. That row reads the manager
        // with no frame between, so dropping the old clips cannot wait for its frame step.
        bool through_a_frame;
    };
    const std::vector<Case> cases = {
        {"another scene", [](engine::World& w) { w.load_scene("Cellar"); }, true},
        {"the same scene again", [](engine::World& w) { w.load_scene("Hall"); }, true},
        {"an asynchronous load", [](engine::World& w) { w.load_scene_async("Hall"); }, true},
        {"built at once, read before any frame", [](engine::World& w) { (void)w.load_scene_now("Cellar"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_EQ(rig.world.load_scene_now("Hall"), "");
        rig.frames(1);
        // This reference is compared after the load to show that the same manager survived and was
        // not built again.
        AudioManager& a = rig.audio();
        const int effect = a.play_sound("long", 1.0f, true);
        const int ui = a.play_ui_sound("long");
        // The next play_music sends this clip into a fade of 1 s, so at the scene change it is
        // both stopping and still sounding.
        const int fading = a.play_music("song", 1.0f, true, false, 0.0f, 1.0f, 1.0f);
        const int kept = a.play_music("hymn", 1.0f, true, true, 1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(rig.clip(fading).stopping);
        rig.frames(6);
        // An asynchronous load may take more than one frame, so the test runs frames until this
        // counter moves.
        const std::uint64_t loads = rig.world.scene_loads();

        c.change(rig.world);
        if (c.through_a_frame) {
            while (rig.world.scene_loads() == loads) rig.frames(1);
        }
        EXPECT_FALSE(rig.plays(effect));
        EXPECT_FALSE(rig.plays(ui));
        EXPECT_FALSE(rig.plays(fading)) << "not persisting, even while fading out";
        ASSERT_TRUE(rig.plays(kept));
        EXPECT_EQ(&rig.audio(), &a) << "the manager itself is kept across loads";
        // Read after the load, so the check below covers exactly one frame: the fade goes on from
        // where it stood and neither restarts nor jumps.
        const float before = rig.clip(kept).volume;
        rig.frames(1);
        EXPECT_NEAR(rig.clip(kept).volume, before + 1.0f / 60, kNear) << "its fade goes on";
    }
}

TEST(AudioSceneChange, MusicThatTheNewSceneStartsIsNotTakenForTheOldScenes) {
    Rig rig;
    ASSERT_EQ(rig.world.load_scene_now("Hall"), "");
    rig.frames(1);
    // A clip of the old scene that must go, while the music started during the same frame must
    // stay. The manager therefore has to tell clips by the scene they began in, not by whether
    // they play when it notices the change.
    const int old_ui = rig.audio().play_ui_sound("long");
    rig.world.load_scene("Yard");
    rig.frames(1);  // Yard is built and its StartsMusic starts before the manager's frame step
    auto* band = rig.world.find("Band");
    ASSERT_NE(band, nullptr);
    const int first = band->get<StartsMusic>()->played;
    ASSERT_NE(first, kNoAudio);
    EXPECT_TRUE(rig.plays(first));
    EXPECT_FALSE(rig.plays(old_ui));

    // Loading the same scene again makes a new Band with its own component, so it has to be looked
    // up again; the old pointer is dead by then.
    rig.world.load_scene("Yard");
    rig.frames(1);
    const int second = rig.world.find("Band")->get<StartsMusic>()->played;
    EXPECT_NE(second, first);
    EXPECT_FALSE(rig.plays(first)) << "the old scene's copy went with it";
    EXPECT_TRUE(rig.plays(second));
}

// ---- Ids and clips ----

TEST(AudioIds, AreDistinctAcrossCategoriesAndNeverReused) {
    Rig rig;
    AudioManager& a = rig.audio();
    // Kept across the rounds, so an id given out again after its clip has ended is caught as well.
    std::set<int> seen;
    for (int round = 0; round < 3; ++round) {
        // The second music clip stops the first with a fade of 0, so some ids are already free
        // again within a round.
        for (int id : {a.play_ui_sound("tenth"), a.play_sound("tenth"), a.play_music("song", 1, true, false, 0, 0, 0),
                       a.play_music("song", 1, true, true, 0, 0, 0)}) {
            EXPECT_NE(id, kNoAudio);
            EXPECT_TRUE(seen.insert(id).second) << "id " << id << " came twice";
        }
        // Frees all ids in each of the ways a clip can go: a stop for the interface sound and the
        // music, and 10 frames for the effect, which ends by itself after 6.
        a.stop_all_ui_sounds();
        a.stop_all_music();
        rig.frames(10);
    }
}

TEST(AudioClips, AClipThatCannotPlayIsRefusedLoggedOnceAndChangesNothing) {
    // A missing file, one that is no WAV, a path that leaves the folder, another extension and an
    // empty name. The third would lead back to a song that exists, so it is refused for its form
    // and not because nothing is there.
    const std::vector<std::string> names = {"absent", "bad", "../sounds/song", "song.mp3", ""};
    for (const std::string& name : names) {
        SCOPED_TRACE("clip \"" + name + "\"");
        Rig rig;
        AudioManager& a = rig.audio();
        const int music = a.play_music("song", 1.0f, true, false, 0, 1, 1);
        // The clip must be checked before the playing music is told to fade. In the other order a
        // misspelled name would silence the game.
        EXPECT_EQ(a.play_music(name, 1.0f, true, true, 0, 1, 1), kNoAudio);
        EXPECT_EQ(a.play_ui_sound(name), kNoAudio);
        EXPECT_EQ(a.play_sound(name), kNoAudio);
        EXPECT_FALSE(rig.clip(music).stopping) << "the playing music is left alone";
        EXPECT_EQ(a.playing().size(), 1U);
        const auto lines = rig.audio_log();
        // Three failed plays of one name give one line, whatever the category.
        ASSERT_EQ(lines.size(), 1U);
        // Compares the beginning only, because the reason after the colon differs from case to
        // case.
        EXPECT_EQ(lines[0].rfind("audio: clip \"" + name + "\" cannot be played: ", 0), 0U) << lines[0];
    }
}

TEST(AudioClips, BothSpellingsNameTheSameFile) {
    Rig rig;
    const auto plain = rig.audio().clip_info("tenth");
    const auto with_extension = rig.audio().clip_info("tenth.wav");
    ASSERT_TRUE(plain && with_extension);
    EXPECT_EQ(plain->file, with_extension->file);
    // Both spellings lead to the same path, so a clip named in either way is one file and not two.
    EXPECT_EQ(plain->file, rig.dir.root() / "sounds" / "tenth.wav");
}

TEST(AudioClips, LengthComesFromTheWavHeader) {
    const std::string pcm_fmt = fmt_chunk(1, 1, 1000, 16);
    // 1000 bytes at 2 bytes per frame are 500 frames, half a second at a rate of 1000.
    const std::string half_second(1000, '\0');  // 500 mono 16-bit frames
    struct Case {
        const char* name;
        std::string bytes;
        double length;             // when readable
        const char* error_suffix;  // when not
    };
    // The length is the number of whole frames divided by the rate: 2000 bytes of 4-byte floats at
    // 2000 per second give 500 / 2000 = 0.25 s. The odd-sized chunk has a pad byte that the reader
    // must step over to find the format. A claim of 40000 bytes is cut to the 1000 present, and
    // half a frame at the end is not counted. A rate of 0 has to be refused before it is used as a
    // divisor.
    const std::vector<Case> cases = {
        {"mono pcm", riff(pcm_fmt + chunk("data", half_second)), 0.5, nullptr},
        {"stereo pcm", riff(fmt_chunk(1, 2, 1000, 16) + chunk("data", std::string(2000, '\0'))), 0.5, nullptr},
        {"float samples", riff(fmt_chunk(3, 1, 2000, 32) + chunk("data", std::string(2000, '\0'))), 0.25, nullptr},
        {"odd-sized chunk before the format", riff(chunk("LIST", "abc") + pcm_fmt + chunk("data", half_second)), 0.5,
         nullptr},
        {"data claims more than the file holds", riff(pcm_fmt + chunk("data", half_second, 40000)), 0.5, nullptr},
        {"partial last frame", riff(pcm_fmt + chunk("data", half_second + "x")), 0.5, nullptr},
        {"not riff", riff(pcm_fmt + chunk("data", half_second), "RIFX"), 0, ": not a WAV file"},
        {"too short for a header", "RIFF", 0, ": not a WAV file"},
        {"compressed", riff(fmt_chunk(2, 1, 1000, 4) + chunk("data", half_second)), 0, ": unsupported sample format 2"},
        {"zero rate", riff(fmt_chunk(1, 1, 0, 16) + chunk("data", half_second)), 0,
         ": format chunk names no channels, rate or frame size"},
        {"no data", riff(pcm_fmt), 0, ": no data chunk"},
        {"no format", riff(chunk("LIST", "abcd")), 0, ": no format chunk"},
        {"data first", riff(chunk("data", half_second) + pcm_fmt), 0, ": data chunk before the format chunk"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One folder serves all rows, and each overwrites the file of the row before.
        dir.write("clip.wav", c.bytes);
        std::string error;
        const auto info = audio::read_wav_header(dir.root() / "clip.wav", error);
        if (c.error_suffix == nullptr) {
            ASSERT_TRUE(info) << error;
            EXPECT_NEAR(info->length, c.length, 1e-9);
        } else {
            ASSERT_FALSE(info);
            // The whole message is compared: the path, then the reason.
            EXPECT_EQ(error, (dir.root() / "clip.wav").string() + c.error_suffix);
        }
    }
    std::string error;
    // A file that does not exist has its own message, distinct from one that opens but is no WAV.
    EXPECT_FALSE(audio::read_wav_header(dir.root() / "none.wav", error));
    EXPECT_EQ(error, (dir.root() / "none.wav").string() + ": cannot be read");
}

TEST(AudioClips, TheGameSoundsAreReadableAndAsLongAsIntended) {
    const std::filesystem::path sounds = std::filesystem::path(SORTIE_SOURCE_ASSETS) / "sounds";
    const std::vector<std::pair<std::string, double>> expected = {
        {"click.wav", 0.05}, {"background.wav", 60.0}, {"story1.wav", 3.0}};
    for (const auto& [name, length] : expected) {
        SCOPED_TRACE(name);
        std::string error;
        const auto info = audio::read_wav_header(sounds / name, error);
        ASSERT_TRUE(info) << error;
        EXPECT_NEAR(info->length, length, 1e-3);
        EXPECT_EQ(info->channels, 1);
        EXPECT_EQ(info->bits, 16);
    }
}

// ---- The manager's object ----

TEST(AudioManagerObject, OnePerWorldOnAKeptObject) {
    Rig rig;
    ASSERT_EQ(rig.world.load_scene_now("Hall"), "");
    AudioManager& a = rig.audio();
    EXPECT_EQ(&rig.audio(), &a);
    EXPECT_EQ(a.object().name(), "AudioManager");
    a.set_volume(Category::music, 0.3f);
    // Replaces all objects of the scene, but the manager's object is kept, along with its volumes.
    ASSERT_EQ(rig.world.load_scene_now("Yard"), "");
    // try_get only looks and makes nothing, so a match proves that the first manager is still
    // there. A call to get could hide a loss by making a new one.
    EXPECT_EQ(AudioManager::try_get(rig.world), &a);
    EXPECT_FLOAT_EQ(a.volume(Category::music), 0.3f) << "volumes live as long as the manager";
}

TEST(AudioManagerObject, ASecondManagerRemovesItself) {
    Rig rig;
    AudioManager& a = rig.audio();
    engine::GameObject& other = rig.world.create("Stray");
    // The duplicate exists until the next frame, which is why one is run before the checks.
    other.add<AudioManager>();
    rig.frames(1);
    // The whole object goes and not just its component, so nothing else should be put on an object
    // that carries a manager.
    EXPECT_EQ(rig.world.find("Stray"), nullptr);
    EXPECT_EQ(&rig.audio(), &a);
    EXPECT_EQ(rig.audio_log(), std::vector<std::string>{"audio: a second AudioManager on \"Stray\" is removed"});
}

TEST(AudioManagerObject, AWorldMadeLaterNeverSeesTheManagerOfOneBefore) {
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log(engine::Log::null_sink());
    std::optional<engine::World> world;
    // The same storage each time, so the second world lives at the first one's address.
    world.emplace(registry, store, log);
    AudioManager::get(*world).set_volume(Category::ui, 0.0f);
    // Confirms that the first world had a manager; without this the null check further down would
    // prove little.
    EXPECT_NE(AudioManager::try_get(*world), nullptr);
    world.reset();
    world.emplace(registry, store, log);
    // If managers were looked up by the world's address alone, the dead one would be found here.
    EXPECT_EQ(AudioManager::try_get(*world), nullptr);
    // A new manager starts at full volume, so the 0 set in the first world has not been carried
    // over.
    EXPECT_FLOAT_EQ(AudioManager::get(*world).volume(Category::ui), 1.0f);
}

TEST(AudioManagerObject, WorldsSideBySideHaveTheirOwnManagers) {
    Rig first;
    Rig second;
    first.audio().set_master_volume(0.5f);
    // Both worlds are alive at once here, so a single manager shared by the process would fail
    // this and the volume check.
    EXPECT_NE(&first.audio(), &second.audio());
    EXPECT_FLOAT_EQ(second.audio().master_volume(), 1.0f);
}

// ---- The output seam ----

class RecordingOutput final : public audio::AudioOutput {
public:
    // Writes to a list that the test owns, because the manager takes ownership of the output
    // itself and the test keeps no handle to it.
    explicit RecordingOutput(std::vector<std::string>& lines) : lines_(&lines) {}
    void start(const PlayingClip& clip, const audio::ClipInfo& file) override {
        lines_->push_back("start " + std::to_string(clip.id) + " " + clip.clip + " " + file.file.filename().string());
    }
    void set_volume(int id, float output) override {
        lines_->push_back("volume " + std::to_string(id) + " " + std::to_string(output));
    }
    void stop(int id) override { lines_->push_back("stop " + std::to_string(id)); }
    // Kept apart from stop: stop cuts the sound at once, while finish tells the device that it may
    // play out what is left.
    void finish(int id) override { lines_->push_back("finish " + std::to_string(id)); }

private:
    std::vector<std::string>* lines_;
};

TEST(AudioOutputSeam, HearsEveryStartEveryFramesVolumeAndEveryEnd) {
    Rig rig;
    ASSERT_EQ(rig.world.load_scene_now("Hall"), "");
    std::vector<std::string> lines;
    AudioManager& a = rig.audio();
    // Started before there is an output and looping, so it is still playing when the output is set
    // and has to be handed over.
    const int before = a.play_sound("long", 0.5f, true);
    a.set_output(std::make_unique<RecordingOutput>(lines));
    EXPECT_EQ(lines, std::vector<std::string>{"start " + std::to_string(before) + " long long.wav"})
        << "clips already playing move to the new output";
    // Clears the handover line, so the list compared below holds only what follows.
    lines.clear();

    const int ui = a.play_ui_sound("tenth");
    // One frame sends the volume of every playing clip, in the order in which they started.
    rig.frames(1);
    a.stop_all_ui_sounds();
    rig.world.load_scene("Hall");
    // The load takes effect in this frame. The old clip is stopped before volumes go out, so no
    // volume line comes after its stop.
    rig.frames(1);
    const std::string b = std::to_string(before);
    const std::string u = std::to_string(ui);
    // std::to_string writes six decimals for a float, hence 0.500000.
    EXPECT_EQ(lines, (std::vector<std::string>{"start " + u + " tenth tenth.wav", "volume " + b + " 0.500000",
                                               "volume " + u + " 1.000000", "stop " + u, "stop " + b}));
}

TEST(AudioOutputSeam, AClipThatPlaysToItsEndIsFinishedNotStopped) {
    Rig rig;
    ASSERT_EQ(rig.world.load_scene_now("Hall"), "");
    std::vector<std::string> lines;
    AudioManager& a = rig.audio();
    a.set_output(std::make_unique<RecordingOutput>(lines));
    const int id = a.play_ui_sound("tenth");
    // The clip ends after 6 frames, and the seventh leaves room for rounding in the clock.
    rig.frames(7);
    ASSERT_EQ(a.find(id), nullptr);
    EXPECT_EQ(lines.back(), "finish " + std::to_string(id));
    // Looks through the whole list, since a stop sent before the finish would cut off the end of
    // the sound and the last line alone would not show it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "stop " + std::to_string(id)), 0);
}

}  // namespace
