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

#include "engine/check.h"
#include "engine/context.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/sequence.h"
#include "engine/store.h"
#include "engine/view.h"
#include "engine/internal/object_arena.h"
#include "engine/internal/wait_queue.h"

namespace engine {

class Collider;
class ComponentRegistry;
namespace detail {
struct SceneLoader;
struct SequenceState;
struct SequenceEntry;
struct Filing;
struct ContactState;
}
/// Defined by tests/engine alone: the named door to the internals that tests inspect.
struct WorldTestAccess;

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

/// How the device reaches the network, as a platform package would report it; read by game
/// code, set by tests. Defaults to via_local_area.
enum class Reachability { not_reachable, via_carrier, via_local_area };

/// What a world is made with; copied into the world, which reads it for its whole life.
struct WorldOptions {
    /// The assets folder: scenes/NAME.json and templates/NAME.json are read below it.
    std::filesystem::path assets = SORTIE_SOURCE_ASSETS;
    /// Seed of the world's random generator.
    std::uint64_t seed = 1;
    /// Frames an asynchronous load takes to reach 0.9 (the switch happens on the frame after).
    int async_load_frames = 3;
    /// The program's named settings for modules to read (a service address from a command-line
    /// option, say). The engine reads none of them and gives no name a meaning.
    std::map<std::string, std::string, std::less<>> settings{};

    /// The setting called `name`, or "" when there is none.
    [[nodiscard]] std::string_view setting(std::string_view name) const {
        const auto it = settings.find(name);
        return it == settings.end() ? std::string_view() : std::string_view(it->second);
    }
};

/// Owns every object of one game: the frame loop, scenes, time, sequences and the services that
/// components reach through it. Two worlds share nothing.
///
/// While a frame step runs (tick, and every callback it dispatches), the world refuses what
/// would free or reorder what the step walks: a scene built at once and a nested tick are
/// refused with a log line and leave everything as it was; destroy and load_scene are deferred
/// by nature; creating, re-parenting, keeping and hiding objects are safe and take effect in the
/// visiting order of the next step.
class World {
public:
    /// `registry` knows the component types of scene files; `store` and `log` are the world's.
    /// All three must outlive the world.
    World(const ComponentRegistry& registry, Store& store, Log& log, WorldOptions options = {});
    /// Destroys every object (with on_disable and on_destroy), then every sequence, then the
    /// context's values.
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Runs one frame of `real_seconds` (see the numbered steps in world.cpp). Refused (a log
    /// line, nothing runs) when called from inside a step or while a view is walked.
    void tick(double real_seconds = kFrameStep);
    /// True while tick runs, callbacks it dispatches included.
    [[nodiscard]] bool in_step() const { return stepping_; }

    // Services. Each reference is valid for the world's life.
    /// The log the world was made with (not owned).
    [[nodiscard]] Log& log() { return log_; }
    /// The progress store the world was made with (not owned); its writes commit in step 7.
    [[nodiscard]] Store& store() { return store_; }
    /// The world's own generator, seeded from WorldOptions::seed.
    [[nodiscard]] Random& random() { return random_; }
    /// The frame clock; `scale` may be set, the rest is the world's to advance.
    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] const Time& time() const { return time_; }
    /// The component types scene files may name (not owned).
    [[nodiscard]] const ComponentRegistry& registry() const { return registry_; }
    [[nodiscard]] const WorldOptions& options() const { return options_; }
    /// The network reachability last set (see Reachability).
    [[nodiscard]] Reachability reachability() const { return reachability_; }
    void set_reachability(Reachability r) { reachability_ = r; }
    /// Typed values of this world that are not components (see context.h); they die with the
    /// world, after its objects.
    [[nodiscard]] Context& context() { return context_; }
    [[nodiscard]] const Context& context() const { return context_; }

