// The window's sound device on SDL's dummy driver, which runs SDL's real audio thread and plays
// nowhere: the game's frames feed the mixer while that thread mixes, and the device closes with
// voices still playing. Built with the thread sanitizer, this is where a race would show.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "apps/sound.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/modules.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/mixer.h"

namespace {

// Waits (a few seconds at most) until the device's thread has mixed `frames` more frames.
bool device_mixes(const audio::Mixer& mixer, std::uint64_t frames) {
    const std::uint64_t from = mixer.frames_mixed();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixer.frames_mixed() < from + frames) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SoundDevice, TheGameFeedsTheMixerWhileSdlsAudioThreadPlaysIt) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    std::unique_ptr<app::sound::SoundDevice> device = app::sound::SoundDevice::open(error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_NE(device->description().find("dummy"), std::string::npos) << device->description();
    const std::shared_ptr<audio::Mixer> mixer = device->mixer();
    ASSERT_TRUE(device_mixes(*mixer, 1)) << "the device's thread never asked for sound";

    engine::Session session{game::modules(), {}};
    engine::World& world = session.world();
    audio::AudioManager& manager = audio::AudioManager::get(world);
    manager.set_output(audio::mixer_output(mixer));
    ASSERT_EQ(session.boot(), "");
    // Frames of the start-up (its music fading in) and clicks, as fast as they come, while the
    // device mixes beside them.
    for (int i = 0; i < 240; ++i) {
        session.driver().frame();
        if (i % 20 == 0) (void)manager.play_ui_sound("click");
        if (i % 60 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(mixer->voices(), 1u) << "the music";
    EXPECT_TRUE(device_mixes(*mixer, app::sound::kBufferFrames));

    // The device goes first, with the music still playing; the mixer it fed outlives it here.
    device.reset();
    const std::uint64_t after = mixer->frames_mixed();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(mixer->frames_mixed(), after) << "nothing mixes once the device is closed";
    manager.set_output(nullptr);
    EXPECT_EQ(mixer->voices(), 0u) << "the output let go of its voices";
}

}  // namespace
