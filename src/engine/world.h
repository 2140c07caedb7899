#pragma once
// The world: every live object, the frame loop, scenes, time, sequences and the services that
// components reach through it (log, store, random, assets).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/context.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/sequence.h"
#include "engine/store.h"

namespace engine {

class Collider;
class ComponentRegistry;

/// The frame clock. `delta` is the real step times `scale`.
struct Time {
    float scale = 1.0f;       ///< global time scale; 0 freezes scaled time
    double delta = 0;         ///< scaled seconds of the current frame
    double real_delta = 0;    ///< real seconds of the current frame
    double time = 0;          ///< scaled seconds since the world began
    double real_time = 0;     ///< real seconds since the world began
    std::uint64_t frame = 0;  ///< frames run so far; the frame being run during tick
};

/// The default real step: 1/60 s.
inline constexpr double kFrameStep = 1.0 / 60.0;

/// An asynchronous scene load. `progress` rises over several frames from 0 towards 0.9; `done`
/// becomes true when the new scene takes over. A load that fails keeps `done` false for ever and
/// sets `failed`.
struct AsyncLoad {
    std::string scene;
    float progress = 0.0f;
    bool done = false;
    bool failed = false;
};

enum class Reachability { not_reachable, via_carrier, via_local_area };

struct WorldOptions {
    std::filesystem::path assets = SORTIE_SOURCE_ASSETS;
    std::uint64_t seed = 1;
    /// Frames an asynchronous load takes to reach 0.9 (the switch happens on the frame after).
    int async_load_frames = 3;
};

class World {
public:
    /// `registry` knows the component types of scene files; `store` and `log` are the world's.
    World(const ComponentRegistry& registry, Store& store, Log& log, WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Runs one frame of `real_seconds` (see the numbered steps in world.cpp).
    void tick(double real_seconds = kFrameStep);

    // Services.
    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] Store& store() { return store_; }
    [[nodiscard]] Random& random() { return random_; }
    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] const Time& time() const { return time_; }
    [[nodiscard]] const ComponentRegistry& registry() const { return registry_; }
    [[nodiscard]] const WorldOptions& options() const { return options_; }
    /// Per-world values that are not components (hooks, tables); they outlive every object.
    [[nodiscard]] Context& context() { return context_; }
    [[nodiscard]] const Context& context() const { return context_; }
    [[nodiscard]] Reachability reachability() const { return reachability_; }
    void set_reachability(Reachability r) { reachability_ = r; }

    // Objects.
    /// A new, empty, active object under `parent` (null: a root of the current scene), announced
    /// at once (awake and on_enable run as its components are added).
    GameObject& create(std::string name, GameObject* parent = nullptr);
    /// A copy of the template at a world position and rotation, a root of the current scene,
    /// named after the template's object with "(Clone)" appended. Null (and a log line) when the
    /// template cannot be built.
    GameObject* instantiate(const TemplateRef& templ, Vec3 position, Quat rotation);
    /// Marks the object and its children for destruction at the end of the frame.
    void destroy(GameObject& object);
    /// Keeps a root object (the object's root, for a child) across scene loads.
    void keep(GameObject& object);
    /// The live object behind a handle, or null.
    [[nodiscard]] GameObject* resolve(Handle handle) const;
    /// The first object with that name that is active in the hierarchy, kept objects first, then
    /// the scene, depth first.
    [[nodiscard]] GameObject* find(std::string_view name) const;
    /// The first active, enabled component of type T anywhere.
    template <class T>
    [[nodiscard]] T* find_component() const;
    /// Every active, enabled component of type T not marked for destruction, in visiting order.
    template <class T>
    [[nodiscard]] std::vector<T*> view() const;
    /// Roots: kept objects first, then the scene's.
    [[nodiscard]] std::vector<GameObject*> roots() const;

    /// A service of this world: the one registered component of type T (a platform package, an
    /// audio manager), or null. Services live on kept objects and die with the world, so several
    /// worlds in one process never share one.
    template <class T>
    [[nodiscard]] T* service() const;
    /// The service of type T, made on first use on a kept object named T::kType (T registers
    /// itself in awake).
    template <class T>
    T& ensure_service();
    /// Registers `component` as the world's service of its type and keeps its object across
    /// loads; false (nothing changed) when another live one is registered already.
    template <class T>
    bool register_service(T& component);
    /// Forgets the registration when it names `component` (call in on_destroy).
    template <class T>
    void unregister_service(const T& component);