    // Objects.
    /// A new, empty, active object under `parent` (null: a root of the current scene), announced
    /// at once (awake and on_enable run as its components are added). `parent` must be of this
    /// world (checked). Owned by the world; it first starts in the next start step.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    /// A copy of the template at a world position and rotation, a root of the current scene,
    /// named after the template's object with "(Clone)" appended. Null (and a log line) when the
    /// template cannot be built.
    GameObject* instantiate(const TemplateRef& templ, Vec3 position, Quat rotation);
    /// Marks the object and its children for destruction at the end of the frame (step 6; called
    /// between frames, at the end of the next one). The object must be of this world (checked).
    void destroy(GameObject& object);
    /// Keeps a root object (the object's root, for a child) across scene loads. Of this world
    /// (checked).
    void keep(GameObject& object);
    /// The live object behind a handle, or null.
    [[nodiscard]] GameObject* resolve(Handle handle) const;
    /// The first object with that name that is active in the hierarchy, kept objects first, then
    /// the scene, depth first.
    [[nodiscard]] GameObject* find(std::string_view name) const;
    /// Roots: kept objects first, then the scene's. A view over the world's lists (see
    /// RootRange); copy it (std::ranges::copy) to keep the list as it is now.
    [[nodiscard]] RootRange roots() const { return RootRange(kept_roots_, scene_roots_); }

    // Typed queries, in visiting order: kept objects first, then the scene, depth first.
    /// The active, enabled components of type T (derived types included). See ComponentView for
    /// what may change during the walk. No allocation when the structure is unchanged.
    template <class T>
    [[nodiscard]] ComponentView<T> view() const;
    /// Every live component of type T: on hidden objects, disabled, or marked for destruction too.
    template <class T>
    [[nodiscard]] ComponentView<T> view_all() const;
    /// The first active, enabled component of type T, or null.
    template <class T>
    [[nodiscard]] T* find_component() const;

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
    /// Gives back the place claimed by `component` (call in its on_destroy).
    template <class T>
    void release_single(const T& component) {
        unregister_service(component);
    }
    /// The component holding the place of T, or null.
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
    /// Builds the scene at once (before the first tick, between ticks, or in tests): the current
    /// scene is replaced now. Returns the error message, or "" on success. Refused (the message
    /// is also logged, nothing changes) during a frame step, while a view is walked, while
    /// another scene is being built and while the world is destroyed: use load_scene there.
    std::string load_scene_now(std::string_view name);
    /// True for names made only of letters, digits and '_': scene and template names never
    /// reach another path.
    [[nodiscard]] static bool plain_name(std::string_view name);

    // Input and UI.
    /// The object of the button clicked last (set by Button::click before its bindings run), or
    /// null; null again once that object dies.
    [[nodiscard]] GameObject* selected() const { return selected_.get(); }
    void set_selected(GameObject* object) { selected_ = ObjectRef(object); }

    // Contacts.
    /// Delivers an enter event between two colliders in the next trigger step, as if they had
    /// just started to overlap.
    void queue_contact(Collider& a, Collider& b);

    // Sequences (started and stopped through their component).
    /// Sequences started and not yet over or stopped.
    [[nodiscard]] std::size_t running_sequences() const;

    /// Parsed template JSON by name (cached); null with `error` set when it cannot be read.
    const nlohmann::json* template_json(std::string_view name, std::string& error);

private:
    // The engine's own classes drive the callbacks and the loader; tests look in through their
    // one named door. Nobody else reaches below the public API.
    friend class GameObject;
    friend class Component;
    friend struct detail::SceneLoader;
    friend struct WorldTestAccess;

    // Called by GameObject and Component.
    void on_component_added(GameObject& object, Component& component);
    void on_active_changed(GameObject& object);
    void on_component_enabled(Component& component, bool on);
    void on_structure_changed() { structure_dirty_ = true; }
    void detach_root(GameObject& object);
    void attach_root(GameObject& object);
    /// Reads a root's stamp for the root lists.
    [[nodiscard]] static auto root_stamp() {
        return [](const GameObject* o) { return o->root_stamp_; };
    }
    /// A reason why the structure may not be freed now ("during a frame step"), or null.
    [[nodiscard]] const char* locked_reason() const;

