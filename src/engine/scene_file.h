#pragma once
// Scene and template files: JSON objects with name, tag, active, transform, children and
// components. A component is {"type": "Name", field: value, ...}; a field that refers to an
// object holds a path in the same file ("Root/Child"); a button's click holds bindings
// "Object.Handler".
//
// {"objects": [{"name": "Root", "tag": "", "active": true,
//               "transform": {"position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1]},
//               "components": [{"type": "Text", "text": "hello"}],
//               "children": [...]}]}

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class GameObject;
class World;

/// Internal to the engine (World's scene loads and instantiate, which alone can make staged
/// objects live): builds the objects of a parsed file as staged roots (not yet live). On failure
/// nothing stays behind and the result holds one message naming the file, the object path and
/// the field.
struct BuildResult {
    std::vector<GameObject*> roots;
    std::string error;
};
[[nodiscard]] BuildResult build_objects(World& world, const nlohmann::json& file, std::string_view file_name);

/// Reads and parses a JSON file; on failure returns false with a message naming the file.
bool read_json_file(const std::string& path, nlohmann::json& out, std::string& error);

}  // namespace engine

namespace engine {

class Component;

/// The object that a reference field of `component` points at (an object or a component
/// reference); null with `error` set when there is no such field, it is no reference, or it is
/// empty.
[[nodiscard]] GameObject* field_target(Component& component, std::string_view field, std::string& error);

/// The names of the fields `component` declares, in declaration order.
[[nodiscard]] std::vector<std::string> field_names(Component& component);

}  // namespace engine
