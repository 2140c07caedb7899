#pragma once
// The first-person view: the active floor plan's walls cast column by column from the eye, the
// floor and the sky around them, and the level's things (enemies, pickups, mines, barrels,
// grenades, the destination point) as simple coloured shapes standing in the view, hidden where
// a wall is nearer.

#include <optional>
#include <vector>

#include "apps/render/picture.h"
#include "engine/math.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace app::render {

/// Where the view is seen from.
struct Eye {
    engine::Vec3 position{};   ///< world units
    float yaw = 0;             ///< degrees: 0 looks along +z, 90 along +x (+x is then on the right)
    float pitch = 0;           ///< degrees, up positive; kept within ±80
    float field_of_view = 60;  ///< vertical, degrees
    float far_clip = 120;      ///< nothing farther is drawn; the haze thickens towards it
};

/// Walls are columns of this height (world units) standing on the floor plan's level.
inline constexpr float kWallHeight = 3.0f;
/// Real seconds the muzzle flash of a shot shows.
inline constexpr double kMuzzleFlashSeconds = 0.06;
/// Real seconds an explosion's fireball and smoke show.
inline constexpr double kBlastSeconds = 0.9;
/// Real seconds a dead player's view takes to fall to the floor.
inline constexpr double kDeathFallSeconds = 1.0;

/// Where a world point falls in a picture seen from an eye.
struct ViewPoint {
    float x = 0, y = 0;  ///< pixels; meaningless when `depth` is not above kNearDepth
    float depth = 0;     ///< world units along the view; at or below kNearDepth: behind the picture plane
    float scale = 0;     ///< pixels per world unit at that depth
};
/// Nothing nearer the eye than this (world units along the view) is drawn.
inline constexpr float kNearDepth = 0.15f;
/// Projects `p` into `picture` as seen from `eye`, as the view's walls and things are drawn.
[[nodiscard]] ViewPoint project(const Picture& picture, const Eye& eye, engine::Vec3 p);

/// The player controller's eye: its eye position, heading and pitch, with the field of view and
/// far clip of the camera on its object or below it (60° and 120 units when it has none). A
/// zoomed sight narrows the field of view; a dead player's eye falls to the floor.
[[nodiscard]] Eye player_eye(const fps::PlayerController& player);

/// Draws the view of `plan` from `eye` over the whole picture: sky above the horizon, floor
/// below it, walls in between. Fills `column_depth` (one entry per picture column: the distance
/// along the view to the wall seen there, infinity where none is) for shapes drawn after it.
void draw_walls(Picture& picture, const fps::FloorPlan& plan, const Eye& eye, std::vector<float>& column_depth);

/// Draws the things of `world` that the player would see (active enemies, items, explosives,
/// destination points and the fireballs of recent blasts) over a view drawn by draw_walls, far
/// ones first.
void draw_things(Picture& picture, engine::World& world, const Eye& eye, float floor_height,
                 const std::vector<float>& column_depth);

/// Draws the weapon in the player's hand in the lower right of the picture, with its muzzle
/// flash just after a shot; nothing when the hand is empty or the player looks through a scope.
void draw_held_weapon(Picture& picture, const fps::PlayerController& player);

/// The whole first-person view of `world`: walls, things and the weapon in hand, from the eye of
/// its player controller on its active floor plan. False (nothing drawn) when the world has no
/// active player controller or floor plan.
bool draw_world_view(Picture& picture, engine::World& world);

}  // namespace app::render
