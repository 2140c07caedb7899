// The world's objects and their hierarchy: creation, announcement and the lifecycle callbacks,
// activation, destruction (deferred and immediate), roots, keeping, look-ups, services and
// messages.

#include "engine/world.h"

#include <algorithm>

#include "engine/internal/hierarchy.h"
#include "engine/internal/sequences.h"

namespace engine {

GameObject& World::allocate(std::string name) {
    std::uint32_t index;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    void* cell = arena_.take();
    try {
        slot.object = ::new (cell) GameObject(*this, Handle{index, slot.generation}, std::move(name));
    } catch (...) {
        arena_.give(cell);
        throw;
    }
    ++objects_;
    return *slot.object;
}

void World::free_object(GameObject& object) {
    SORTIE_CHECK(walking_ == 0 || !object.live_, "a live object was freed under an open walk over the components");
    structure_dirty_ = true;
    const Handle h = object.handle();
    Slot& slot = slots_[h.index];
    std::exchange(slot.object, nullptr)->~GameObject();
    arena_.give(&object);
    if (++slot.generation == 0) slot.generation = 1;
    --objects_;
    // A dying world hands out no slot again: what its callbacks create takes a new one.
    if (!dying_) free_slots_.push_back(h.index);
}

GameObject* World::resolve(Handle handle) const {
    if (handle.empty() || handle.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.index];
    return slot.generation == handle.generation ? slot.object : nullptr;
}

GameObject& World::create(std::string name, GameObject* parent) {
    SORTIE_CHECK(parent == nullptr || &parent->world() == this, "World::create: the parent belongs to another world");
    GameObject& o = create_staged(std::move(name), parent);
    announce(o);
    return o;
}

GameObject& World::create_staged(std::string name, GameObject* parent) {
    GameObject& o = allocate(std::move(name));
    if (parent != nullptr) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    }
    return o;
}

void World::announce(GameObject& root) {
    std::vector<GameObject*> tree;
    detail::collect_tree(root, tree);
    for (GameObject* o : tree) o->live_ = true;
    if (root.parent_ == nullptr) add_scene_root(root);
    structure_dirty_ = true;
    const bool parent_active = root.parent_ == nullptr || root.parent_->active_in_hierarchy_;
    std::vector<Handle> woken;
    for (GameObject* o : tree) {
        const bool up = o->parent_ == nullptr || o == &root ? parent_active : o->parent_->active_in_hierarchy_;
        o->active_in_hierarchy_ = up && o->active_self_;
        if (o->active_in_hierarchy_) woken.push_back(o->handle());
    }
    // Callbacks may create, hide or destroy objects: hold handles, not pointers.
    for (Handle h : woken) {
        if (GameObject* o = resolve(h); o != nullptr && o->active_in_hierarchy_) wake(*o);
    }
}

void World::discard_staged(GameObject& root) { destroy_now(root, false); }

void World::wake(GameObject& object) {
    const Handle h = object.handle();
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        if (!c->awoken_) {
            c->awoken_ = true;
            c->awake();
        }
        if (resolve(h) == nullptr || !object.active_in_hierarchy_) return;
        if (c->enabled_) c->on_enable();
        if (resolve(h) == nullptr || !object.active_in_hierarchy_) return;
    }
}

void World::on_component_added(GameObject& object, Component& component) {
    component.id_ = next_component_id_++;
    if (!object.live_) return;
    structure_dirty_ = true;
    if (object.active_in_hierarchy_) {
        component.awoken_ = true;
        component.awake();
        if (component.enabled_ && object.active_in_hierarchy_) component.on_enable();
    }
}

void World::on_component_enabled(Component& component, bool on) {
    GameObject& o = component.object();
    if (!o.live_ || !o.active_in_hierarchy_ || !component.awoken_) return;
    if (on) {
        component.on_enable();
    } else {
        component.on_disable();
    }
}