    /// The rule of a component that exists once per world (a catalogue, an audio controller):
    /// the first to claim holds the place and its object survives scene loads; a later copy
    /// removes its own object (logging "WHO on "PATH" is removed" when `who` is not empty) and
    /// gets false. Release in on_destroy with release_single; `single<T>()` finds the holder.
    template <class T>
    bool claim_single(T& component, std::string_view who = {});
    template <class T>
    void release_single(const T& component) {
        unregister_service(component);
    }
    template <class T>
    [[nodiscard]] T* single() const {
        return service<T>();
    }

    /// Sends a message by name to every component of `target` and of each of its parents; no
    /// receiver is required.
    void send_message_upwards(GameObject& target, std::string_view name, GameObject* argument = nullptr);

    // Scenes.
    /// Plain load: the scene named `name` replaces the current one at the start of the next
    /// frame. False (and a log line) when the name is not a plain name.
    bool load_scene(std::string_view name);
    /// Asynchronous load; see AsyncLoad. Null (and a log line) for a name that is not plain.
    std::shared_ptr<AsyncLoad> load_scene_async(std::string_view name);
    /// The current scene's name ("" before the first load).
    [[nodiscard]] const std::string& active_scene() const { return active_scene_; }
    /// How many scenes have been loaded so far; a reload of the same scene counts too.
    [[nodiscard]] std::uint64_t scene_loads() const { return scene_loads_; }
    /// Builds the scene at once (before the first tick, or in tests): the current scene is
    /// replaced now. Returns the error message, or "" on success.
    std::string load_scene_now(std::string_view name);
    /// True for names made only of letters, digits and '_': scene and template names never
    /// reach another path.
    [[nodiscard]] static bool plain_name(std::string_view name);

    // Input and UI.
    [[nodiscard]] GameObject* selected() const { return selected_.get(); }
    void set_selected(GameObject* object) { selected_ = ObjectRef(object); }

    // Contacts.
    /// Delivers an enter event between two colliders in the next trigger step, as if they had
    /// just started to overlap.
    void queue_contact(Collider& a, Collider& b);

    // Sequences (components call these through their own start_sequence).
    SequenceHandle start_sequence(Component& owner, Sequence sequence, std::string name);
    void stop_sequence(SequenceHandle handle);
    void stop_sequences(const Component& owner, std::optional<std::string_view> name);
    [[nodiscard]] bool is_running(SequenceHandle handle) const;
    [[nodiscard]] std::size_t running_sequences() const;

    /// Parsed template JSON by name (cached); null with `error` set when it cannot be read.
    const nlohmann::json* template_json(std::string_view name, std::string& error);

    // Internal to the engine (GameObject and Component call these).
    void on_component_added(GameObject& object, Component& component);
    void on_active_changed(GameObject& object);
    void on_component_enabled(Component& component, bool on);
    void on_structure_changed() { structure_dirty_ = true; }
    void detach_root(GameObject& object);
    void attach_root(GameObject& object);

    /// Loader support: a new object that is not yet part of the world (no callbacks, not
    /// findable) until `announce` makes its tree live.
    GameObject& create_staged(std::string name, GameObject* parent);
    void announce(GameObject& root);
    /// Destroys a staged tree at once, without callbacks.
    void discard_staged(GameObject& root);

private:
    struct Slot {
        std::unique_ptr<GameObject> object;
        std::uint32_t generation = 1;
    };
    struct Running {
        std::uint64_t id = 0;
        const Component* owner = nullptr;
        std::uint32_t name = 0;  ///< in sequence_names_; 0 for none. Small entries scan faster.
        Sequence::handle_type handle{};
        bool dead = false;
        bool executing = false;  ///< on the call stack now: destroyed once it suspends
        bool held = false;       ///< its component is marked for destruction: never resumed again
    };

    GameObject& allocate(std::string name);
    void free_object(GameObject& object);
    void destroy_now(GameObject& object, bool callbacks);
    void announce_roots(const std::vector<Handle>& roots);
    void add_scene_root(GameObject& object);
    void wake(GameObject& object);
    void rebuild_order();
    void switch_scene(const std::string& name, const std::shared_ptr<AsyncLoad>& op);
    std::string build_scene(std::string_view name);
    void step_contacts();
    void step_sequences();
    void step_destroy();
    void resume(std::size_t index);
    void dispatch_contact(Collider& a, Collider& b);

