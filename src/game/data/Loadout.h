#pragma once
// What the player carries, as numbers that the mission (arming the player), the weapon store
// (ownership flags) and the rewards (a weapon granted, a heal) must agree on.

#include <cstdint>

namespace game {

/// The weapons' places in the player's weapon set ("FPS Weapons"). A weapon's place is also the
/// `index` of its catalogue record and the suffix of its per-weapon keys ("HaseWeapon5").
namespace WeaponSlot {
inline constexpr std::int32_t Unarmed = 0;
inline constexpr std::int32_t ShootGun = 3;
inline constexpr std::int32_t MP5 = 4;
inline constexpr std::int32_t AK47 = 5;
inline constexpr std::int32_t Rifle = 6;  ///< the standard rifle, owned from the store's first opening
inline constexpr std::int32_t Sniper = 7;
}  // namespace WeaponSlot

/// The hit points a health pack restores, whether a stored one is spent or a video grants one.
inline constexpr float kHealthPackHitPoints = 1000.0f;

}  // namespace game
