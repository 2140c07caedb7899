#pragma once
// Booting the game: the first scene is named in the assets' game.json, {"first_scene": "Startup"},
// so that which scene opens the game is data, not code.

#include <filesystem>
#include <string>

#include "engine/world.h"

namespace engine {

/// The first scene's name from `assets`/game.json; "" with `error` set when the file is missing,
/// is not JSON, or does not name a plain scene name.
[[nodiscard]] std::string first_scene(const std::filesystem::path& assets, std::string& error);

/// Builds the first scene in `world` at once (its objects awake; they start on the next frame).
/// Returns "" on success, else a message that says what is missing.
[[nodiscard]] std::string boot_first_scene(World& world);

}  // namespace engine
