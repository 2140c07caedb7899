#pragma once
// The fight as the player hears it: each effect of the framework played as a sound effect of the
// audio manager, so the effects volume, the sound setting and a script's expect-playing cover it,
// and placed between the speakers by where it happened relative to the player's view.

#include <string_view>

#include "engine/object.h"
#include "platform/fps/effects.h"

namespace engine {
class World;
}

namespace fps {

/// How an effect's sound is placed.
enum class Placing : unsigned char {
    own,        ///< the player's own doing (his gun, his feet): centred, full volume
    direction,  ///< felt by the player but coming from somewhere (a hurt): panned, full volume
    world,      ///< out in the level: panned, and quieter with distance
};

/// The clip an effect plays and how it is placed; `clip` empty for an effect that plays none.
struct EffectSound {
    std::string_view clip;
    Placing placing = Placing::world;
};

/// The clip for `effect` (by its name, and for shots and footsteps by its variant).
[[nodiscard]] EffectSound effect_sound(const Effect& effect);

/// Pan (-1 left .. 1 right) and volume (0..1) of a sound at `where` for a player at `ear` looking
/// along `view` (only its heading on the floor counts).
struct SoundPlace {
    float pan = 0;
    float volume = 1;
};
[[nodiscard]] SoundPlace place_sound(engine::Vec3 ear, engine::Vec3 view, engine::Vec3 where, Placing placing);

/// Sounds at most this far to one side: a shot on the right is still heard a little on the left.
inline constexpr float kMaxPan = 0.8f;
/// A sound this far away plays at half its volume.
inline constexpr float kHalfVolumeDistance = 15.0f;
/// Nor does any sound of the level fall below this share of its volume.
inline constexpr float kFarthestVolume = 0.25f;

/// Plays the world's effects through its audio manager, when it has one (a world without one,
/// as a framework test's, stays silent and makes none).
void play_effect_sounds(engine::World& world);

}  // namespace fps
