#pragma once
// The scene objects that the game finds by name and that need no type above the data to find:
// the player controller and the in-mission store's cash label. The scenes provide them; each
// lookup is written here once for every module that uses it. A module's own controllers are
// found beside their type (Menu::Find, find_mission), and a module below the owner reaches
// them only through a hook that the owner installs.

#include <string>

namespace engine {
class Text;
class World;
}  // namespace engine
namespace fps {
class PlayerController;
}

namespace game {

/// The player controller on "FPS Player" below the active scene object named "Player", or null.
[[nodiscard]] fps::PlayerController* find_named_player(engine::World& world);
/// What a caller logs when find_named_player found nothing.
inline constexpr const char* kNoNamedPlayer =
    "no shown \"Player\" with a child \"FPS Player\" carrying a player controller";

/// The cash label of the mission's weapon screen: the text on the active object "WeaponScreen",
/// its child "Cash" and that child's child "Text". Null with `why` naming the first missing link.
[[nodiscard]] engine::Text* find_mission_cash_label(engine::World& world, std::string& why);

}  // namespace game
