#pragma once
// The cues that tell the player where it hurts: red arcs at the edge of the view turned to where
// each recent hit came from, and a pulsing red vignette while the hit points are low.

#include "apps/render/canvas.h"
#include "apps/render/picture.h"
#include "platform/fps/fps.h"

namespace app::render {

/// Below this share of the controller's full hit points the vignette pulses.
inline constexpr float kLowHealthShare = 0.25f;

/// Draws an arc for each hurt of the last second, fading as it ages; an arc points the way the
/// hit came from, seen from above with the view's heading up (ahead: the top edge).
void draw_hurt_arcs(Picture& picture, const fps::PlayerController& player, const CanvasMapping& m);

/// Draws the vignette while the player lives with hit points below kLowHealthShare of full.
void draw_low_health(Picture& picture, const fps::PlayerController& player);

}  // namespace app::render