    const ComponentRegistry& registry_;
    Context context_;  ///< declared before the objects, so it is destroyed after them
    Store& store_;
    Log& log_;
    WorldOptions options_;
    Random random_;
    Time time_;
    Reachability reachability_ = Reachability::via_local_area;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_slots_;
    std::vector<GameObject*> scene_roots_;
    std::vector<GameObject*> kept_roots_;
    std::vector<Handle> doomed_;
    std::vector<GameObject*> staged_;  ///< a built scene waiting for the old one to go
    std::string active_scene_;
    std::uint64_t scene_loads_ = 0;
    std::uint64_t next_root_stamp_ = 1;  ///< order in which objects became roots
    bool store_ok_ = true;
    ObjectRef selected_;

    // Components in visiting order (kept first, then the scene, depth first), rebuilt when the
    // structure changes.
    std::vector<Component*> order_;
    std::vector<Component*> to_start_;  ///< the components of order_ not started yet, in order
    std::vector<Collider*> colliders_;
    bool structure_dirty_ = true;
    std::uint64_t next_component_id_ = 1;

    std::optional<std::string> pending_plain_;
    std::shared_ptr<AsyncLoad> pending_async_;
    int async_steps_ = 0;

    std::vector<Running> sequences_;
    std::map<std::string, std::uint32_t, std::less<>> sequence_names_;  ///< each name given, numbered from 1
    std::uint64_t next_sequence_id_ = 1;
    bool sequences_died_ = false;  ///< some entry of sequences_ is dead and waits to be dropped

    // Pairs of collider ids that overlapped in the last trigger step.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> overlaps_;
    struct QueuedContact {
        Handle a_object, b_object;
        std::uint64_t a_id = 0, b_id = 0;
    };
    std::vector<QueuedContact> queued_contacts_;
    // Scratch of the trigger step, kept so a quiet frame allocates nothing.
    struct ContactShape {
        Collider* collider;
        const GameObject* root;
        ColliderShape shape;
        std::size_t order;  ///< position in the scene's collider list
    };
    std::vector<ContactShape> contact_shapes_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> contact_now_;
    std::vector<std::pair<std::size_t, std::size_t>> contact_entered_;

    std::map<std::string, std::unique_ptr<nlohmann::json>, std::less<>> templates_;

    struct ServiceSlot {
        Handle object;
        std::uint64_t component = 0;
    };
    std::unordered_map<std::type_index, ServiceSlot> services_;
    [[nodiscard]] Component* service_component(std::type_index type) const;
};

template <class T>
T* World::service() const {
    return dynamic_cast<T*>(service_component(std::type_index(typeid(T))));
}

template <class T>
T& World::ensure_service() {
    if (T* found = service<T>()) return *found;
    GameObject& o = create(std::string(T::kType));
    T& made = o.add<T>();
    // A type that forgot to register in awake would be made again on every call.
    if (service<T>() != &made) register_service(made);
    return made;
}

template <class T>
bool World::register_service(T& component) {
    const std::type_index type(typeid(T));
    if (Component* other = service_component(type); other != nullptr && other != &component) return false;
    services_[type] = ServiceSlot{component.object().handle(), component.id()};
    keep(component.object());
    return true;
}

template <class T>
bool World::claim_single(T& component, std::string_view who) {
    if (register_service(component)) return true;
    if (!who.empty()) log().write(std::string(who) + " on \"" + component.object().path() + "\" is removed");
    destroy(component.object());
    return false;
}

template <class T>
void World::unregister_service(const T& component) {
    const auto it = services_.find(std::type_index(typeid(T)));
    if (it != services_.end() && it->second.component == component.id()) services_.erase(it);
}

template <class T>
std::vector<T*> World::view() const {
    std::vector<T*> out;
    for (GameObject* root : roots()) {
        for (T* t : root->get_all_in_children<T>(false)) {
            if (t->is_active_and_enabled() && !t->object().pending_destroy()) out.push_back(t);
        }
    }
    return out;
}

template <class T>
T* World::find_component() const {
    for (GameObject* root : roots()) {
        for (T* t : root->get_all_in_children<T>(false)) {
            if (t->is_active_and_enabled()) return t;
        }
    }
    return nullptr;
}

}  // namespace engine
