// What a player hears: WAV samples decoded, clips mixed at their volumes (fades, volume 0, the
// category volumes that the sound setting turns down, the master), resampled to the device's
// rate, looped or ended, and the mixer fed from a second thread as a sound device feeds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/frame_driver.h"
#include "engine/world.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"
#include "support/scratch_dir.h"

namespace {

using audio::AudioManager;
using audio::Category;
using audio::ClipSamples;
using audio::Mixer;

// At 60 game frames a second this gives 800 output frames per game frame, a whole number, so the
// timings below come out exact.
constexpr int kRate = 48000;

// ---- WAV bytes ----

std::string le(std::uint64_t v, int bytes) {
    // Little-endian: the lowest byte goes first and bits above the requested width are dropped.
    // le(0xC00000, 3) gives the bytes 00 00 C0. The width may be at most 8, the size of v.
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A WAV file of `frames` (already encoded, `bits` per sample, `channels` per frame). The
// extensible form names `format` in its sub-format; `align` overrides the frame size written.
std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                const std::string& frames, bool extensible = false, std::optional<std::uint16_t> align = {}) {
    // The frame size normally follows from the format, for example 2 channels of 16 bits make 4
    // bytes. A caller overrides it to write padded frames, or frames too small for their samples.
    const auto block = align.value_or(static_cast<std::uint16_t>(channels * bits / 8));
    std::string fmt = le(extensible ? 0xFFFE : format, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) +
                      le(block, 2) + le(bits, 2);
    // The 22 counts the bytes after the size field itself: 2 for the valid bits, 4 for the channel
    // mask and 16 for the sub-format, whose first 2 bytes carry `format` and whose other 14 are
    // fixed.
    if (extensible) {
        // Extension size, valid bits, channel mask, then the sub-format's GUID.
        fmt += le(22, 2) + le(bits, 2) + le(0, 4) + le(format, 2) +
               std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    // The data chunk states its size without the pad byte, but the RIFF size below includes it,
    // because the pad is appended before chunks.size() is read. A reader that trusts the chunk
    // size alone must still step over the pad to find a following chunk.
    std::string chunks = "fmt " + le(fmt.size(), 4) + fmt + "data" + le(frames.size(), 4) + frames;
    if (frames.size() % 2 == 1) chunks += '\0';
    return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

// Scales by 32768, so -1 becomes -32768 and 0.5 becomes 16384. A sample of exactly 1 would need
// 32768, which a signed 16-bit value cannot hold, so callers must stay below it.
std::string pcm16(const std::vector<float>& samples) {
    std::string out;
    for (float s : samples)
        out += le(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32768.0f))), 2);
    return out;
}

std::string float32(const std::vector<float>& samples) {
    std::string out;
    for (float s : samples) {
        std::uint32_t u = 0;
        // Copies the bit pattern and not the value; a cast would turn 0.75 into 0.
        std::memcpy(&u, &s, 4);
        out += le(u, 4);
    }
    return out;
}

struct ScratchDir : sortie_test::ScratchDir {
    ScratchDir() : sortie_test::ScratchDir("sortie-mixer") {}
};

// ---- Decoding ----

struct DecodeCase {
    const char* name;
    std::string bytes;
    // Channels and samples are checked separately, so a stereo clip whose sides were merged fails
    // on the channel count before its samples are compared.
    std::uint16_t channels;
    std::vector<float> samples;  ///< expected, interleaved
};
// GoogleTest finds this function by its name and argument type and uses it to print a parameter.
// Without it a failure would dump the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesEachSampleBetweenMinusOneAndOne) {
    const DecodeCase& c = GetParam();
    ScratchDir dir;
    std::string error;
    const std::optional<ClipSamples> got = audio::read_wav_samples(dir.write("clip.wav", c.bytes), error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->channels, c.channels);
    // Each row is written at 8000 frames per second, so the rate needs no column of its own.
    EXPECT_EQ(got->sample_rate, 8000u);
    // An assertion, because the loop below indexes both lists by the expected length.
    ASSERT_EQ(got->samples.size(), c.samples.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i) EXPECT_NEAR(got->samples[i], c.samples[i], 1e-3) << i;
}

