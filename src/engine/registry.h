#pragma once
// The component types that scene files may name.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/object.h"

namespace engine {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    /// Registers T under its `kType`. Registering a name twice is a programming error.
    template <class T>
    void add() {
        add(std::string(T::kType), [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }
    void add(std::string type, Factory factory);

    /// A new component of that type, or null for an unknown type.
    [[nodiscard]] std::unique_ptr<Component> make(std::string_view type) const;
    [[nodiscard]] bool contains(std::string_view type) const;
    /// The registered spelling of `type` (a stable view for Component::type_name).
    [[nodiscard]] std::string_view canonical(std::string_view type) const;

private:
    std::map<std::string, Factory, std::less<>> factories_;
};

/// Registers the engine's own components (widgets, colliders, cameras, sound receivers).
void register_engine_components(ComponentRegistry& registry);

}  // namespace engine
