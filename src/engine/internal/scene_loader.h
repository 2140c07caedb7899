#pragma once
// Internal to the engine: building objects from a parsed scene or template file (the world's
// scene loads and instantiate, which alone can make staged objects live), and the reference
// fields of components that the script runner follows. The file format is in scene_file.h.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/internal/object_arena.h"
#include "engine/scene_file.h"

namespace engine {

class Component;
class GameObject;
class World;

/// Builds the objects of a parsed file as staged roots (not yet live). On failure nothing stays
/// behind and the result holds one message naming the file, the object path and the field.
struct BuildResult {
    detail::Table<GameObject*> roots;
    std::string error;
};
[[nodiscard]] BuildResult build_objects(World& world, const nlohmann::json& file, std::string_view file_name);

/// Reads the scene file at `path` and builds its objects as build_objects does, with the messages
/// of read_json_file for a file that cannot be read or is not JSON. The file is built as it is
/// parsed, never held whole as JSON: a scene of many objects costs no tree of JSON values as
/// large as the scene itself.
[[nodiscard]] BuildResult build_scene_file(World& world, const std::string& path, std::string_view file_name);

/// The object that a reference field of `component` points at (an object or a component
/// reference); null with `error` set when there is no such field, it is no reference, or it is
/// empty.
[[nodiscard]] GameObject* field_target(Component& component, std::string_view field, std::string& error);

/// The names of the fields `component` declares, in declaration order.
[[nodiscard]] std::vector<std::string> field_names(Component& component);

}  // namespace engine
