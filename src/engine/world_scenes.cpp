// The world's scenes and templates: plain and asynchronous loads, building a scene at once,
// the switch at the start of a frame, and copies of templates.

#include "engine/world.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/internal/hierarchy.h"
#include "engine/internal/scene_loader.h"

namespace engine {

bool World::plain_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

bool World::load_scene(std::string_view name) {
    if (!plain_name(name)) {
        log_.write("scene: refused name \"" + std::string(name) + "\" (letters, digits and _ only)");
        return false;
    }
    pending_plain_ = std::string(name);
    return true;
}

std::shared_ptr<AsyncLoad> World::load_scene_async(std::string_view name) {
    if (!plain_name(name)) {
        log_.write("scene: refused name \"" + std::string(name) + "\" (letters, digits and _ only)");
        return nullptr;
    }
    auto op = std::make_shared<AsyncLoad>();
    op->scene = std::string(name);
    pending_async_ = op;
    async_steps_ = 0;
    return op;
}

std::string World::build_scene(std::string_view name) {
    if (!plain_name(name)) return "scene: refused name \"" + std::string(name) + "\" (letters, digits and _ only)";
    const std::string file_name = "scenes/" + std::string(name) + ".json";
    BuildResult built = build_scene_file(*this, (options_.assets / file_name).string(), file_name);
    if (!built.error.empty()) return built.error;
    staged_ = std::move(built.roots);
    return {};
}

std::string World::load_scene_now(std::string_view name) {
    // Building now frees the old scene's components; a walk over them (the frame step, a view,
    // a load already under way) would go on over freed memory.
    if (const char* why = locked_reason()) {
        std::string error = "scene: load_scene_now(\"" + std::string(name) + "\") refused " + why +
                            "; load_scene switches at the start of the next frame";
        log_.write(error);
        return error;
    }
    return replace_scene(name);
}

std::string World::replace_scene(std::string_view name) {
    std::string error = build_scene(name);
    if (!error.empty()) return error;
    building_now_ = true;
    // The old scene goes before the new one is announced, so the newcomers' awake sees only kept
    // objects and each other. By handle: an on_destroy may destroy another root.
    detail::Table<Handle> old;
    for (GameObject* r : scene_roots_) old.push_back(r->handle());
    for (Handle h : old) {
        if (GameObject* o = resolve(h)) destroy_now(*o, true);
    }
    active_scene_ = std::string(name);
    ++scene_loads_;
    const detail::Table<GameObject*> fresh = std::move(staged_);
    staged_.clear();
    // Announce every root before waking any, so that awake can find siblings later in the file.
    announce_roots(fresh);
    building_now_ = false;
    return {};
}

void World::switch_scene(const std::string& name, const std::shared_ptr<AsyncLoad>& op) {
    const std::string error = replace_scene(name);
    if (!error.empty()) {
        log_.write(error);
        if (op) op->failed = true;
        return;
    }
    if (op) {
        op->progress = 1.0f;
        op->done = true;
    }
}

void World::announce_roots(const detail::Table<GameObject*>& roots) {
    detail::Table<Handle> woken;
    woken.reserve(roots.size());
    scene_roots_.reserve_more(roots.size());
    std::vector<GameObject*> tree;
    // Staged objects are out of every game code's reach, and nothing here calls any: each root
    // is still there, and one pass over the objects before the first wake is all they cost.
    for (GameObject* root : roots) {
        tree.clear();
        detail::collect_tree(*root, tree);
        add_scene_root(*root);
        for (GameObject* o : tree) {
            o->live_ = true;
            const bool up = o->parent_ == nullptr || o->parent_->active_in_hierarchy_;
            o->active_in_hierarchy_ = up && o->active_self_;
            if (o->active_in_hierarchy_) woken.push_back(o->handle());
        }
    }
    structure_dirty_ = true;
    for (Handle h : woken) {
        if (GameObject* o = resolve(h); o != nullptr && o->active_in_hierarchy_) wake(*o);
    }
}

GameObject* World::instantiate(const TemplateRef& templ, Vec3 position, Quat rotation) {
    if (!plain_name(templ.name)) {
        log_.write("template: refused name \"" + templ.name + "\" (letters, digits and _ only)");
        return nullptr;
    }
    std::string error;
    const nlohmann::json* file = template_json(templ.name, error);
    if (file == nullptr) {
        log_.write(error);
        return nullptr;
    }
    BuildResult built = build_objects(*this, *file, "templates/" + templ.name + ".json");
    if (!built.error.empty()) {
        log_.write(built.error);
        return nullptr;
    }
    if (built.roots.size() != 1) {
        for (GameObject* r : built.roots) discard_staged(*r);
        log_.write("templates/" + templ.name + ".json: a template holds exactly one object");
        return nullptr;
    }
    GameObject& root = *built.roots.front();
    root.set_name(root.name() + "(Clone)");
    root.local_position_ = position;
    root.local_rotation_ = rotation;
    announce(root);
    return resolve(root.handle());
}

const nlohmann::json* World::template_json(std::string_view name, std::string& error) {
    if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
    if (!plain_name(name)) {
        error = "template: refused name \"" + std::string(name) + "\" (letters, digits and _ only)";
        return nullptr;
    }
    auto parsed = std::make_unique<nlohmann::json>();
    const auto path = options_.assets / "templates" / (std::string(name) + ".json");
    if (!read_json_file(path.string(), *parsed, error)) return nullptr;
    const nlohmann::json* out = parsed.get();
    templates_.emplace(std::string(name), std::move(parsed));
    return out;
}

}  // namespace engine
