#pragma once
// When the window's picture is due: a still screen (a menu, a paused mission, a loading screen
// between two steps of its bar) is drawn again only when something on it changed, so the window
// leaves the processor alone while the player reads.

#include <cstdint>

#include "engine/world.h"

namespace app::redraw {

/// A fingerprint of everything a picture of `world` at `width` × `height` shows: each laid-out
/// screen element's place, clip, image (sprite, colour), button state, slider value and text,
/// and, where a first-person view is shown, the game's clock (so a mission that is running is
/// due every step, and one that stands still is not). Two equal fingerprints draw the same
/// picture, barring a hash collision.
[[nodiscard]] std::uint64_t screen_signature(engine::World& world, int width, int height);

}  // namespace app::redraw
