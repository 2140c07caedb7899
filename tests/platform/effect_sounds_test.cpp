// The fight's sounds: which events the framework raises where, which clip each one plays, how a
// sound is placed between the speakers by where it happened, and that all of it goes through the
// audio manager's effects volume.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_manager.h"
#include "platform/audio/mixer.h"
#include "platform/audio/module.h"
#include "platform/audio/wav.h"
#include "platform/fixtures/fps_world.h"
#include "platform/fps/effects.h"
#include "platform/fps/sounds.h"

namespace {

using fps_test::FpsWorld;

struct Raised {
    std::string name;
    std::string variant;
    engine::Vec3 where;
};

// Every effect the world raises, in order.
std::vector<Raised>& record(FpsWorld& w) {
    auto heard = std::make_shared<std::vector<Raised>>();
    fps::listen_to_effects(w.world(), [heard](const fps::Effect& e) {
        heard->push_back({std::string(e.name), std::string(e.variant), e.where});
    });
    return *heard;  // kept alive by the listener, which lives as long as the world
}

std::vector<std::string> names(const std::vector<Raised>& heard) {
    std::vector<std::string> out;
    for (const Raised& r : heard) out.push_back(r.name);
    return out;
}

// A room 16 by 16 inside its walls; the player stands at (5, 0, 3) looking along +z, so the wall
// ahead starts at z = 18.
constexpr engine::Vec3 kStand{5, 0, 3};
constexpr float kWallAhead = 18.0f;

void room(FpsWorld& w) {
    std::vector<std::string> rows{"##########"};
    for (int i = 0; i < 8; ++i) rows.emplace_back("#........#");
    rows.emplace_back("##########");
    w.floor(rows, 2.0f);
}

// ---- What the framework raises ----

TEST(FightEvents, AShotIsHeardAtTheGunAndItsImpactWhereItLanded) {
    struct Case {
        const char* name;
        bool enemy_ahead;
        bool shotgun;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"into the wall", false, false, {"player_shot", "hit_wall"}},
        {"into an enemy", true, false, {"player_shot", "hit_body"}},
        {"six pellets into the wall make one impact", false, true, {"player_shot", "hit_wall"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        room(w);
        auto p = w.player(kStand);
        if (c.enemy_ahead) {
            auto e = w.enemy({kStand.x, 0, kStand.z + 6});
            p.controller->set_pitch(fps_test::pitch_towards(p.controller->eye(), e.body->position()));
        }
        if (c.shotgun) {
            p.shotgun->hasWeapon = true;
            p.shotgun->bulletsLeft = 8;
            p.shotgun->spread = 3;
            p.set->select(fps_test::kShotgun);
        }
        w.frames(1);
        std::vector<Raised>& heard = record(w);
        ASSERT_TRUE(p.controller->fire());
        EXPECT_EQ(names(heard), c.expected);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].variant, c.shotgun ? "Shotgun" : "Rifle");
        EXPECT_NEAR(heard[0].where.z, kStand.z, 1e-4f) << "at the gun";
        if (c.enemy_ahead) {
            EXPECT_NEAR(heard[1].where.z, kStand.z + 6, 0.5f) << "on the body";
        } else {
            EXPECT_NEAR(heard[1].where.z, kWallAhead, 0.5f) << "on the wall";
        }
    }
}

TEST(FightEvents, AnEmptyGunClicksAtItsOwnPaceOrReloadsWhenRoundsAreLeft) {
    struct Case {
        const char* name;
        std::int32_t spare;
        std::vector<std::string> expected;  // over a third of a second with the trigger held
    };
    const Case cases[] = {
        {"no spare rounds: a dry click, again after a quarter second", 0, {"empty_click", "empty_click"}},
        {"spare rounds: one reload, no click", 90, {"reload"}},
    };
    for (const Case& c : cases) {
        FpsWorld w;
        room(w);
        auto p = w.player(kStand);
        p.rifle->bulletsLeft = 0;
        p.rifle->ammo = c.spare;
        w.frames(1);
        std::vector<Raised>& heard = record(w);
        p.controller->input.fire = true;
        w.run(1.0 / 3.0);
        EXPECT_EQ(names(heard), c.expected) << c.name;
        for (const Raised& r : heard) EXPECT_EQ(r.variant, "Rifle") << c.name;
    }
}

