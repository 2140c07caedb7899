#include "engine/world.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/scene_file.h"

namespace engine {

namespace {

// Every object of a tree, parents before children.
void collect_tree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (GameObject* c : root.children()) collect_tree(*c, out);
}

// A wait of whole frames lands on its frame despite rounding in the sum of the deltas.
constexpr double kWaitSlack = 1e-9;
// The clock of timed waits is brought back to 0 past this many seconds, so that due times stay
// small numbers whose rounding is far below kWaitSlack.
constexpr double kClockRebase = 4096.0;

}  // namespace

World::World(const ComponentRegistry& registry, Store& store, Log& log, WorldOptions options)
    : registry_(registry), store_(store), log_(log), options_(std::move(options)), random_(options_.seed) {}

World::~World() {
    dying_ = true;
    // Destroy with callbacks so that registrations pointing at our components are cleared before
    // the components go. By handle: an on_destroy may destroy another root.
    std::vector<Handle> roots;
    for (GameObject* r : kept_roots_) roots.push_back(r->handle());
    for (GameObject* r : scene_roots_) roots.push_back(r->handle());
    for (Handle h : roots) {
        if (GameObject* o = resolve(h)) destroy_now(*o, true);
    }
    // What those callbacks made, and staged trees, go without callbacks.
    for (auto& slot : slots_) {
        if (slot.object) destroy_now(*slot.object, false);
    }
    for (Running& r : sequences_) {
        if (r.handle) std::exchange(r.handle, {}).destroy();
    }
    // Last: components may have used the context's values up to their on_destroy.
    context_.clear();
}

const char* World::locked_reason() const {
    if (stepping_) return "during a frame step";
    if (walking_ > 0) return "while a component view is walked";
    if (building_now_) return "while a scene is being built";
    if (dying_) return "while the world is destroyed";
    return nullptr;
}

// ---- Frame ----

void World::tick(double real_seconds) {
    if (const char* why = locked_reason()) {
        log_.write(std::string("world: tick refused ") + why + "; the frame did not run");
        return;
    }
    stepping_ = true;
    ++time_.frame;
    time_.real_delta = real_seconds;
    time_.delta = real_seconds * static_cast<double>(time_.scale);
    time_.real_time += real_seconds;
    time_.time += time_.delta;
    // Waits filed from here on began in this frame.
    frame_waiters_from_ = frame_waiters_.size();
    sequence_step_ahead_ = true;
    // Frozen (or reversed) time never brings a timed wait nearer.
    if (time_.delta > 0.0) timed_clock_ += time_.delta;
    if (timed_clock_ > kClockRebase) {
        timed_.shift(timed_clock_);
        timed_clock_ = 0;
    }

    // 1. A scene change requested during the previous frame takes effect.
    if (pending_plain_) {
        const std::string name = std::move(*pending_plain_);
        pending_plain_.reset();
        switch_scene(name, nullptr);
    } else if (pending_async_) {
        if (async_steps_ >= options_.async_load_frames) {
            auto op = std::move(pending_async_);
            pending_async_.reset();
            switch_scene(op->scene, op);
        } else {
            ++async_steps_;
            const int steps = std::max(1, options_.async_load_frames);
            // The last step lands on 0.9 exactly: 0.9f * 3 / 3 rounds below it.
            pending_async_->progress =
                async_steps_ >= steps ? 0.9f : 0.9f * static_cast<float>(async_steps_) / static_cast<float>(steps);
        }
    }

    // 2. start, once, for components that have not started. Only those are visited, so a frame
    // where everything has started costs nothing here. The walk is open while start runs: the
    // list is not rebuilt under it, and nothing is freed before step 6.
    refresh_order();
    if (!to_start_.empty()) {
        ++walking_;
        for (std::size_t i = 0; i < to_start_.size(); ++i) {
            Component* c = to_start_[i];
            if (!c->started_ && c->is_active_and_enabled()) {
                c->started_ = true;
                c->start();
            }
        }
        --walking_;
        // After a change of structure the next rebuild makes a fresh list instead.
        if (!structure_dirty_) std::erase_if(to_start_, [](const Component* c) { return c->started_; });
    }

    // 3. Triggers and contacts. Its handlers may rebuild the lists (through a query): the step
    // has read what it needs of them before the first handler runs.
    step_contacts();

    // 4. update. The list is not rebuilt during the step: objects created now update next frame,
    // and destroyed ones are only marked until step 6.
    refresh_order();
    ++walking_;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        Component* c = order_[i];
        if (c->started_ && c->is_active_and_enabled()) c->update();
    }
    --walking_;

    // 5. Sequences whose wait is over: every frame wait, and of the timed ones only those due.
    step_sequences();

    // 6. Deferred destruction.
    step_destroy();

    // 7. The frame's store writes, in one transaction. A refused commit keeps its writes for the
    // next frame; say so once when it starts failing and once when it recovers. A store opened
    // read-only has said why already, and never takes them: no promise of a retry there.
    const bool committed = store_.commit();
    if (committed != store_ok_) {
        store_ok_ = committed;
        if (committed) {
            log_.write("store: writes reach the store again");
        } else if (store_.read_only_reason().empty()) {
            log_.write("store: the store refused this frame's writes; they are kept and retried");
        } else {
            log_.write("store: this frame's writes stay in memory: " + store_.read_only_reason());
        }
    }
    stepping_ = false;
}

