#pragma once
// The levels the game has, read from the mission scene's file, so that every command refuses a
// level it does not have the same way and before a world (or the player's store) is made for it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace app::levels {

/// The layouts the mission scene of `assets` holds (the children of the object its mission
/// controller's `allLevels` names), as the mission counts them; -1 with `error` set when the
/// file cannot be read or names no such object.
[[nodiscard]] std::int32_t count(const std::filesystem::path& assets, std::string& error);

/// What to say of a level when the levels cannot be counted (no mission scene, or one without a
/// mission controller): the window refuses to open on it; the headless commands go on, and fail
/// on their own terms where the scene is missing.
enum class Uncounted { refused, allowed };

/// "" when `level` (two digits) is one the game has; else why not ("level 12 does not exist;
/// the game has 11", or, when `uncounted` refuses, why the levels could not be counted).
[[nodiscard]] std::string refuse(const std::filesystem::path& assets, std::string_view level,
                                 Uncounted uncounted = Uncounted::refused);

}  // namespace app::levels