TEST(FightEvents, AGrenadeIsHeardThrownAndBlowingUpAndHurtsFromWhereItBlew) {
    FpsWorld w;
    room(w);
    auto p = w.player(kStand);
    // Looking at the wall close by, the grenade stops against it, within its reach of the player.
    p.root->set_rotation(engine::Quat::axis_angle({0, 1, 0}, -90));
    w.frames(1);
    std::vector<Raised>& heard = record(w);
    ASSERT_TRUE(p.controller->throw_grenade());
    w.run(2.5);
    ASSERT_EQ(names(heard), (std::vector<std::string>{"grenade_throw", "grenade_blast", "player_hurt"}));
    EXPECT_LT(p.controller->hitPoints, 100.0f);
    EXPECT_NEAR(heard[2].where.x, heard[1].where.x, 1e-4f) << "the hurt comes from the blast";
    EXPECT_NEAR(heard[2].where.z, heard[1].where.z, 1e-4f);
}

TEST(FightEvents, ABarrelShotThroughBlowsUpAndAPlayerOutOfReachIsNotHurt) {
    FpsWorld w;
    room(w);
    auto p = w.player(kStand);
    fps::Explosive& barrel = w.barrel({kStand.x, 0, kStand.z + 10}, 3.0f);
    barrel.health = 10;
    w.frames(1);
    std::vector<Raised>& heard = record(w);
    ASSERT_TRUE(p.controller->fire());
    EXPECT_EQ(names(heard), (std::vector<std::string>{"player_shot", "barrel_blast", "hit_wall"}));
}

TEST(FightEvents, EachPickupIsHeardWhereItLayWithWhatItWas) {
    struct Case {
        const char* what;
        void (*make)(engine::GameObject&);
    };
    const Case cases[] = {
        {"health", [](engine::GameObject& o) { o.add<fps::HealthItem>(); }},
        {"ammo", [](engine::GameObject& o) { o.add<fps::AmmoItem>(); }},
        {"grenade", [](engine::GameObject& o) { o.add<fps::GrenadeItem>(); }},
        {"weapon", [](engine::GameObject& o) { o.add<fps::WeaponItem>().weaponIndex = fps_test::kShotgun; }},
    };
    for (const Case& c : cases) {
        FpsWorld w;
        auto p = w.player();
        engine::GameObject& item = w.world().create("Item");
        item.set_position({2, 0, 7});
        c.make(item);
        w.frames(1);
        std::vector<Raised>& heard = record(w);
        w.world().send_message_upwards(item, "PickUpItem", &p.controller->object());
        w.world().send_message_upwards(item, "PickUpItem", &p.controller->object());
        ASSERT_EQ(names(heard), std::vector<std::string>{"pickup"}) << c.what << ": once";
        EXPECT_EQ(heard[0].variant, c.what);
        EXPECT_NEAR(heard[0].where.z, 7, 1e-4f) << c.what;
    }
}

TEST(FightEvents, FootstepsFollowTheGroundCoveredByTurns) {
    struct Case {
        const char* name;
        float yaw;  // degrees; the room's wall is at x = 2 on the left
        std::size_t steps;
    };
    const Case cases[] = {
        {"ten units walked along the room: five strides", 0, 5},
        {"pressing into the wall covers no ground", -90, 0},
    };
    for (const Case& c : cases) {
        FpsWorld w;
        room(w);
        auto p = w.player({2.5f, 0, 3}, c.yaw);
        w.frames(1);
        std::vector<Raised>& heard = record(w);
        p.controller->input.forward = 1;
        w.run(2.0);  // 5 units a second
        EXPECT_EQ(heard.size(), c.steps) << c.name;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].name, "footstep");
            EXPECT_EQ(heard[i].variant, i % 2 == 0 ? "left" : "right") << c.name << ": by turns";
        }
    }
}

// ---- Which clip ----

