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
/// How far up (world units) the light over an escape level's exit reaches, so that it shows over
/// the walls from anywhere in the level.
inline constexpr float kExitBeamHeight = 40.0f;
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

/// Draws the view of `plan` from `eye` over the whole picture in the look of its layout (the
/// fps::LevelLook on the plan's object, else the industrial yard): sky or ceiling above the
/// horizon, floor below it, walls in between, all fading into the look's haze with distance.
/// Fills `column_depth` (one entry per picture column: the distance along the view to the wall
/// seen there, infinity where none is) for shapes drawn after it.
void draw_walls(Picture& picture, const fps::FloorPlan& plan, const Eye& eye, std::vector<float>& column_depth);
/// As above, and fills `wall_top` with each column's first row of wall (0 where none is seen):
/// above it, what stands beyond the wall and rises over it still shows.
void draw_walls(Picture& picture, const fps::FloorPlan& plan, const Eye& eye, std::vector<float>& column_depth,
                std::vector<int>& wall_top);

/// Draws the things of `world` that the player would see (active enemies, items, explosives,
/// destination points, the fireballs of recent blasts and the active layout's props) over a view
/// drawn by draw_walls, far ones first, fading into the layout's haze with distance but for
/// lights. A thing beyond a column's wall is hidden there.
void draw_things(Picture& picture, engine::World& world, const Eye& eye, float floor_height,
                 const std::vector<float>& column_depth);
/// As above, but what rises over a column's wall above its `wall_top` row still shows there.
void draw_things(Picture& picture, engine::World& world, const Eye& eye, float floor_height,
                 const std::vector<float>& column_depth, const std::vector<int>& wall_top);

/// Draws the weapon in the player's hand in the lower right of the picture, with its muzzle
/// flash just after a shot; nothing when the hand is empty or the player looks through a scope.
void draw_held_weapon(Picture& picture, const fps::PlayerController& player);

/// The whole first-person view of `world`: walls, things and the weapon in hand, from the eye of
/// its player controller on its active floor plan. False (nothing drawn) when the world has no
/// active player controller or floor plan.
bool draw_world_view(Picture& picture, engine::World& world);

}  // namespace app::render
