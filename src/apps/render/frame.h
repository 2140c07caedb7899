#pragma once
// One picture of the world as a player sees it: the first-person view when the scene has a
// player on a floor plan (else a plain backdrop), then the scene's screens over it.

#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "engine/world.h"

namespace app::render {

/// The backdrop of scenes without a first-person view.
inline constexpr Rgba kBackdrop{16, 18, 22, 255};

/// Draws `world` over the whole of `picture` (its size decides the resolution), the touch-only
/// controls at `touch_opacity` (see draw_ui).
void render_frame(Picture& picture, engine::World& world, TextRenderer& text, float touch_opacity = 1.0f);

}  // namespace app::render
