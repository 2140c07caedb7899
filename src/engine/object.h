#pragma once
// Scene objects and their components.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fields.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/sequence.h"

namespace engine {

class Collider;
class GameObject;
class World;
namespace detail {
struct SceneLoader;
}

/// Named parameterless handlers of a component (button bindings, `call` in scripts). One
/// declaration answers both "is there a handler of this name" and "run it":
///   void visit_handlers(Handlers& h) override { h.on("PauseGame", [&] { PauseGame(); }); }
class Handlers {
public:
    Handlers(std::string_view wanted, bool invoke) : wanted_(wanted), invoke_(invoke) {}

    template <class F>
    Handlers& on(std::string_view name, F&& run) {
        if (!found_ && name == wanted_) {
            found_ = true;
            if (invoke_) run();
        }
        return *this;
    }
    [[nodiscard]] bool found() const { return found_; }

private:
    std::string_view wanted_;
    bool invoke_;
    bool found_ = false;
};

/// A behaviour attached to one object. The world dispatches the callbacks from one place, in
/// this order: awake (at creation, or at the first activation for an object created inactive),
/// on_enable, start (once, before the first update), update (every frame while active and
/// enabled), on_disable, on_destroy; and on_trigger_enter / on_collision_enter.
///
/// Every concrete type declares `static constexpr std::string_view kType`, its name in scene
/// files.
class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    /// The type's name in scene files.
    [[nodiscard]] std::string_view type_name() const { return type_; }

    /// Declares the fields that scene files may set (see fields.h).
    virtual void visit_fields(FieldVisitor&) {}
    /// Declares the handlers that bindings and scripts may call.
    virtual void visit_handlers(Handlers&) {}
    /// A message sent by name to this object or one of its children (World::send_message).
    virtual void on_message(std::string_view /*name*/, GameObject* /*argument*/) {}

    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_trigger_enter(Collider& /*other*/) {}
    virtual void on_collision_enter(Collider& /*other*/) {}

    [[nodiscard]] GameObject& object() const { return *object_; }
    [[nodiscard]] World& world() const;

    [[nodiscard]] bool enabled() const { return enabled_; }
    /// Enabling or disabling runs on_enable / on_disable when the object is active.
    void set_enabled(bool on);
    /// Active in the hierarchy, enabled, and not waiting to be destroyed.
    [[nodiscard]] bool is_active_and_enabled() const;

    /// Runs `sequence` at once up to its first wait; the world resumes it between frames.
    SequenceHandle start_sequence(Sequence sequence, std::string name = {});
    void stop_sequence(SequenceHandle handle);
    /// Stops every running sequence of this component that was started with `name`.
    void stop_sequence(std::string_view name);
    void stop_all_sequences();
    [[nodiscard]] bool is_running(SequenceHandle handle) const;

    /// Runs the handler called `name`; false when this component has none.
    bool call_handler(std::string_view name);
    [[nodiscard]] bool has_handler(std::string_view name);

    /// Unique for the life of the process; never reused.
    [[nodiscard]] std::uint64_t id() const { return id_; }

protected:
    Component() = default;

private:
    friend class GameObject;
    friend class World;
    GameObject* object_ = nullptr;
    std::string_view type_;
    std::uint64_t id_ = 0;
    std::uint32_t sequences_ = 0;  ///< running sequences it owns: stopping none costs nothing
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
};