// 8-bit samples are unsigned with silence at 0x80, so 0xC0 is (192 - 128) / 128 = 0.5 and 0x00 is
// -1. Wider integers are signed: 0xC00000 in 24 bits is -0x400000, or -0.5. Float samples past
// full scale are cut to 1 or -1, and a NaN becomes 0 so that it cannot spoil the mix. In the
// padded row a frame is 4 bytes but its sample only 2, so every second value is filler and is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Formats, Decoding,
    ::testing::Values(
        DecodeCase{"pcm8_unsigned", wav(1, 1, 8000, 8, std::string("\x80\xC0\x40\x00", 4)), 1, {0, 0.5f, -0.5f, -1}},
        DecodeCase{"pcm16", wav(1, 1, 8000, 16, pcm16({0, 0.5f, -0.25f, -1})), 1, {0, 0.5f, -0.25f, -1}},
        DecodeCase{"pcm16_stereo", wav(1, 2, 8000, 16, pcm16({0.5f, -0.5f, 0.25f, 0})), 2, {0.5f, -0.5f, 0.25f, 0}},
        DecodeCase{"pcm24", wav(1, 1, 8000, 24, le(0x400000, 3) + le(0xC00000, 3)), 1, {0.5f, -0.5f}},
        DecodeCase{"pcm32", wav(1, 1, 8000, 32, le(0x40000000, 4) + le(0xE0000000, 4)), 1, {0.5f, -0.25f}},
        DecodeCase{"float32", wav(3, 1, 8000, 32, float32({0.75f, -0.125f})), 1, {0.75f, -0.125f}},
        DecodeCase{"float64",
                   wav(3, 1, 8000, 64, le(0x3FE0000000000000ULL, 8) + le(0xBFD0000000000000ULL, 8)),
                   1,
                   {0.5f, -0.25f}},
        DecodeCase{"extensible_pcm16", wav(1, 1, 8000, 16, pcm16({0.5f, -0.5f}), true), 1, {0.5f, -0.5f}},
        DecodeCase{"extensible_float", wav(3, 1, 8000, 32, float32({0.5f}), true), 1, {0.5f}},
        DecodeCase{"float_past_full_scale_and_not_a_number",
                   wav(3, 1, 8000, 32, float32({2.0f, -3.0f, std::nanf("")})),
                   1,
                   {1, -1, 0}},
        DecodeCase{"a_padded_frame_reads_its_samples_only",
                   wav(1, 1, 8000, 16, pcm16({0.5f, 0, -0.5f, 0}), false, 4),
                   1,
                   {0.5f, -0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, RefusesWhatItCannotPlayWithTheFilesName) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // Each row needs a different check. The 12-bit and 16-bit float rows have a depth that is not
    // decoded for their format, the extensible row must be judged by its sub-format, and the
    // stereo row claims 2-byte frames where two 16-bit samples need 4.
    const Case cases[] = {
        {"twelve_bits", wav(1, 1, 8000, 12, std::string(4, '\0')), "cannot decode 12-bit samples"},
        {"float16", wav(3, 1, 8000, 16, std::string(4, '\0')), "cannot decode 16-bit samples of format 3"},
        {"extensible_of_another_kind", wav(2, 1, 8000, 16, std::string(4, '\0'), true), "format 2"},
        {"frame_smaller_than_its_samples", wav(1, 2, 8000, 16, std::string(8, '\0'), false, 2), "cannot hold"},
        {"not_a_wav_file", "not a sound at all", "not a WAV file"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string error;
        const auto path = dir.write("clip.wav", c.bytes);
        EXPECT_FALSE(audio::read_wav_samples(path, error)) << c.name;
        // The error must name the file as well as the reason, since a game with many clips would
        // otherwise leave no hint which one to mend.
        EXPECT_NE(error.find(path.string()), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

// ---- The mixer, fed directly ----

std::shared_ptr<const ClipSamples> constant(float value, std::size_t frames, std::uint32_t rate = kRate,
                                            std::uint16_t channels = 1) {
    auto clip = std::make_shared<ClipSamples>();
    clip->sample_rate = rate;
    clip->channels = channels;
    // Samples are interleaved, so the count is frames times channels.
    clip->samples.assign(frames * channels, value);
    return clip;
}

// `frames` frames of the mixer's output.
std::vector<float> pull(Mixer& mixer, std::size_t frames) {
    // The buffer starts at -9, which no clipped output can reach, so a sample that mix leaves
    // unwritten shows up as a wrong value and not as silence.
    std::vector<float> out(frames * static_cast<std::size_t>(mixer.channels()), -9.0f);
    mixer.mix(out.data(), frames);
    return out;
}

TEST(Mixer, PlaysEachVoiceAtItsVolumeAndAddsThemUpWithinFullScale) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> voices;  // clip value, volume
        float expected;
    };
    // `expected` is the sum of value times volume, cut to full scale. Two voices give 0.25 × 1 +
    // (-0.5) × 0.5 = 0, and two at 0.8 would give 1.6 but stop at 1.
    const Case cases[] = {
        {"full", {{0.5f, 1.0f}}, 0.5f},
        {"half", {{0.5f, 0.5f}}, 0.25f},
        {"volume 0 is silence", {{0.9f, 0.0f}}, 0.0f},
        {"a volume past 1 counts as 1", {{0.5f, 3.0f}}, 0.5f},
        {"two voices add", {{0.25f, 1.0f}, {-0.5f, 0.5f}}, 0.0f},
        {"and stop at full scale", {{0.8f, 1.0f}, {0.8f, 1.0f}}, 1.0f},
    };
    for (const Case& c : cases) {
        Mixer mixer(kRate, 2);
        int id = 1;
        // Each voice needs its own id, because playing under an id in use replaces that voice. The
        // clips hold 1000 frames and only 100 are pulled, so none ends during the check.
        for (auto [value, volume] : c.voices) mixer.play(id++, constant(value, 1000), volume, false);
        const std::vector<float> out = pull(mixer, 100);
        for (float s : out) ASSERT_NEAR(s, c.expected, 1e-6) << c.name;
    }
}

TEST(Mixer, AVolumeChangeGlidesOverOneFrameStepOfTheGame) {
    Mixer mixer(kRate, 1);
    mixer.play(7, constant(1.0f, kRate), 1.0f, true);
    // The voice starts at its full volume, and the change then glides from there. A jump from 1 to
    // 0 between two samples would be heard as a click.
    mixer.set_volume(7, 0.0f);
    // 1600 frames, twice the 800 the glide takes, so the second half shows that it has settled at
    // 0.
    const std::vector<float> out = pull(mixer, kRate / 30);
    const std::size_t step = kRate / 60;
    EXPECT_NEAR(out[0], 1.0f, 0.01f);
    EXPECT_NEAR(out[step / 2], 0.5f, 0.01f) << "half-way through the glide";
    // With std::greater this means the output does not rise at any point of the glide; equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(step), std::greater<>()));
    EXPECT_EQ(out[step + 1], 0.0f);
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_EQ(mixer.voices(), 1u) << "a silent voice still plays, as a muted clip does";
}

TEST(Mixer, AClipEndsAfterItsLastFrameUnlessItLoops) {
    Mixer mixer(kRate, 1);
    mixer.play(1, constant(0.5f, 100), 1.0f, false);
    mixer.play(2, constant(0.25f, 100), 1.0f, true);
    // Frame 99 is the last of both clips: 0.5 + 0.25 = 0.75. From frame 100 only the loop is left,
    // and it wraps at 100 and again at 200 without a gap.
    std::vector<float> out = pull(mixer, 250);
    EXPECT_FLOAT_EQ(out[99], 0.75f);
    EXPECT_FLOAT_EQ(out[100], 0.25f) << "the first has ended, the loop goes on";
    EXPECT_FLOAT_EQ(out[249], 0.25f);
    EXPECT_EQ(mixer.voices(), 1u);
}

TEST(Mixer, PlaysAClipAtItsOwnSpeedWhateverItsRate) {
    // A tenth of a second at 8000 frames per second is a tenth of a second at 48000.
    Mixer mixer(kRate, 2);
    // 800 frames at 8000 per second last 0.1 s, which is 4800 frames at 48000.
    mixer.play(1, constant(0.5f, 800, 8000), 1.0f, false);
    const std::vector<float> out = pull(mixer, 6000);
    // The output is stereo, so frame n starts at index 2n. Frame 4790 still lies inside the clip
    // and 4801 just past it; the few frames between are left unchecked, as the resampler may blend
    // there.
    EXPECT_FLOAT_EQ(out[2 * 4790], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 4801], 0.0f);
    EXPECT_EQ(mixer.voices(), 0u);
}

TEST(Mixer, KeepsAStereoClipsSidesAndPlaysAMonoOneOnBoth) {
    auto stereo = std::make_shared<ClipSamples>();
    stereo->sample_rate = kRate;
    stereo->channels = 2;
    // Two frames of left 0.5 and right -0.25. The mono clip adds 0.125 to both sides, which gives
    // 0.625 and -0.125.
    stereo->samples = {0.5f, -0.25f, 0.5f, -0.25f};
    Mixer two(kRate, 2);
    two.play(1, stereo, 1.0f, true);
    two.play(2, constant(0.125f, 10), 1.0f, true);
    const std::vector<float> out = pull(two, 2);
    EXPECT_FLOAT_EQ(out[0], 0.625f);
    EXPECT_FLOAT_EQ(out[1], -0.125f);

    Mixer one(kRate, 1);
    one.play(1, stereo, 1.0f, true);
    // One output channel takes the mean of the sides: (0.5 - 0.25) / 2 = 0.125. A plain sum would
    // give 0.25.
    EXPECT_FLOAT_EQ(pull(one, 1)[0], 0.125f) << "both sides, halved";
}

TEST(Mixer, APanLeansTheVoiceToOneSideAndLeavesTheOtherAtFullLevel) {
    struct Case {
        const char* name;
        float pan;
        float left, right;  // of a mono 0.5 at full volume
    };
    const Case cases[] = {
        {"centred", 0.0f, 0.5f, 0.5f},
        {"all the way left", -1.0f, 0.5f, 0.0f},
        {"half right", 0.5f, 0.25f, 0.5f},
        {"past the end counts as the end", 4.0f, 0.0f, 0.5f},
        {"not a number plays centred", std::nanf(""), 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        Mixer two(kRate, 2);
        two.play(1, constant(0.5f, 10), 1.0f, true, 0, c.pan);
        const std::vector<float> out = pull(two, 2);
        EXPECT_FLOAT_EQ(out[2], c.left) << c.name;
        EXPECT_FLOAT_EQ(out[3], c.right) << c.name;
    }
    Mixer one(kRate, 1);
    one.play(1, constant(0.5f, 10), 1.0f, true, 0, 1.0f);
    EXPECT_FLOAT_EQ(pull(one, 1)[0], 0.5f) << "one channel has no sides to lean to";
}

TEST(Mixer, StartsWhereTheClipIsAlreadyAndStopsAtOnce) {
    auto ramp = std::make_shared<ClipSamples>();
    ramp->sample_rate = 1000;
    ramp->channels = 1;
    // The sample at frame i is i / 1000 and the mixer runs at the clip's own rate, so an output
    // value tells directly which position in the clip was played.
    for (int i = 0; i < 1000; ++i) ramp->samples.push_back(static_cast<float>(i) / 1000.0f);
    Mixer mixer(1000, 1);
    // The last argument is a start position in seconds: 0.25 s at 1000 frames per second is frame
    // 250, whose value is 0.25.
    mixer.play(3, ramp, 1.0f, false, 0.25);
    EXPECT_FLOAT_EQ(pull(mixer, 1)[0], 0.25f);
    // If the first voice were still there, the output would be about 0.75 and the voice count 2.
    mixer.play(3, ramp, 1.0f, false, 0.5);
    EXPECT_FLOAT_EQ(pull(mixer, 1)[0], 0.5f) << "the same id again replaces the voice";
    EXPECT_EQ(mixer.voices(), 1u);
    mixer.stop(3);
    // Stopping an id that is not playing does nothing. The stop of id 3 takes effect at the next
    // mix with no glide.
    mixer.stop(99);
    EXPECT_EQ(pull(mixer, 1)[0], 0.0f);
    EXPECT_EQ(mixer.voices(), 0u);
}

TEST(Mixer, RefusesVoicesBeyondItsLimit) {
    Mixer mixer(kRate, 1);
    // The value is small so that a full set of voices adds up below full scale; clipping would
    // hide how many are sounding.
    const auto clip = constant(0.01f, 100);
    // Five voices more than the limit. The extra ones are dropped and do not push out those
    // already playing.
    for (int id = 1; id <= static_cast<int>(Mixer::kMaxVoices) + 5; ++id) mixer.play(id, clip, 1.0f, true);
    EXPECT_EQ(mixer.voices(), Mixer::kMaxVoices);
    EXPECT_NEAR(pull(mixer, 1)[0], 0.01f * static_cast<float>(Mixer::kMaxVoices), 1e-4);
}

// The device's thread mixes while the game's thread starts, turns and stops voices; the thread
// sanitizer build checks that they never touch the same thing unguarded.
TEST(Mixer, IsFedFromOneThreadWhileAnotherMixes) {
    Mixer mixer(kRate, 2);
    const auto clip = constant(0.1f, 480);
    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<float> buffer(512 * 2);
        while (!done.load()) {
            mixer.mix(buffer.data(), 512);
            for (float s : buffer) {
                // The negated form also catches a NaN, for which both comparisons are false.
                // std::abort ends the whole test program, so a bad sample on this thread cannot go
                // unnoticed.
                if (!(s >= -1.0f && s <= 1.0f)) std::abort();
            }
        }
    });
    for (int i = 0; i < 3000; ++i) {
        // Ids repeat every 80 rounds, so voices are replaced while they sound. The multipliers
        // below aim volume changes and stops at other ids, including some that have ended, and
        // every 1000th round clears everything.
        mixer.play(i % 80, clip, 0.5f, i % 3 == 0);
        mixer.set_volume((i * 7) % 80, static_cast<float>(i % 10) / 10.0f);
        if (i % 5 == 0) mixer.stop((i * 3) % 80);
        if (i % 1000 == 999) mixer.stop_all();
    }
    // Until the device has mixed at least once after the last change.
    const std::uint64_t seen = mixer.frames_mixed();
    while (mixer.frames_mixed() < seen + 1024) std::this_thread::yield();
    // The 1024 frames waited for are two buffers of 512. One may have been under way when the
    // count was read, so the second is the one sure to come after the last change.
    done = true;
    // Joined before the mixer and the flag go out of scope, since the thread uses both by
    // reference.
    device.join();
    EXPECT_LE(mixer.voices(), Mixer::kMaxVoices);
}

// ---- The manager through a mixer: what the record says is what the speakers give ----

struct Rig {
    ScratchDir dir;
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log{engine::Log::null_sink()};
    engine::World world{registry, store, log, engine::WorldOptions{.assets = dir.root()}};
    engine::FrameDriver driver{world};
    std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>(kRate, 1);
    std::vector<std::string> reports;

    Rig() {
        registry.add<AudioManager>();
        // Ten seconds of a steady 0.5 at a low rate, and a clip whose samples cannot be decoded.
        dir.write("sounds/steady.wav", wav(1, 1, 1000, 16, pcm16(std::vector<float>(10000, 0.5f))));
        dir.write("sounds/odd.wav", wav(1, 1, 1000, 12, std::string(100, '\0')));
        dir.write("scenes/Hall.json", R"({"objects": [{"name": "Lamp"}]})");
        (void)world.load_scene_now("Hall");
        audio().set_output(audio::mixer_output(mixer, [this](const std::string& line) { reports.push_back(line); }));
    }
    AudioManager& audio() { return AudioManager::get(world); }
    // One frame of the game, then the sound of that frame as the device would take it.
    float frame() {
        driver.frame();
        const std::vector<float> out = pull(*mixer, kRate / 60);
        return out.back();
    }
    float frames(int n) {
        float last = 0;
        for (int i = 0; i < n; ++i) last = frame();
        return last;
    }
};

TEST(HeardThroughTheMixer, MusicFadesInAndOutAsTheManagerSteps) {
    Rig rig;
    // Looping, not kept across scenes, with a fade-in of 1 s and a fade-out of 0.5 s. The final 0
    // is the fade-out for music already playing, of which there is none.
    const int id = rig.audio().play_music("steady", 1.0f, true, false, 1.0f, 0.5f, 0.0f);
    // The clip's samples are 0.5, so one frame of a one-second fade gives 0.5 / 60, about 0.0083.
    EXPECT_NEAR(rig.frame(), 0.5f / 60.0f, 0.002f) << "a sixtieth of the way in";
    EXPECT_NEAR(rig.frames(29), 0.25f, 0.005f) << "half-way";
    EXPECT_NEAR(rig.frames(30), 0.5f, 0.002f) << "all the way";
    EXPECT_NEAR(rig.audio().find(id)->output, 1.0f, 1e-4) << "the record agrees";

    rig.audio().stop_all_music();
    // The clip's own fade-out of 0.5 s takes 30 frames, so 15 bring it from 0.5 to 0.25.
    EXPECT_NEAR(rig.frames(15), 0.25f, 0.01f) << "half-way out";
    // 31 frames in all, one more than the fade needs, so rounding cannot leave the clip alive.
    rig.frames(16);
    EXPECT_EQ(rig.audio().find(id), nullptr);
    EXPECT_EQ(rig.frame(), 0.0f);
    EXPECT_EQ(rig.mixer->voices(), 0u);
}

TEST(HeardThroughTheMixer, EachGlobalVolumeTurnsItDown) {
    struct Case {
        const char* name;
        float master, music, effects, ui;
        float expected;  // of the music, an effect and an interface sound, each of 0.5 at full volume
    };
    // `expected` is the sum before clipping. In the row with two halves the music gives 0.5 × 0.5
    // × 0.5 = 0.125 and the other two 0.25 each, so 0.625. The first row adds up to 1.5 and is cut
    // to 1 in the comparison below.
    const Case cases[] = {
        {"all at full volume", 1, 1, 1, 1, 1.5f},
        {"the sound setting off: music, effects and interface at 0", 1, 0, 0, 0, 0.0f},
        {"master at 0", 0, 1, 1, 1, 0.0f},
        {"music at half, master at half", 0.5f, 0.5f, 1, 1, 0.625f},
        {"interface sounds only", 1, 0, 0, 1, 0.5f},
    };
    for (const Case& c : cases) {
        Rig rig;
        AudioManager& a = rig.audio();
        a.set_master_volume(c.master);
        a.set_volume(Category::music, c.music);
        a.set_volume(Category::sound_effect, c.effects);
        a.set_volume(Category::ui, c.ui);
        (void)a.play_music("steady", 1.0f, true, false, 0, 0, 0);
        (void)a.play_sound("steady");
        (void)a.play_ui_sound("steady");
        EXPECT_NEAR(rig.frames(3), std::min(1.0f, c.expected), 1e-3) << c.name;
    }
}

TEST(HeardThroughTheMixer, TurningTheSoundBackOnIsHeardAtTheNextFrame) {
    Rig rig;
    AudioManager& a = rig.audio();
    (void)a.play_music("steady", 1.0f, true, true, 0, 0, 0);
    EXPECT_NEAR(rig.frames(2), 0.5f, 1e-3);
    // These calls only store the volumes. The next frame step sends them on, and two frames leave
    // time for the glide to reach exactly 0.
    for (Category c : {Category::music, Category::sound_effect, Category::ui}) a.set_volume(c, 0.0f);
    EXPECT_EQ(rig.frames(2), 0.0f);
    for (Category c : {Category::music, Category::sound_effect, Category::ui}) a.set_volume(c, 1.0f);
    // A single frame is enough, because the glide ends within it. The clip kept running while
    // muted, so it does not need to be started again.
    EXPECT_NEAR(rig.frame(), 0.5f, 1e-3);
}

TEST(HeardThroughTheMixer, AClipPlaysOutToItsLastSampleAndAnUndecodableOneIsToldOnce) {
    Rig rig;
    rig.dir.write("sounds/short.wav", wav(1, 1, 1000, 16, pcm16(std::vector<float>(50, 0.5f))));
    (void)rig.audio().play_sound("short");
    rig.driver.frame();
    rig.driver.frame();
    rig.driver.frame();
    EXPECT_TRUE(rig.audio().playing().empty()) << "the manager's clock has ended it after 0.05 s";
    EXPECT_EQ(rig.mixer->voices(), 1u) << "the device, which has not caught up, plays it out";
    const std::vector<float> out = pull(*rig.mixer, kRate / 10);
    EXPECT_FLOAT_EQ(out[kRate / 20 - 10], 0.5f);
    EXPECT_EQ(out[kRate / 20 + 10], 0.0f);
    EXPECT_EQ(rig.mixer->voices(), 0u);

    (void)rig.audio().play_sound("odd");
    (void)rig.audio().play_sound("odd");
    EXPECT_EQ(rig.reports.size(), 1u);
    EXPECT_NE(rig.reports.at(0).find("odd.wav"), std::string::npos);
    EXPECT_FALSE(rig.audio().playing().empty()) << "the manager's record keeps it: only the device has no samples";
}

}  // namespace