void World::on_active_changed(GameObject& object) {
    // Work out the new state of the whole subtree first, then run the callbacks, so that a
    // callback that changes the hierarchy does not invalidate the walk.
    struct Change {
        Handle object;
        bool now_active;
    };
    std::vector<Change> changes;
    std::vector<GameObject*> tree;
    detail::collect_tree(object, tree);
    for (GameObject* o : tree) {
        const bool up = o->parent_ == nullptr || o->parent_->active_in_hierarchy_;
        const bool now = up && o->active_self_;
        if (now != o->active_in_hierarchy_) {
            o->active_in_hierarchy_ = now;
            changes.push_back({o->handle(), now});
        }
    }
    if (!object.live_) return;
    // Disabling runs children first, enabling parents first.
    if (!changes.empty() && !changes.front().now_active) std::reverse(changes.begin(), changes.end());
    for (const Change& ch : changes) {
        GameObject* o = resolve(ch.object);
        if (o == nullptr || o->active_in_hierarchy_ != ch.now_active) continue;
        if (ch.now_active) {
            wake(*o);
        } else {
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (c->awoken_ && c->enabled_) c->on_disable();
            }
        }
    }
}

void World::destroy(GameObject& object) {
    // A handle of another world would name an unrelated object of this one.
    SORTIE_CHECK(&object.world() == this, "World::destroy: the object belongs to another world");
    if (object.pending_destroy_) return;
    std::vector<GameObject*> tree;
    detail::collect_tree(object, tree);
    // Every marked object is listed, not only the root: one moved out of the tree before the end
    // of the frame still goes, as its mark promises.
    for (GameObject* o : tree) {
        o->pending_destroy_ = true;
        doomed_.push_back(o->handle());
    }
    // Their sequences are never resumed again (they die with the components at the end of the
    // frame). Marking them here keeps that check off the per-frame path.
    std::vector<const Component*> owners;
    for (GameObject* o : tree) {
        for (const auto& c : o->components_) {
            if (c->sequences_ > 0) owners.push_back(c.get());
        }
    }
    if (owners.empty()) return;
    std::sort(owners.begin(), owners.end());
    for (detail::SequenceEntry& r : seq_->entries) {
        if (r.id != 0 && !r.dead && std::binary_search(owners.begin(), owners.end(), r.owner)) r.held = true;
    }
    // Held ones may wait in the queue, which must look them up again before resuming any.
    seq_->timed.disturb();
}

void World::step_destroy() {
    // on_destroy may destroy more; those go in the same step.
    for (std::size_t i = 0; i < doomed_.size(); ++i) {
        if (GameObject* o = resolve(doomed_[i])) destroy_now(*o, true);
    }
    doomed_.clear();
}

void World::destroy_now(GameObject& object, bool callbacks) {
    std::vector<Handle> handles;
    detail::collect_tree_handles(object, handles);
    if (callbacks && object.live_) {
        bool called = false;
        for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
            GameObject* o = resolve(*it);
            if (o == nullptr) continue;
            o->pending_destroy_ = true;
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (!c->awoken_) continue;
                called = true;
                if (c->enabled_ && o->active_in_hierarchy_) c->on_disable();
                c->on_destroy();
            }
        }
        // Those callbacks may have hung new objects below the dying ones; they go too (with their
        // own callbacks), or they would be left pointing at a freed parent. Without a callback
        // nothing can have moved, and a tree of bare objects is freed without the search.
        if (GameObject* root = called ? resolve(handles.front()) : nullptr) {
            auto before = [](Handle a, Handle b) {
                return a.index != b.index ? a.index < b.index : a.generation < b.generation;
            };
            std::vector<Handle> known = handles;
            std::sort(known.begin(), known.end(), before);
            std::vector<GameObject*> now;
            detail::collect_tree(*root, now);
            std::vector<Handle> late;
            for (GameObject* o : now) {
                if (!std::binary_search(known.begin(), known.end(), o->handle(), before)) late.push_back(o->handle());
            }
            for (Handle h : late) {
                if (GameObject* o = resolve(h)) destroy_now(*o, true);
            }
        }
    }
    // A sequence whose component dies is never resumed again.
    for (Handle h : handles) {
        if (GameObject* o = resolve(h)) {
            for (const auto& c : o->components_) stop_sequences(*c, std::nullopt);
        }
    }
    // Unlink every object from whatever parent it has now, then free them. Only a parent that
    // outlives this call needs its list of children mended: the others go with it, so a wide tree
    // costs no search of its siblings per child.
    for (Handle h : handles) {
        if (GameObject* o = resolve(h)) o->freeing_ = true;
    }
    for (Handle h : handles) {
        GameObject* o = resolve(h);
        if (o == nullptr) continue;
        if (o->parent_ == nullptr) {
            detach_root(*o);
        } else if (!o->parent_->freeing_) {
            auto& sib = o->parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
        }
        o->parent_ = nullptr;
        o->children_.clear();
    }
    for (Handle h : handles) {
        if (GameObject* o = resolve(h)) free_object(*o);
    }
    structure_dirty_ = true;
}

