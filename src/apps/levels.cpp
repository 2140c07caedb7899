#include "apps/levels.h"

#include <nlohmann/json.hpp>

#include "engine/scene_file.h"
#include "game/data/SceneName.h"

namespace app::levels {

namespace {

// The object at `path` ("Root/Child") among `objects`, as a scene file's reference resolves it.
const nlohmann::json* find_path(const nlohmann::json& objects, std::string_view path) {
    const nlohmann::json* list = &objects;
    const nlohmann::json* found = nullptr;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        found = nullptr;
        if (list == nullptr || !list->is_array()) return nullptr;
        for (const nlohmann::json& o : *list) {
            if (o.is_object() && o.value("name", std::string()) == name) {
                found = &o;
                break;
            }
        }
        if (found == nullptr) return nullptr;
        const auto children = found->find("children");
        list = children != found->end() ? &*children : nullptr;
    }
    return found;
}

// The `allLevels` path of the first mission controller in the file's objects, depth first.
std::string all_levels_path(const nlohmann::json& objects) {
    if (!objects.is_array()) return {};
    for (const nlohmann::json& o : objects) {
        if (!o.is_object()) continue;
        if (const auto components = o.find("components"); components != o.end() && components->is_array()) {
            for (const nlohmann::json& c : *components) {
                if (c.is_object() && c.value("type", std::string()) == "GameManager") {
                    const auto levels = c.find("allLevels");
                    if (levels != c.end() && levels->is_string()) return levels->get<std::string>();
                }
            }
        }
        if (const auto children = o.find("children"); children != o.end()) {
            if (std::string found = all_levels_path(*children); !found.empty()) return found;
        }
    }
    return {};
}

}  // namespace

std::int32_t count(const std::filesystem::path& assets, std::string& error) {
    const std::filesystem::path file = assets / "scenes" / (std::string(game::SceneName::Game) + ".json");
    nlohmann::json scene;
    if (!engine::read_json_file(file.string(), scene, error)) return -1;
    if (!scene.is_object() || !scene.contains("objects")) {
        error = file.string() + ": no objects";
        return -1;
    }
    const nlohmann::json& objects = scene["objects"];
    const std::string path = all_levels_path(objects);
    const nlohmann::json* levels = path.empty() ? nullptr : find_path(objects, path);
    if (levels == nullptr) {
        error = file.string() + ": the mission controller names no object holding the levels";
        return -1;
    }
    const auto children = levels->find("children");
    return children != levels->end() && children->is_array() ? static_cast<std::int32_t>(children->size()) : 0;
}

std::string refuse(const std::filesystem::path& assets, std::string_view level, Uncounted uncounted) {
    std::string error;
    const std::int32_t n = count(assets, error);
    if (n < 0) return uncounted == Uncounted::refused ? error : std::string();
    if (std::stoi(std::string(level)) > n) {
        return "level " + std::string(level) + " does not exist; the game has " + std::to_string(n);
    }
    return {};
}

}  // namespace app::levels