TEST(EffectSounds, EachEffectPlaysAClipOfTheGameAndShotsSoundLikeTheirGun) {
    struct Case {
        const char* name;
        const char* variant;
        const char* clip;
        fps::Placing placing;
    };
    using fps::Placing;
    const Case cases[] = {
        {"player_shot", "M4", "shot_rifle", Placing::own},
        {"player_shot", "AK47", "shot_heavy_rifle", Placing::own},
        {"player_shot", "MP5", "shot_smg", Placing::own},
        {"player_shot", "ShootGun", "shot_shotgun", Placing::own},
        {"player_shot", "Sniper", "shot_sniper", Placing::own},
        {"player_shot", "Pistol", "shot_pistol", Placing::own},
        {"melee_swing", "Knife", "knife_swing", Placing::own},
        {"player_shot", "a gun nobody named", "shot_rifle", Placing::own},
        {"empty_click", "M4", "empty_click", Placing::own},
        {"reload", "M4", "reload", Placing::own},
        {"grenade_throw", "Grenade", "grenade_throw", Placing::own},
        {"pickup", "health", "pickup", Placing::own},
        {"footstep", "left", "footstep_a", Placing::own},
        {"footstep", "right", "footstep_b", Placing::own},
        {"player_hurt", "", "player_hurt", Placing::direction},
        {"hit_body", "M4", "hit_body", Placing::world},
        {"hit_wall", "M4", "hit_wall", Placing::world},
        {"enemy_shot", "", "enemy_shot", Placing::world},
        {"enemy_death", "", "enemy_death", Placing::world},
        {"grenade_blast", "", "grenade_blast", Placing::world},
        {"barrel_blast", "", "barrel_blast", Placing::world},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.variant);
        const fps::EffectSound sound = fps::effect_sound({c.name, c.variant, {}});
        EXPECT_EQ(sound.clip, c.clip);
        EXPECT_EQ(sound.placing, c.placing);
        // A clip the table names but the game does not ship would play nothing.
        std::string error;
        const auto info = audio::read_wav_header(
            std::filesystem::path(SORTIE_SOURCE_ASSETS) / "sounds" / (std::string(c.clip) + ".wav"), error);
        ASSERT_TRUE(info) << error;
        EXPECT_GT(info->length, 0.03);
        EXPECT_LT(info->length, 2.5) << "an effect, not a piece of music";
    }
    EXPECT_TRUE(fps::effect_sound({"no_such_effect", "", {}}).clip.empty());
}

// ---- Where it is heard ----

TEST(EffectSounds, ASoundLeansToTheSideItCameFromAndFadesWithDistance) {
    using fps::kFarthestVolume;
    using fps::kMaxPan;
    using fps::Placing;
    struct Case {
        const char* name;
        engine::Vec3 view;
        engine::Vec3 where;
        Placing placing;
        float pan, volume;
    };
    const engine::Vec3 north{0, 0, 1}, east{1, 0, 0};
    const Case cases[] = {
        {"straight ahead, 15 away: centred at half volume", north, {0, 0, 15}, Placing::world, 0, 0.5f},
        {"on the right", north, {15, 0, 0}, Placing::world, kMaxPan, 0.5f},
        {"on the left", north, {-15, 0, 0}, Placing::world, -kMaxPan, 0.5f},
        {"behind: centred", north, {0, 0, -15}, Placing::world, 0, 0.5f},
        {"ahead and to the right", north, {5, 0, 5}, Placing::world, kMaxPan * std::sqrt(0.5f),
         1.0f / (1.0f + std::sqrt(50.0f) / 15.0f)},
        {"turned to the east, the north is on the left", east, {0, 0, 15}, Placing::world, -kMaxPan, 0.5f},
        {"looking up does not change the sides", {0, 0.9f, 0.1f}, {15, 0, 0}, Placing::world, kMaxPan, 0.5f},
        {"height does not count as distance", north, {0, 40, 0}, Placing::world, 0, 1.0f},
        {"far away keeps a floor of volume", north, {0, 0, 5000}, Placing::world, 0, kFarthestVolume},
        {"a hurt from the right: panned, full volume", north, {15, 0, 0}, Placing::direction, kMaxPan, 1.0f},
        {"the player's own sound: centred and full", north, {15, 0, 0}, Placing::own, 0, 1.0f},
        {"at the ear itself: no side", north, {0.1f, 0, 0}, Placing::world, 0, 1.0f / (1.0f + 0.1f / 15.0f)},
    };
    for (const Case& c : cases) {
        const fps::SoundPlace place = fps::place_sound({0, 1.6f, 0}, c.view, c.where, c.placing);
        EXPECT_NEAR(place.pan, c.pan, 1e-4f) << c.name;
        EXPECT_NEAR(place.volume, c.volume, 1e-4f) << c.name;
    }
}

