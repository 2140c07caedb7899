#pragma once
// The game's component types, for the registry that builds scene files.

namespace engine {
class ComponentRegistry;
}

namespace game {

/// Registers the game's component types and installs the mission's start and death hooks into
/// the shooter framework's player controller and enemy.
void register_components(engine::ComponentRegistry& registry);

}  // namespace game
