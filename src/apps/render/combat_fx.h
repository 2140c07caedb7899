#pragma once
// The enemies' fire as the player sees it: a flash at a soldier's muzzle for a moment after he
// fires, and the round's tracer from the muzzle to where it ended, on the player or past him
// into a wall, with a puff of dust where a miss strikes. Read from each soldier's last shot; a
// shot shows for a fraction of a second of real time, so a pause does not leave it hanging.

#include <vector>

#include "apps/render/picture.h"
#include "apps/render/view.h"
#include "engine/world.h"

namespace app::render {

/// Real seconds a soldier's muzzle flash shows after his shot.
inline constexpr double kEnemyFlashSeconds = 0.07;
/// How fast a tracer's streak flies (world units per real second): slower than a round, so that
/// the eye can follow it over the frames it takes.
inline constexpr float kTracerSpeed = 150.0f;
/// The length of the streak, world units.
inline constexpr float kTracerStreak = 4.0f;
/// Real seconds the faint trail behind the streak stays after the streak has arrived.
inline constexpr double kTracerSeconds = 0.12;

/// Real seconds a shot from `from` to `to` shows at all: its streak's flight, then its trail.
[[nodiscard]] double tracer_seconds(engine::Vec3 from, engine::Vec3 to);

/// Draws the muzzle flashes and tracers of the living soldiers of `world` over a view drawn by
/// draw_walls from `eye`, hidden where a wall of `column_depth` is nearer.
void draw_combat_fx(Picture& picture, engine::World& world, const Eye& eye, const std::vector<float>& column_depth);

}  // namespace app::render
