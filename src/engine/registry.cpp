#include "engine/registry.h"

#include "engine/check.h"
#include "engine/physics.h"
#include "engine/show_with.h"
#include "engine/timeline.h"
#include "engine/ui.h"

namespace engine {

void ComponentRegistry::add(std::string type, Factory factory) {
    const bool inserted = factories_.emplace(std::move(type), std::move(factory)).second;
    SORTIE_CHECK(inserted, "component type registered twice");
}

std::unique_ptr<Component> ComponentRegistry::make(std::string_view type) const {
    auto it = factories_.find(type);
    return it == factories_.end() ? nullptr : it->second();
}

bool ComponentRegistry::contains(std::string_view type) const { return factories_.find(type) != factories_.end(); }

std::string_view ComponentRegistry::canonical(std::string_view type) const {
    auto it = factories_.find(type);
    // The view points at the map's own key, which does not move when other types are added, so it
    // does not depend on the caller's string.
    return it == factories_.end() ? std::string_view{} : std::string_view(it->first);
}

void register_engine_components(ComponentRegistry& registry) {
    registry.add<Text>();
    registry.add<Image>();
    registry.add<Button>();
    registry.add<KeyBindings>();
    registry.add<Slider>();
    registry.add<RectTransform>();
    registry.add<ScrollView>();
    registry.add<SoundReceiver>();
    registry.add<Camera>();
    registry.add<Timeline>();
    registry.add<ShowWith>();
    registry.add<SphereCollider>();
    registry.add<BoxCollider>();
}

}  // namespace engine