// ---- Through the audio manager ----

class HeardFight : public ::testing::Test {
protected:
    HeardFight() {
        room(w);
        p = w.player(kStand);
        audio::AudioManager::get(w.world()).set_output(audio::mixer_output(mixer));
        w.frames(1);
    }
    audio::AudioManager& audio() { return audio::AudioManager::get(w.world()); }
    const audio::PlayingClip* playing(std::string_view clip) {
        for (const audio::PlayingClip& c : audio().playing()) {
            if (c.clip == clip) return &c;
        }
        return nullptr;
    }
    // The energy of each side over the next `seconds` of the mixer's output.
    std::pair<double, double> sides(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
        mixer->mix(out.data(), out.size() / 2);
        double left = 0, right = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            left += static_cast<double>(out[i]) * out[i];
            right += static_cast<double>(out[i + 1]) * out[i + 1];
        }
        return {left, right};
    }

    static constexpr int kRate = 22050;
    std::array<engine::Module, 3> modules{engine::engine_module(), fps::module(), audio::module()};
    FpsWorld w{modules, SORTIE_SOURCE_ASSETS};
    std::shared_ptr<audio::Mixer> mixer = std::make_shared<audio::Mixer>(kRate, 2);
    fps_test::Player p;
};

TEST_F(HeardFight, AShotAndItsImpactPlayAsSoundEffectsAtTheEffectsVolume) {
    for (const float volume : {0.0f, 1.0f}) {
        SCOPED_TRACE(volume);
        audio().set_volume(audio::Category::sound_effect, volume);
        w.run(0.5);  // the last shot's clips play out
        ASSERT_TRUE(p.controller->fire());
        const audio::PlayingClip* shot = playing("shot_rifle");
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->category, audio::Category::sound_effect);
        EXPECT_FLOAT_EQ(shot->pan, 0.0f) << "the player's own gun";
        EXPECT_FLOAT_EQ(shot->output, volume);
        ASSERT_NE(playing("hit_wall"), nullptr);
        const auto [left, right] = sides(0.1);
        if (volume > 0) {
            EXPECT_GT(left + right, 1.0);
        } else {
            EXPECT_EQ(left + right, 0.0) << "the sound setting off silences the fight";
        }
    }
}

TEST_F(HeardFight, AnEnemyShotOnTheRightIsLouderOnTheRight) {
    // The player looks along +z: +x is his right.
    const engine::Vec3 right_of_him{kStand.x + 8, 1.6f, kStand.z};
    fps::raise_effect(w.world(), "enemy_shot", right_of_him);
    const audio::PlayingClip* shot = playing("enemy_shot");
    ASSERT_NE(shot, nullptr);
    EXPECT_NEAR(shot->pan, fps::kMaxPan, 1e-4f);
    EXPECT_NEAR(shot->output, 1.0f / (1.0f + 8.0f / fps::kHalfVolumeDistance), 1e-4f);
    const auto [left, right] = sides(0.2);
    EXPECT_GT(right, 4 * left);
    EXPECT_GT(left, 0.0) << "and still a little on the left";
}

TEST(HeardFightWithoutAudio, AWorldWithoutAnAudioManagerMakesNone) {
    std::array modules{engine::engine_module(), fps::module(), audio::module()};
    FpsWorld w{modules, SORTIE_SOURCE_ASSETS};
    auto p = w.player();
    w.frames(1);
    ASSERT_TRUE(p.controller->fire());
    EXPECT_EQ(audio::AudioManager::try_get(w.world()), nullptr);
}

}  // namespace
