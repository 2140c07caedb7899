/*
 * Reads the opening scene's name from game.json and loads that scene into the world; failures
 * travel back as text, and an empty string from the boot means success.
 */
#include "engine/boot.h"

#include <nlohmann/json.hpp>

#include "engine/scene_file.h"

namespace engine {

std::string first_scene(const std::filesystem::path& assets, std::string& error) {
    const std::string path = (assets / "game.json").string();
    nlohmann::json file;
    if (!read_json_file(path, file, error)) return {};
    // A root that is not an object, such as an array, gives end() and so shares the missing key's
    // error.
    const auto it = file.is_object() ? file.find("first_scene") : file.end();
    if (it == file.end() || !it->is_string()) {
        error = path + ": expected {\"first_scene\": \"SceneName\"}";
        return {};
    }
    std::string name = it->get<std::string>();
    if (!World::plain_name(name)) {
        error = path + ": first_scene \"" + name + "\" is not a scene name (letters, digits and _ only)";
        return {};
    }
    return name;
}

std::string boot_first_scene(World& world) {
    std::string error;
    const std::string scene = first_scene(world.options().assets, error);
    // Failure is told by the empty name; the error text only explains it.
    if (scene.empty()) return "cannot boot the game: " + error;
    error = world.load_scene_now(scene);
    if (!error.empty()) return "cannot boot the game: the first scene \"" + scene + "\" does not load: " + error;
    return {};
}

}  // namespace engine
