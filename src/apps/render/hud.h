#pragma once
// What the window draws for the player besides the scene's own screens: the hit points, the
// sniper's scope, the way to an escape level's exit, the death cue, and on the failed screen
// why the mission was lost. Everything is read from the shooter framework and the mission
// controller; nothing here changes the world.

#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "engine/world.h"

namespace app::render {

/// Why a mission was lost, as the failed screen says it under its title.
inline constexpr const char* kLostOnTime = "时间到了";
inline constexpr const char* kLostKilled = "你阵亡了";

/// Draws what belongs under the screens: the scope while zoomed, the exit marker, the hit points
/// while the head-up display is shown, and the red fade of a death. Nothing without a player.
void draw_hud_under_screens(Picture& picture, engine::World& world, TextRenderer& text);

/// Draws what belongs over the screens: the reason of a loss under the failed screen's title.
void draw_hud_over_screens(Picture& picture, engine::World& world, TextRenderer& text);

}  // namespace app::render
