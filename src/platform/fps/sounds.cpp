#include "platform/fps/sounds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/world.h"
#include "platform/audio/audio_manager.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {

struct SoundEntry {
    std::string_view name;
    std::string_view variant;  ///< empty: any
    EffectSound sound;
};

// Checked in order, so a named variant comes before the entry that takes any. Shots by the name
// of the weapon object in the weapon set; a gun the table does not know sounds like the rifle.
constexpr std::array kSounds{
    SoundEntry{"melee_swing", "", {"knife_swing", Placing::own}},
    SoundEntry{"player_shot", "Pistol", {"shot_pistol", Placing::own}},
    SoundEntry{"player_shot", "ShootGun", {"shot_shotgun", Placing::own}},
    SoundEntry{"player_shot", "MP5", {"shot_smg", Placing::own}},
    SoundEntry{"player_shot", "AK47", {"shot_heavy_rifle", Placing::own}},
    SoundEntry{"player_shot", "Sniper", {"shot_sniper", Placing::own}},
    SoundEntry{"player_shot", "", {"shot_rifle", Placing::own}},
    SoundEntry{"empty_click", "", {"empty_click", Placing::own}},
    SoundEntry{"reload", "", {"reload", Placing::own}},
    SoundEntry{"grenade_throw", "", {"grenade_throw", Placing::own}},
    SoundEntry{"pickup", "", {"pickup", Placing::own}},
    SoundEntry{"footstep", "left", {"footstep_a", Placing::own}},
    SoundEntry{"footstep", "", {"footstep_b", Placing::own}},
    SoundEntry{"player_hurt", "", {"player_hurt", Placing::direction}},
    SoundEntry{"hit_body", "", {"hit_body", Placing::world}},
    SoundEntry{"hit_wall", "", {"hit_wall", Placing::world}},
    SoundEntry{"enemy_shot", "", {"enemy_shot", Placing::world}},
    SoundEntry{"enemy_death", "", {"enemy_death", Placing::world}},
    SoundEntry{"grenade_blast", "", {"grenade_blast", Placing::world}},
    SoundEntry{"barrel_blast", "", {"barrel_blast", Placing::world}},
};

// Closer than this a sound is taken to be at the player's own head: no side to lean to.
constexpr float kAtTheEar = 0.25f;

}  // namespace

EffectSound effect_sound(const Effect& effect) {
    for (const SoundEntry& e : kSounds) {
        if (e.name == effect.name && (e.variant.empty() || e.variant == effect.variant)) return e.sound;
    }
    return {};
}

SoundPlace place_sound(engine::Vec3 ear, engine::Vec3 view, engine::Vec3 where, Placing placing) {
    SoundPlace place;
    if (placing == Placing::own) return place;
    const float dx = where.x - ear.x, dz = where.z - ear.z;
    const float distance = std::hypot(dx, dz);
    const float heading = std::hypot(view.x, view.z);
    if (std::isfinite(distance) && distance > kAtTheEar && heading > 1e-6f) {
        // The player's right on the floor is his view turned a quarter clockwise seen from above.
        const float right_x = view.z / heading, right_z = -view.x / heading;
        place.pan = kMaxPan * (dx * right_x + dz * right_z) / distance;
    }
    if (placing == Placing::world && std::isfinite(distance)) {
        place.volume = std::max(kFarthestVolume, 1.0f / (1.0f + distance / kHalfVolumeDistance));
    }
    return place;
}

void play_effect_sounds(engine::World& world) {
    listen_to_effects(world, [&world, player = engine::Ref<PlayerController>()](const Effect& effect) mutable {
        audio::AudioManager* audio = audio::AudioManager::try_get(world);
        if (audio == nullptr) return;
        const EffectSound sound = effect_sound(effect);
        if (sound.clip.empty()) return;
        if (player.get() == nullptr) player = engine::Ref<PlayerController>(world.find_component<PlayerController>());
        SoundPlace place;
        if (const PlayerController* p = player.get()) {
            place = place_sound(p->body().position(), p->view_direction(), effect.where, sound.placing);
        }
        audio->play_sound(sound.clip, place.volume, false, place.pan);
    });
}

}  // namespace fps