void World::rebuild_order() const {
    order_.clear();
    to_start_.clear();
    colliders_.clear();
    order_scratch_.clear();
    for (GameObject* root : kept_roots_) collect_tree(*root, order_scratch_);
    for (GameObject* root : scene_roots_) collect_tree(*root, order_scratch_);
    for (GameObject* o : order_scratch_) {
        for (const auto& c : o->components()) {
            order_.push_back(c.get());
            if (!c->started_) to_start_.push_back(c.get());
            if (auto* col = dynamic_cast<Collider*>(c.get())) colliders_.push_back(col);
        }
    }
    structure_dirty_ = false;
    ++order_generation_;  // the typed lists refill on their next query
}

// ---- Objects ----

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
    slot.object.reset(new GameObject(*this, Handle{index, slot.generation}, std::move(name)));
    return *slot.object;
}

void World::free_object(GameObject& object) {
    SORTIE_CHECK(walking_ == 0 || !object.live_, "a live object was freed under an open walk over the components");
    structure_dirty_ = true;
    const Handle h = object.handle();
    Slot& slot = slots_[h.index];
    slot.object.reset();
    if (++slot.generation == 0) slot.generation = 1;
    free_slots_.push_back(h.index);
}

GameObject* World::resolve(Handle handle) const {
    if (handle.empty() || handle.index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[handle.index];
    return slot.generation == handle.generation ? slot.object.get() : nullptr;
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
    collect_tree(root, tree);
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
    collect_tree(object, tree);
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
    collect_tree(object, tree);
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
    for (Running& r : sequences_) {
        if (r.id != 0 && !r.dead && std::binary_search(owners.begin(), owners.end(), r.owner)) r.held = true;
    }
}

void World::step_destroy() {
    // on_destroy may destroy more; those go in the same step.
    for (std::size_t i = 0; i < doomed_.size(); ++i) {
        if (GameObject* o = resolve(doomed_[i])) destroy_now(*o, true);
    }
    doomed_.clear();
}

void World::destroy_now(GameObject& object, bool callbacks) {
    std::vector<GameObject*> tree;
    collect_tree(object, tree);
    std::vector<Handle> handles;
    handles.reserve(tree.size());
    for (GameObject* o : tree) handles.push_back(o->handle());
    if (callbacks && object.live_) {
        for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
            GameObject* o = resolve(*it);
            if (o == nullptr) continue;
            o->pending_destroy_ = true;
            for (std::size_t i = 0; i < o->components_.size(); ++i) {
                Component* c = o->components_[i].get();
                if (c->awoken_ && c->enabled_ && o->active_in_hierarchy_) c->on_disable();
                if (c->awoken_) c->on_destroy();
            }
        }
        // Those callbacks may have hung new objects below the dying ones; they go too (with their
        // own callbacks), or they would be left pointing at a freed parent.
        if (GameObject* root = resolve(handles.front())) {
            auto before = [](Handle a, Handle b) {
                return a.index != b.index ? a.index < b.index : a.generation < b.generation;
            };
            std::vector<Handle> known = handles;
            std::sort(known.begin(), known.end(), before);
            std::vector<GameObject*> now;
            collect_tree(*root, now);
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
    // Unlink every object from whatever parent it has now, then free them.
    for (Handle h : handles) {
        GameObject* o = resolve(h);
        if (o == nullptr) continue;
        if (o->parent_ != nullptr) {
            auto& sib = o->parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
            o->parent_ = nullptr;
        } else {
            detach_root(*o);
        }
        o->children_.clear();
    }
    for (Handle h : handles) {
        if (GameObject* o = resolve(h)) free_object(*o);
    }
    structure_dirty_ = true;
}

void World::detach_root(GameObject& object) {
    auto drop = [&](std::vector<GameObject*>& v) { v.erase(std::remove(v.begin(), v.end(), &object), v.end()); };
    drop(scene_roots_);
    drop(kept_roots_);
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
    if (std::find(kept_roots_.begin(), kept_roots_.end(), root) != kept_roots_.end()) return;
    auto it = std::find(scene_roots_.begin(), scene_roots_.end(), root);
    if (it == scene_roots_.end()) return;  // staged or already gone
    scene_roots_.erase(it);
    // Kept objects are visited in the order they first stood as roots (earlier scenes first, then
    // file order), not in the order they asked to be kept.
    const auto at =
        std::upper_bound(kept_roots_.begin(), kept_roots_.end(), root,
                         [](const GameObject* a, const GameObject* b) { return a->root_stamp_ < b->root_stamp_; });
    kept_roots_.insert(at, root);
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

// ---- Scenes ----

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
    nlohmann::json file;
    std::string error;
    if (!read_json_file((options_.assets / file_name).string(), file, error)) return error;
    BuildResult built = build_objects(*this, file, file_name);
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
    std::vector<Handle> old;
    for (GameObject* r : scene_roots_) old.push_back(r->handle());
    for (Handle h : old) {
        if (GameObject* o = resolve(h)) destroy_now(*o, true);
    }
    active_scene_ = std::string(name);
    ++scene_loads_;
    const std::vector<GameObject*> fresh = std::move(staged_);
    staged_.clear();
    // Announce every root before waking any, so that awake can find siblings later in the file.
    std::vector<Handle> handles;
    for (GameObject* r : fresh) handles.push_back(r->handle());
    announce_roots(handles);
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

void World::announce_roots(const std::vector<Handle>& roots) {
    std::vector<Handle> woken;
    for (Handle h : roots) {
        GameObject* root = resolve(h);
        if (root == nullptr) continue;
        std::vector<GameObject*> tree;
        collect_tree(*root, tree);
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

// ---- Contacts ----

void World::queue_contact(Collider& a, Collider& b) {
    SORTIE_CHECK(&a.world() == this && &b.world() == this, "World::queue_contact: a collider belongs to another world");
    queued_contacts_.push_back({a.object().handle(), b.object().handle(), a.id(), b.id()});
}

void World::step_contacts() {
    // Each collider's shape once per step; pairs are then rejected on their boxes first. A body
    // never touches itself: pairs within one object tree (an enemy and its hit zones) are skipped.
    // Sweep along x: with the shapes sorted by the left edge of their boxes, a shape can only
    // touch those that start before its right edge ends. Static pairs never touch.
    contact_shapes_.clear();
    for (std::size_t k = 0; k < colliders_.size(); ++k) {
        Collider* c = colliders_[k];
        if (!c->is_active_and_enabled()) continue;
        const GameObject* root = &c->object();
        while (root->parent() != nullptr) root = root->parent();
        contact_shapes_.push_back({c, root, c->shape(), k});
    }
    // std::sort with the scene order as tie-break: deterministic, and unlike stable_sort it
    // needs no buffer, so a quiet frame allocates nothing.
    std::sort(contact_shapes_.begin(), contact_shapes_.end(), [](const ContactShape& a, const ContactShape& b) {
        if (a.shape.box.min.x != b.shape.box.min.x) return a.shape.box.min.x < b.shape.box.min.x;
        return a.order < b.order;
    });
    contact_now_.clear();
    contact_entered_.clear();
    for (std::size_t i = 0; i < contact_shapes_.size(); ++i) {
        const ContactShape& a = contact_shapes_[i];
        for (std::size_t j = i + 1; j < contact_shapes_.size(); ++j) {
            const ContactShape& b = contact_shapes_[j];
            if (b.shape.box.min.x > a.shape.box.max.x) break;
            if (!(a.collider->dynamic || b.collider->dynamic) || a.root == b.root) continue;
            if (!shapes_overlap(a.shape, b.shape)) continue;
            // Not std::minmax of the two calls: it would hand back references to dead temporaries.
            const std::uint64_t ia = a.collider->id();
            const std::uint64_t ib = b.collider->id();
            const std::pair<std::uint64_t, std::uint64_t> key{std::min(ia, ib), std::max(ia, ib)};
            contact_now_.push_back(key);
            if (!std::binary_search(overlaps_.begin(), overlaps_.end(), key)) {
                contact_entered_.push_back(a.order < b.order ? std::pair{a.order, b.order}
                                                             : std::pair{b.order, a.order});
            }
        }
    }
    std::sort(contact_now_.begin(), contact_now_.end());
    overlaps_.swap(contact_now_);
    if (contact_entered_.empty() && queued_contacts_.empty()) return;
    // Events go out in scene order, whatever order the sweep found them in.
    std::sort(contact_entered_.begin(), contact_entered_.end());
    std::vector<std::pair<Collider*, Collider*>> entered;
    for (auto [i, j] : contact_entered_) entered.emplace_back(colliders_[i], colliders_[j]);

    auto find_collider = [this](Handle object, std::uint64_t id) -> Collider* {
        GameObject* o = resolve(object);
        if (o == nullptr) return nullptr;
        for (const auto& c : o->components()) {
            if (c->id() == id) return dynamic_cast<Collider*>(c.get());
        }
        return nullptr;
    };
    std::vector<QueuedContact> queued = std::move(queued_contacts_);
    queued_contacts_.clear();

    // Handlers may destroy or hide either side: re-check both before each event.
    std::vector<QueuedContact> events;
    for (auto [a, b] : entered) events.push_back({a->object().handle(), b->object().handle(), a->id(), b->id()});
    events.insert(events.end(), queued.begin(), queued.end());
    for (const QueuedContact& e : events) {
        Collider* a = find_collider(e.a_object, e.a_id);
        Collider* b = find_collider(e.b_object, e.b_id);
        if (a == nullptr || b == nullptr) continue;
        dispatch_contact(*a, *b);
    }
}

void World::dispatch_contact(Collider& a, Collider& b) {
    const bool trigger = a.is_trigger || b.is_trigger;
    const Handle ha = a.object().handle();
    const Handle hb = b.object().handle();
    const std::uint64_t ida = a.id();
    const std::uint64_t idb = b.id();
    auto deliver = [&](Handle to, Handle other_object, std::uint64_t other_id) {
        GameObject* o = resolve(to);
        if (o == nullptr || !o->active_in_hierarchy()) return;
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            GameObject* other_owner = resolve(other_object);
            if (other_owner == nullptr) return;
            Collider* other = nullptr;
            for (const auto& c : other_owner->components()) {
                if (c->id() == other_id) other = dynamic_cast<Collider*>(c.get());
            }
            if (other == nullptr) return;
            Component* c = o->components_[i].get();
            if (!c->is_active_and_enabled()) continue;
            if (trigger) {
                c->on_trigger_enter(*other);
            } else {
                c->on_collision_enter(*other);
            }
            if (resolve(to) == nullptr) return;
        }
    };
    deliver(ha, hb, idb);
    deliver(hb, ha, ida);
}

// ---- Sequences ----

// Inline: the sequence step calls it for every sequence that is due, every frame.
// Runs the sequence until it waits again or ends. Returns its handle, or null when it is over
// (and released).
[[gnu::always_inline]] inline Sequence::handle_type World::run(std::uint64_t id) {
    const std::size_t slot = id & kSlotMask;
    sequences_[slot].executing = true;
    const auto h = sequences_[slot].handle;
    h.resume();
    // The list may have grown while the sequence ran; the slot still names the same entry.
    Running& r = sequences_[slot];
    r.executing = false;
    if (r.dead || h.done()) [[unlikely]] {
        r.timed = false;  // it was visited: it has no timed entry left behind
        release(id);
        return {};
    }
    return h;
}

// Files a timed wait begun outside the sequence step's walk.
void World::file_timed(Running& r, double seconds) {
    // With nothing queued the clock's reading means nothing: start it again from 0.
    if (timed_.empty() && timed_early_.empty()) timed_clock_ = 0;
    const double due = timed_clock_ + seconds;
    r.timed = true;
    // A wait of a few nanoseconds begun earlier in this frame would be due in this frame's
    // step; it waits beside the queue until that step has taken what is due, so it counts from
    // the next frame, as every wait does. The test is the step's own, on the same clock.
    if (sequence_step_ahead_ && due <= timed_clock_ + kWaitSlack) {
        timed_early_.push_back({due, r.id});
        return;
    }
    timed_.push(due, r.id);
}

// Frees the entry and destroys the coroutine; the caller has made sure it is not executing.
void World::release(std::uint64_t id) {
    Running& r = sequences_[id & kSlotMask];
    const auto h = r.handle;
    if (!r.dead) --live_sequences_;
    --r.owner->sequences_;
    const bool queued = r.timed;
    r = Running{};
    free_sequences_.push_back(static_cast<std::uint32_t>(id & kSlotMask));
    // A stopped sequence leaves its timed entry behind, skipped when it comes due (and dropped
    // in bulk by the sequence step once such entries pile up).
    if (queued) ++timed_stale_;
    // Last: the frame's destructors run here and may call back into the world.
    if (h) h.destroy();
}

void World::stop(Running& r) {
    if (r.dead) return;
    // A sequence that stops itself (or is stopped by its own predicate) is destroyed once it
    // suspends (in resume and step_sequences).
    if (r.executing) {
        r.dead = true;
        --live_sequences_;
        return;
    }
    release(r.id);
}

SequenceHandle World::start_sequence(Component& owner, Sequence sequence, std::string name) {
    auto h = sequence.release();
    if (!h) return {};
    std::uint32_t name_id = 0;
    if (!name.empty()) {
        const auto next = static_cast<std::uint32_t>(sequence_names_.size() + 1);
        name_id = sequence_names_.try_emplace(std::move(name), next).first->second;
    }
    std::uint32_t slot;
    if (!free_sequences_.empty()) {
        slot = free_sequences_.back();
        free_sequences_.pop_back();
    } else {
        SORTIE_CHECK(sequences_.size() <= kSlotMask, "more sequences at once than a sequence id can place");
        slot = static_cast<std::uint32_t>(sequences_.size());
        sequences_.emplace_back();
    }
    const std::uint64_t id = (next_sequence_serial_++ << kSlotBits) | slot;
    Running& r = sequences_[slot];
    r.id = id;
    r.owner = &owner;
    r.handle = h;
    r.name = name_id;
    r.held = owner.object().pending_destroy();
    ++live_sequences_;
    ++owner.sequences_;
    // Whatever step started it, its wait counts from the next frame's sequence step. Started
    // during that step, it lands in frame_waiters_ after the ones being visited.
    const auto waiting = run(id);
    if (!waiting) return SequenceHandle{id};
    if (const Wait& w = waiting.promise().wait; w.kind == Wait::Kind::seconds) {
        file_timed(sequences_[slot], w.seconds);
    } else if (frame_waiters_.empty() || frame_waiters_.back() < id) {
        frame_waiters_.push_back(id);
    } else {
        // Sequences it started while it ran were filed first; it goes before them.
        frame_waiters_.insert(std::upper_bound(frame_waiters_.begin(), frame_waiters_.end(), id), id);
    }
    return SequenceHandle{id};
}

// Files the new wait of a sequence the step has just run. The timed ones wait beside the queue
// until the walk is over (none of them is due in this frame): most share one due time, and those
// go in as one bucket.
template <bool kWasTimed>
[[gnu::always_inline]] inline void World::file(std::uint64_t id, Sequence::handle_type h, Filing& out) {
    const Wait& w = h.promise().wait;
    if (w.kind == Wait::Kind::seconds) {
        const double due = timed_clock_ + w.seconds;
        if (due == out.timed_due) {
            *out.timed++ = id;
        } else if (out.timed == out.timed_first) {
            out.timed_due = due;
            *out.timed++ = id;
        } else {
            *out.other++ = {due, id};
        }
        if constexpr (!kWasTimed) sequences_[id & kSlotMask].timed = true;
    } else {
        *out.next++ = id;
        if constexpr (kWasTimed) sequences_[id & kSlotMask].timed = false;
    }
}

// A sequence waiting on frames: next_frame resumes it, until asks its predicate first.
[[gnu::always_inline]] inline void World::visit_frame_wait(std::uint64_t id, Filing& out) {
    Running& r = sequences_[id & kSlotMask];
    if (r.id != id || r.held) return;  // stopped, or its component goes this frame
    const Wait& w = r.handle.promise().wait;
    if (w.kind == Wait::Kind::until && w.until != nullptr) {
        // The predicate runs inside the coroutine's frame: while it runs, a stop must not
        // destroy that frame under it.
        r.executing = true;
        const bool holds = (*w.until)();
        // The list may have grown if the predicate started a sequence.
        Running& after = sequences_[id & kSlotMask];
        after.executing = false;
        if (after.dead) {
            release(id);
            return;
        }
        if (after.held) return;
        if (!holds) {
            *out.next++ = id;
            return;
        }
    }
    if (const auto h = run(id)) file<false>(id, h, out);
}

// A sequence whose timed wait is over.
[[gnu::always_inline]] inline void World::visit_timed_wait(std::uint64_t id, Filing& out) {
    Running& r = sequences_[id & kSlotMask];
    if (r.id != id) {  // stopped while it waited
        --timed_stale_;
        return;
    }
    // Held: the component goes at the end of this frame, so like the update step this one skips
    // what is marked for destruction.
    if (r.held) {
        r.timed = false;
        return;
    }
    if (const auto h = run(id)) file<true>(id, h, out);
}

// Stopped sequences leave their timed entries behind; drop them once they outnumber the live
// ones, so that long waits stopped often do not pile up. Only while every entry is in timed_.
void World::drop_stale_waits() {
    if (timed_stale_ > 64 && timed_stale_ * 2 > timed_.size()) {
        timed_.filter([this](std::uint64_t id) { return running(id) != nullptr; });
        timed_stale_ = 0;
    }
}

void World::step_sequences() {
    due_.clear();
    // Sequences resume in the order they started, whatever they wait on, as one list always
    // did. Waits that end together mostly began together and come out in order already.
    if (time_.delta > 0.0 && !timed_.empty() && !timed_.pop_due(timed_clock_ + kWaitSlack, due_)) {
        std::sort(due_.begin(), due_.end());
    }
    sequence_step_ahead_ = false;
    for (const detail::WaitQueue::Entry& e : timed_early_) timed_.push(e.due, e.id);
    timed_early_.clear();
    if (due_.empty() && frame_waiters_.empty()) {
        drop_stale_waits();
        return;
    }
    // Frame waits filed since this frame began (started in its earlier steps) sit at the end of
    // the list and count from the next frame.
    const std::size_t eligible = std::min(frame_waiters_from_, frame_waiters_.size());
    // From here frame_waiters_ collects the sequences started during the step; they come after
    // every older one and are not visited before the next frame.
    visiting_.swap(frame_waiters_);
    // The visited ones file their next wait in these buffers, in start order, at most one entry
    // each (see file).
    const std::size_t most = eligible + due_.size();
    if (next_waiters_.size() < most) next_waiters_.resize(most);
    if (timed_filed_.size() < most) timed_filed_.resize(most);
    if (timed_other_.size() < most) timed_other_.resize(most);
    if (timed_.empty()) timed_clock_ = 0;  // nothing queued: restart the clock (see file_timed)
    Filing out{next_waiters_.data(), timed_filed_.data(), timed_filed_.data(), 0.0, timed_other_.data()};
    // Neither list changes during the walk: sequences started in it go to frame_waiters_ or
    // straight into timed_.
    const std::uint64_t* f = visiting_.data();
    const std::uint64_t* const f_end = f + eligible;
    const std::uint64_t* t = due_.data();
    const std::uint64_t* const t_end = t + due_.size();
    if (t == t_end) {
        for (; f != f_end; ++f) visit_frame_wait(*f, out);
    } else if (f == f_end) {
        for (; t != t_end; ++t) visit_timed_wait(*t, out);
    } else {
        while (f != f_end || t != t_end) {
            if (t == t_end || (f != f_end && *f < *t)) {
                visit_frame_wait(*f++, out);
            } else {
                visit_timed_wait(*t++, out);
            }
        }
    }
    timed_.push_run(out.timed_due, out.timed_first, static_cast<std::size_t>(out.timed - out.timed_first));
    for (const detail::WaitQueue::Entry* e = timed_other_.data(); e != out.other; ++e) timed_.push(e->due, e->id);
    // The new list: the visited ones, those filed earlier in this frame, those started during
    // the step; each part in start order and later than the one before.
    std::uint64_t* const next = next_waiters_.data();
    visiting_.erase(visiting_.begin(), visiting_.begin() + static_cast<std::ptrdiff_t>(eligible));
    visiting_.insert(visiting_.begin(), next, out.next);
    visiting_.insert(visiting_.end(), frame_waiters_.begin(), frame_waiters_.end());
    frame_waiters_.swap(visiting_);
    visiting_.clear();
    drop_stale_waits();
}

void World::stop_sequence(SequenceHandle handle) {
    if (handle.empty()) return;
    if (Running* r = running(handle.id)) stop(*r);
}

void World::stop_sequences(const Component& owner, std::optional<std::string_view> name) {
    if (owner.sequences_ == 0) return;
    std::uint32_t name_id = 0;
    if (name && !name->empty()) {
        const auto it = sequence_names_.find(*name);
        if (it == sequence_names_.end()) return;  // no sequence ever had that name
        name_id = it->second;
    }
    // By index: a coroutine's destructors may start sequences and move the list.
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        Running& r = sequences_[i];
        if (r.id == 0 || r.dead || r.owner != &owner || (name && r.name != name_id)) continue;
        stop(r);
    }
}

bool World::is_running(SequenceHandle handle) const {
    if (handle.empty()) return false;
    const Running* r = running(handle.id);
    return r != nullptr && !r->dead;
}

}  // namespace engine