void World::detach_root(GameObject& object) {
    // Found by stamp, not by a walk: removing every root one by one stays linear.
    if (!scene_roots_.erase(&object, root_stamp())) kept_roots_.erase(&object, root_stamp());
    structure_dirty_ = true;
}

void World::attach_root(GameObject& object) {
    add_scene_root(object);
    structure_dirty_ = true;
}

void World::add_scene_root(GameObject& object) {
    object.root_stamp_ = next_root_stamp_++;
    scene_roots_.push_back(&object);
}

void World::keep(GameObject& object) {
    SORTIE_CHECK(&object.world() == this, "World::keep: the object belongs to another world");
    GameObject* root = &object;
    while (root->parent_ != nullptr) root = root->parent_;
    if (!scene_roots_.erase(root, root_stamp())) return;  // kept already, staged or gone
    // Kept objects are visited in the order they first stood as roots (earlier scenes first, then
    // file order), not in the order they asked to be kept.
    kept_roots_.insert_ordered(root, root_stamp());
    structure_dirty_ = true;
}

GameObject* World::find(std::string_view name) const {
    // Depth first, skipping inactive subtrees.
    struct Walk {
        std::string_view name;
        GameObject* visit(GameObject* o) const {
            if (!o->active_in_hierarchy()) return nullptr;
            if (o->name() == name) return o;
            for (GameObject* c : o->children()) {
                if (GameObject* f = visit(c)) return f;
            }
            return nullptr;
        }
    } walk{name};
    for (GameObject* r : kept_roots_) {
        if (GameObject* f = walk.visit(r)) return f;
    }
    for (GameObject* r : scene_roots_) {
        if (GameObject* f = walk.visit(r)) return f;
    }
    return nullptr;
}

Component* World::service_component(std::type_index type) const {
    const auto it = services_.find(type);
    if (it == services_.end()) return nullptr;
    GameObject* o = resolve(it->second.object);
    if (o == nullptr) return nullptr;
    for (const auto& c : o->components()) {
        if (c->id() == it->second.component) return c.get();
    }
    return nullptr;
}

void World::send_message_upwards(GameObject& target, std::string_view name, GameObject* argument) {
    SORTIE_CHECK(&target.world() == this, "World::send_message_upwards: the target belongs to another world");
    std::vector<Handle> chain;
    for (GameObject* o = &target; o != nullptr; o = o->parent()) chain.push_back(o->handle());
    const std::string message(name);  // the caller's view may die with a receiver
    for (Handle h : chain) {
        GameObject* o = resolve(h);
        if (o == nullptr) continue;
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            o->components_[i]->on_message(message, argument);
            if (resolve(h) == nullptr) break;
        }
    }
}

}  // namespace engine
