#pragma once
// The fight's events as the rest of the program hears them: a shot, a hit, a blast, a death.
// The framework raises each where it happens; whoever cares (the mixer's clips, the enemies'
// hearing, the head-up display's hit arc) listens, and the framework knows none of them.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {
class World;
}

namespace fps {

/// One event of the fight. `name` is one of the names below; `variant` narrows it where the
/// listeners may want to tell kinds apart (the weapon's name for a shot, a reload or an empty
/// click), else empty; `where` is the world position it happened at (for "player_hurt", where
/// the damage came from).
struct Effect {
    std::string_view name;
    std::string_view variant;
    engine::Vec3 where{};
};

// The names raised:
//   "player_shot" (variant: weapon name; guns only), "melee_swing" (the knife's stroke),
//   "empty_click" (weapon), "reload" (weapon),
//   "hit_body" (weapon), "hit_wall" (weapon; also a shot explosive), "enemy_shot",
//   "enemy_death", "grenade_throw" (weapon), "grenade_blast", "barrel_blast" (a mine's too;
//   variant: the explosive's object), "pickup" (variant: "health", "ammo", "grenade" or
//   "weapon"), "player_hurt", "footstep" (variant: "left" or "right", by turns).
using EffectListener = std::function<void(const Effect&)>;

/// Adds a listener to the world's effects; listeners hear events in the order they were added.
void listen_to_effects(engine::World& world, EffectListener listener);
/// Tells every listener of the world; nothing happens when none listens.
void raise_effect(engine::World& world, std::string_view name, engine::Vec3 where, std::string_view variant = {});

}  // namespace fps