/// An object of a scene: name, tag, active flag, transform, ordered children, components.
/// Objects are owned by their world; reach one that may die through ObjectRef or a Handle.
class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    [[nodiscard]] const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }

    [[nodiscard]] bool active_self() const { return active_self_; }
    [[nodiscard]] bool active_in_hierarchy() const { return active_in_hierarchy_; }
    /// Shows or hides the object; components of objects that become active or inactive in the
    /// hierarchy get on_enable / on_disable (and awake on the first activation).
    void set_active(bool on);
    /// Marked by World::destroy; such an object is gone at the end of the frame.
    [[nodiscard]] bool pending_destroy() const { return pending_destroy_; }

    // Transform. Positions and rotations without "local" are in world space.
    [[nodiscard]] Vec3 local_position() const { return local_position_; }
    void set_local_position(Vec3 p) { local_position_ = p; }
    [[nodiscard]] Quat local_rotation() const { return local_rotation_; }
    void set_local_rotation(Quat r) { local_rotation_ = r; }
    [[nodiscard]] Vec3 local_scale() const { return local_scale_; }
    void set_local_scale(Vec3 s) { local_scale_ = s; }
    /// The product of the local scales up to the root.
    [[nodiscard]] Vec3 lossy_scale() const;
    /// Position, rotation and scale in world space, in one walk up the parents.
    struct WorldTransform {
        Vec3 position;
        Quat rotation;
        Vec3 scale;
    };
    [[nodiscard]] WorldTransform world_transform() const;
    [[nodiscard]] Vec3 position() const;
    void set_position(Vec3 world_position);
    [[nodiscard]] Quat rotation() const;
    void set_rotation(Quat world_rotation);
    /// A world point in this object's local space (inverse of its world transform).
    [[nodiscard]] Vec3 world_to_local(Vec3 world_point) const;
    /// This object's forward (+z) direction in world space.
    [[nodiscard]] Vec3 forward() const { return rotation().rotate({0, 0, 1}); }

    // Hierarchy. Children lookups see inactive children too.
    [[nodiscard]] GameObject* parent() const { return parent_; }
    /// Moves the object under `parent` (null: a root of the current scene), keeping its local
    /// transform; it becomes the parent's last child. Refused (a log line, no change, false) when
    /// `parent` is the object itself or one of its descendants, belongs to another world, or is
    /// staged by a loader while this one is live (or the other way round). Safe during a frame
    /// step: the step goes on in its old visiting order and the next one uses the new order.
    bool set_parent(GameObject* parent);
    [[nodiscard]] std::size_t child_count() const { return children_.size(); }
    [[nodiscard]] GameObject* child(std::size_t index) const;
    [[nodiscard]] GameObject* child(std::string_view name) const;
    /// A path of child names below this object, "A/B/C".
    [[nodiscard]] GameObject* find_path(std::string_view path) const;
    [[nodiscard]] const std::vector<GameObject*>& children() const { return children_; }
    /// "Root/Child/This", for messages.
    [[nodiscard]] std::string path() const;

    // Components.
    /// Adds a new T made from `args`; awake and on_enable run at once when the object is active.
    /// It starts (and first updates) in the next frame step that visits it.
    template <class T, class... Args>
    T& add(Args&&... args);
    template <class T>
    [[nodiscard]] T* get() const;
    /// The first T on this object or below it, active or not.
    template <class T>
    [[nodiscard]] T* get_in_children() const;
    /// Every T on this object and below it; `include_inactive` false skips objects that are not
    /// active in the hierarchy.
    template <class T>
    [[nodiscard]] std::vector<T*> get_all_in_children(bool include_inactive) const;
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    /// The first component whose type name is `type`.
    [[nodiscard]] Component* find_component(std::string_view type) const;

    [[nodiscard]] World& world() const { return *world_; }
    [[nodiscard]] Handle handle() const { return handle_; }

private:
    friend class World;
    friend struct detail::SceneLoader;
    GameObject(World& world, Handle handle, std::string name);
    /// Adds a component made elsewhere (the loader); its type name is `type`.
    Component& add_component(std::unique_ptr<Component> component, std::string_view type);
    template <class T>
    void collect(std::vector<T*>& out, bool include_inactive) const;

    World* world_;
    Handle handle_;
    std::string name_;
    std::string tag_;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool pending_destroy_ = false;
    bool live_ = false;             ///< part of the world (built and announced); staged objects are not
    bool freeing_ = false;          ///< being freed by World::destroy_now, with the rest of its tree
    std::uint64_t root_stamp_ = 0;  ///< when it last became a root: keeps kept objects in order
    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_{1, 1, 1};
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

// Inline: the frame loop asks this of every component every frame.
inline bool Component::is_active_and_enabled() const {
    return enabled_ && object_ != nullptr && object_->active_in_hierarchy() && !object_->pending_destroy();
}

/// Shows or hides the object behind `ref` (its own active flag); an empty reference, or one whose
/// object has died, is skipped, so a scene that leaves an optional screen out needs no check.
inline void show(const ObjectRef& ref, bool on) {
    if (GameObject* o = ref.get()) o->set_active(on);
}

template <class T, class... Args>
T& GameObject::add(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    add_component(std::move(owned), T::kType);
    return ref;
}

template <class T>
T* GameObject::get() const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
T* GameObject::get_in_children() const {
    if (auto* t = get<T>()) return t;
    for (GameObject* c : children_) {
        if (auto* t = c->get_in_children<T>()) return t;
    }
    return nullptr;
}

template <class T>
void GameObject::collect(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    for (GameObject* c : children_) c->collect(out, include_inactive);
}

template <class T>
std::vector<T*> GameObject::get_all_in_children(bool include_inactive) const {
    std::vector<T*> out;
    collect(out, include_inactive);
    return out;
}

template <class T>
bool Ref<T>::bind(GameObject* object) {
    if (object == nullptr) {
        set(nullptr);
        return true;
    }
    T* t = object->get<T>();
    if (t == nullptr) return false;
    set(t);
    return true;
}

template <class T>
void Ref<T>::set(T* component) {
    component_ = component;
    object_ = component ? ObjectRef(&component->object()) : ObjectRef();
}

}  // namespace engine
