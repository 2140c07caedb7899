#pragma once
// Internal to the engine: walks over object trees shared by the world's files.

#include <vector>

#include "engine/object.h"

namespace engine::detail {

/// Every object of a tree, parents before children, appended to `out`.
inline void collect_tree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (GameObject* c : root.children()) collect_tree(*c, out);
}

/// The handles of every object of a tree, parents before children, appended to `out`.
inline void collect_tree_handles(const GameObject& root, std::vector<Handle>& out) {
    out.push_back(root.handle());
    for (const GameObject* c : root.children()) collect_tree_handles(*c, out);
}

}  // namespace engine::detail