    // Loader support: a new object that is not yet part of the world (no callbacks, not
    // findable) until `announce` makes its tree live.
    GameObject& create_staged(std::string name, GameObject* parent);
    void announce(GameObject& root);
    /// Destroys a staged tree at once, without callbacks.
    void discard_staged(GameObject& root);

    // Sequences.
    SequenceHandle start_sequence(Component& owner, Sequence sequence, std::string name);
    void stop_sequence(SequenceHandle handle);
    void stop_sequences(const Component& owner, std::optional<std::string_view> name);
    [[nodiscard]] bool is_running(SequenceHandle handle) const;

    struct Slot {
        GameObject* object = nullptr;  ///< in arena_
        std::uint32_t generation = 1;
    };
    GameObject& allocate(std::string name);
    void free_object(GameObject& object);
    void destroy_now(GameObject& object, bool callbacks);
    /// Makes freshly built roots live, all of them before the first wakes.
    void announce_roots(const detail::Table<GameObject*>& roots);
    void add_scene_root(GameObject& object);
    void wake(GameObject& object);
    void rebuild_order() const;
    /// Brings order_ up to date unless a walk over it is open.
    void refresh_order() const {
        if (structure_dirty_ && walking_ == 0) rebuild_order();
    }
    /// The components of type T in visiting order, from the cache filled after the last rebuild.
    template <class T>
    [[nodiscard]] const std::vector<Component*>& typed() const;
    /// Every live component of type T, walked from the roots now (when order_ is out of date and
    /// cannot be rebuilt under an open walk).
    template <class T>
    void collect_live(std::vector<Component*>& out) const;
    template <class T>
    [[nodiscard]] ComponentView<T> make_view(bool active_only) const;
    void switch_scene(const std::string& name, const std::shared_ptr<AsyncLoad>& op);
    std::string build_scene(std::string_view name);
    std::string replace_scene(std::string_view name);
    void step_contacts();
    void step_sequences();
    void step_destroy();
    // Sequences (world_sequences.cpp).
    void begin_sequence_frame();
    // The sequence step's helpers take the state as an argument: reached through seq_ after each
    // resumption, it would cost the step one more dependent load per sequence.
    Sequence::handle_type run(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h);
    template <bool kWasTimed>
    void file(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h, detail::Filing& out);
    void visit_frame_wait(detail::SequenceState& seq, std::uint64_t id, detail::Filing& out);
    void run_due(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h, detail::Filing& out);
    template <bool kWasTimed>
    void finish_resumed(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h, detail::Filing& out);
    template <bool kAlone>
    void visit_timed_wait(detail::SequenceState& seq, std::uint64_t id, Sequence::handle_type h, detail::Filing& out);
    void drop_stale_waits();
    void file_timed(detail::SequenceEntry& r, double seconds);
    void release(std::uint64_t id);
    void stop(detail::SequenceEntry& r);
    void dispatch_contact(Collider& a, Collider& b);

    const ComponentRegistry& registry_;
    Store& store_;
    Log& log_;
    WorldOptions options_;
    Random random_;
    Time time_;
    Reachability reachability_ = Reachability::via_local_area;

    detail::ObjectArena arena_;  ///< before slots_: the objects' storage outlives every use of it
    std::vector<Slot, detail::TableAllocator<Slot>> slots_;
    std::vector<std::uint32_t> free_slots_;
    std::size_t objects_ = 0;  ///< slots that hold an object
    detail::RootList scene_roots_;
    detail::RootList kept_roots_;
    std::vector<Handle> doomed_;
    detail::Table<GameObject*> staged_;  ///< a built scene waiting for the old one to go
    std::string active_scene_;
    std::uint64_t scene_loads_ = 0;
    std::uint64_t next_root_stamp_ = 1;  ///< order in which objects became roots
    bool store_ok_ = true;
    ObjectRef selected_;

    // What is running now, for the refusals.
    bool stepping_ = false;      ///< inside tick
    bool building_now_ = false;  ///< inside load_scene_now
    bool dying_ = false;         ///< inside ~World

