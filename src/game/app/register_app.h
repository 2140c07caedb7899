#pragma once
// Registration of the start-up, localisation and audio component types with the scene-file
// registry.

namespace engine {
class ComponentRegistry;
}

namespace game {

/// Registers InitLanguage and TextTranslate.
void register_app_localisation(engine::ComponentRegistry& registry);

}  // namespace game
