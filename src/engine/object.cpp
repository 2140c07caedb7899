/*
 * Implements the object tree: parent links, transforms, lookup by name or path, and the components
 * an object carries. Only local transforms are stored; world values are computed by walking up the
 * parents on each call. Changes to activity, structure and components are reported to the owning
 * world after the object's own state has been updated. Object references hold a handle that the
 * world resolves on each use.
 */
#include "engine/object.h"

#include <algorithm>

#include "engine/world.h"

namespace engine {

// ---- ObjectRef ----

ObjectRef::ObjectRef(GameObject* object) {
    if (object != nullptr) {
        world_ = &object->world();
        handle_ = object->handle();
    }
}

// Resolved afresh each time, so the result should not be kept across a point where the object may
// die. The world itself must still exist.
GameObject* ObjectRef::get() const { return world_ ? world_->resolve(handle_) : nullptr; }

// ---- Component ----

World& Component::world() const { return object_->world(); }

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Before add_component sets the owner there is no world to tell, so only the flag changes.
    if (object_ != nullptr) world().on_component_enabled(*this, on);
}

SequenceHandle Component::start_sequence(Sequence sequence, std::string name) {
    return world().start_sequence(*this, std::move(sequence), std::move(name));
}

void Component::stop_sequence(SequenceHandle handle) { world().stop_sequence(handle); }

void Component::stop_sequence(std::string_view name) { world().stop_sequences(*this, name); }

void Component::stop_all_sequences() { world().stop_sequences(*this, std::nullopt); }

bool Component::is_running(SequenceHandle handle) const { return world().is_running(handle); }

bool Component::call_handler(std::string_view name) {
    // Shares the visit_handlers walk with has_handler; only the flag passed to Handlers differs.
    Handlers h(name, true);
    visit_handlers(h);
    return h.found();
}

bool Component::has_handler(std::string_view name) {
    Handlers h(name, false);
    visit_handlers(h);
    return h.found();
}

// ---- GameObject ----

GameObject::GameObject(World& world, Handle handle, std::string name)
    : world_(&world), handle_(handle), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::set_active(bool on) {
    if (active_self_ == on) return;
    active_self_ = on;
    // An object that is not yet live only stores the flag.
    if (live_) world_->on_active_changed(*this);
}

GameObject::WorldTransform GameObject::world_transform() const {
    if (parent_ == nullptr) return {local_position_, local_rotation_, local_scale_};
    const WorldTransform p = parent_->world_transform();
    // Scale first, then rotate, then translate. With an unrotated parent at x = 10 and scale 2,
    // local x = 3 gives 10 + 3 * 2 = 16.
    return {p.position + p.rotation.rotate(local_position_ * p.scale), p.rotation * local_rotation_,
            p.scale * local_scale_};
}

Vec3 GameObject::position() const {
    if (parent_ == nullptr) return local_position_;
    return world_transform().position;
}

Vec3 GameObject::lossy_scale() const {
    // Multiplies scales axis by axis and ignores the rotations between levels.
    return parent_ == nullptr ? local_scale_ : parent_->lossy_scale() * local_scale_;
}

void GameObject::set_position(Vec3 p) {
    if (parent_ == nullptr) {
        local_position_ = p;
        return;
    }
    local_position_ = parent_->world_to_local(p);
}

Quat GameObject::rotation() const {
    return parent_ == nullptr ? local_rotation_ : parent_->rotation() * local_rotation_;
}

// Solves parent * local = r for local. The inverse is a plain conjugate, so the parent's rotation
// must be a unit quaternion.
void GameObject::set_rotation(Quat r) { local_rotation_ = parent_ == nullptr ? r : parent_->rotation().inverse() * r; }

// Undoes world_transform in reverse order: translation, rotation, scale. For an object at x = 10
// with scale 2, world x = 16 gives (16 - 10) / 2 = 3.
Vec3 GameObject::world_to_local(Vec3 p) const {
    const Vec3 s = lossy_scale();
    const Vec3 v = rotation().inverse().rotate(p - position());
    // An axis scaled to zero has no inverse; 0 keeps infinities and NaN out of the stored
    // positions.
    auto div = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}

bool GameObject::set_parent(GameObject* parent) {
    if (parent == parent_) return true;
    if (parent != nullptr) {
        // A cycle would cut the object off from the roots and send every walk down the tree
        // round it for ever.
        std::string refusal;
        if (parent == this) {
            refusal = "cannot be its own parent";
        } else if (parent->world_ != world_) {
            refusal = "cannot move under \"" + parent->path() + "\" of another world";
        } else if (parent->live_ != live_) {
            refusal = "cannot move under \"" + parent->path() + "\": one of the two is not yet part of the world";
        } else {
            // Starts at the grandparent because the parent itself was compared with this object
            // above.
            for (const GameObject* up = parent->parent_; up != nullptr; up = up->parent_) {
                if (up == this) {
                    refusal = "cannot move under \"" + parent->path() + "\", its own descendant";
                    break;
                }
            }
        }
        if (!refusal.empty()) {
            world_->log().write("object: \"" + path() + "\" " + refusal + "; nothing changed");
            return false;
        }
    }
    // All refusals come before this point, so a refused move leaves both lists untouched. The
    // object leaves its old list before joining the new one; parentless live objects are listed by
    // the world instead.
    if (parent_ != nullptr) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else if (live_) {
        world_->detach_root(*this);
    }
    // The local transform is kept, so the object moves in world space: a root at x = 3 put under
    // an unrotated, unscaled parent at x = 10 ends at x = 13.
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->children_.push_back(this);
    } else if (live_) {
        world_->attach_root(*this);
    }
    if (live_) {
        world_->on_structure_changed();
        // Reported although the object's own flag is unchanged, since it now has different
        // ancestors.
        world_->on_active_changed(*this);
    }
    return true;
}

GameObject* GameObject::child(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }

GameObject* GameObject::child(std::string_view name) const {
    // When siblings share a name, the first in child order wins.
    for (GameObject* c : children_) {
        if (c->name_ == name) return c;
    }
    return nullptr;
}

// The path is relative and leaves out this object's own name, unlike path(), which starts at the
// root. An empty path returns this object. For "A/B", child A is looked up first, then B under it.
GameObject* GameObject::find_path(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        at = at->child(part);
        if (at == nullptr) return nullptr;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<GameObject*>(at);
}

std::string GameObject::path() const { return parent_ == nullptr ? name_ : parent_->path() + "/" + name_; }

Component& GameObject::add_component(std::unique_ptr<Component> component, std::string_view type) {
    // The reference survives the move into the list and later growth of it, because the component
    // itself stays on the heap.
    Component& c = *component;
    c.object_ = this;
    c.type_ = type;
    components_.push_back(std::move(component));
    // Called last, so the world sees a component that already has its owner and type and is in the
    // list.
    world_->on_component_added(*this, c);
    return c;
}

Component* GameObject::find_component(std::string_view type) const {
    // With several components of one type, the one added first is returned.
    for (const auto& c : components_) {
        if (c->type_name() == type) return c.get();
    }
    return nullptr;
}

}  // namespace engine