    // Components in visiting order (kept first, then the scene, depth first), rebuilt when the
    // structure changes and no walk over them is open. Queries rebuild them too, so they are
    // caches that const queries may refresh. While walking_ > 0 nothing is freed, so the lists
    // may be out of date but never hold a dead component.
    mutable std::vector<Component*> order_;
    mutable std::vector<Component*> to_start_;  ///< the components of order_ not started yet, in order
    mutable std::vector<Collider*> colliders_;
    mutable std::vector<GameObject*> order_scratch_;
    mutable bool structure_dirty_ = true;
    mutable int walking_ = 0;  ///< open walks over order_: the start and update steps, live views
    mutable std::uint64_t order_generation_ = 1;
    struct TypedList {
        std::uint64_t generation = 0;
        std::vector<Component*> components;
    };
    /// Per queried type, its components of order_ (node-based: a list stays put while others
    /// are added).
    mutable std::unordered_map<std::type_index, TypedList> typed_;
    std::uint64_t next_component_id_ = 1;

    std::optional<std::string> pending_plain_;
    std::shared_ptr<AsyncLoad> pending_async_;
    int async_steps_ = 0;

    // The sequence scheduler's and the trigger step's own state (internal/sequences.h,
    // internal/contacts.h).
    std::unique_ptr<detail::SequenceState> seq_;
    std::unique_ptr<detail::ContactState> contacts_;

    std::map<std::string, std::unique_ptr<nlohmann::json>, std::less<>> templates_;

    struct ServiceSlot {
        Handle object;
        std::uint64_t component = 0;
    };
    std::unordered_map<std::type_index, ServiceSlot> services_;
    [[nodiscard]] Component* service_component(std::type_index type) const;

    Context context_;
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
const std::vector<Component*>& World::typed() const {
    TypedList& list = typed_[std::type_index(typeid(T))];
    if (list.generation != order_generation_) {
        list.components.clear();
        for (Component* c : order_) {
            if (dynamic_cast<T*>(c) != nullptr) list.components.push_back(c);
        }
        list.generation = order_generation_;
    }
    return list.components;
}

template <class T>
void World::collect_live(std::vector<Component*>& out) const {
    struct Walk {
        std::vector<Component*>& out;
        void visit(const GameObject& o) const {
            for (const auto& c : o.components()) {
                if (dynamic_cast<T*>(c.get()) != nullptr) out.push_back(c.get());
            }
            for (const GameObject* child : o.children()) visit(*child);
        }
    } walk{out};
    for (const GameObject* r : kept_roots_) walk.visit(*r);
    for (const GameObject* r : scene_roots_) walk.visit(*r);
}

template <class T>
ComponentView<T> World::make_view(bool active_only) const {
    refresh_order();
    if (!structure_dirty_) return ComponentView<T>(walking_, typed<T>(), active_only);
    // Asked from inside an open walk after the structure changed: order_ must stay as it is
    // for that walk, so this one gets a list of its own (the only case that allocates).
    std::vector<Component*> snapshot;
    collect_live<T>(snapshot);
    return ComponentView<T>(walking_, std::move(snapshot), active_only);
}

template <class T>
ComponentView<T> World::view() const {
    return make_view<T>(true);
}

template <class T>
ComponentView<T> World::view_all() const {
    return make_view<T>(false);
}

template <class T>
T* World::find_component() const {
    refresh_order();
    if (!structure_dirty_) {
        for (Component* c : typed<T>()) {
            if (c->is_active_and_enabled()) return static_cast<T*>(c);
        }
        return nullptr;
    }
    // Out of date under an open walk: search the tree itself (no callback runs meanwhile).
    struct Walk {
        T* visit(const GameObject& o) const {
            if (!o.active_in_hierarchy()) return nullptr;
            for (const auto& c : o.components()) {
                if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && t->is_active_and_enabled()) return t;
            }
            for (const GameObject* child : o.children()) {
                if (T* t = visit(*child)) return t;
            }
            return nullptr;
        }
    } walk;
    for (const GameObject* r : kept_roots_) {
        if (T* t = walk.visit(*r)) return t;
    }
    for (const GameObject* r : scene_roots_) {
        if (T* t = walk.visit(*r)) return t;
    }
    return nullptr;
}

}  // namespace engine
