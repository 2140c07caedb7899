#pragma once
// The start-up scene's component types that scene files may name.

namespace engine {
class ComponentRegistry;
}

namespace game {

/// Registers the start-up controller (Loading).
void register_app_startup(engine::ComponentRegistry& registry);

}  // namespace game
