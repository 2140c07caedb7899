// What a scenario's expect-playing sees is what a player hears: the real game's start-up and
// sound setting, with the audio manager playing into a mixer, and the mixer's output measured
// frame by frame beside the manager's record.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "engine/world.h"
#include "game/app/AudioClipFiles.h"
#include "game/modules.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/mixer.h"

namespace {

constexpr int kRate = 48000;

class Heard : public ::testing::Test {
protected:
    void SetUp() override {
        audio::AudioManager::get(world).set_output(audio::mixer_output(mixer));
        ASSERT_EQ(session.boot(), "");
    }

    // The record's word, as expect-playing reads it: started, not fading out, above silence.
    bool in_record(std::string_view clip) {
        for (const audio::PlayingClip& c : audio::AudioManager::get(world).playing()) {
            if (c.clip == clip && !c.stopping && c.output > 0.0f) return true;
        }
        return false;
    }
    // One frame of the game, then the loudness (root mean square) of that frame's sound.
    float frame() {
        session.driver().frame();
        std::vector<float> out(static_cast<std::size_t>(kRate / 60) * 2);
        mixer->mix(out.data(), out.size() / 2);
        double sum = 0;
        for (float s : out) sum += static_cast<double>(s) * s;
        return static_cast<float>(std::sqrt(sum / static_cast<double>(out.size())));
    }
    float seconds(double s) {
        float last = 0;
        for (int i = 0; i < static_cast<int>(s * 60); ++i) last = frame();
        return last;
    }

    engine::Session session{game::modules(), {}};
    engine::World& world = session.world();
    std::shared_ptr<audio::Mixer> mixer = std::make_shared<audio::Mixer>(kRate, 2);
};

TEST_F(Heard, ThroughTheStartUpTheSpeakersAgreeWithTheRecordFrameByFrame) {
    // Through the splash, the music's fade-in and the consent panel. A volume glides over one
    // frame step, so the frame in which the record changes its word is left out.
    bool before = in_record("background") || in_record("click");
    int heard_frames = 0;
    for (int i = 0; i < 4 * 60; ++i) {
        const float loudness = frame();
        const bool now = in_record("background") || in_record("click");
        if (now == before) {
            EXPECT_EQ(loudness > 1e-6f, now) << "frame " << i << ": loudness " << loudness;
        }
        heard_frames += loudness > 1e-6f ? 1 : 0;
        before = now;
    }
    EXPECT_GT(heard_frames, 60) << "the music was heard";
    EXPECT_TRUE(in_record("background"));
}

TEST_F(Heard, TheSoundSettingSilencesWhatThePlayerHearsAndBringsItBack) {
    seconds(3.5);
    ASSERT_TRUE(in_record("background"));
    game::AudioClipFiles* controller = game::AudioClipFiles::instance(world);
    ASSERT_NE(controller, nullptr);

    // The record and the speakers follow at the next frame step (the volume glides down over it).
    controller->SettingGlobalSoundAndMusicVolume();
    EXPECT_EQ(world.store().get_int("SoundOnOff", -1), 0);
    frame();
    EXPECT_FALSE(in_record("background"));
    EXPECT_LT(frame(), 1e-6f);

    controller->SettingGlobalSoundAndMusicVolume();
    EXPECT_EQ(world.store().get_int("SoundOnOff", -1), 1);
    frame();
    EXPECT_TRUE(in_record("background"));
    EXPECT_GT(frame(), 0.01f);
}

}  // namespace
