// The world's frame: construction, teardown and the numbered steps of World::tick, written here
// once. What the steps call lives by topic beside it: objects and hierarchy (world_objects.cpp),
// scenes and templates (world_scenes.cpp), sequences (world_sequences.cpp), contacts
// (world_contacts.cpp).

#include "engine/world.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/internal/contacts.h"
#include "engine/internal/hierarchy.h"
#include "engine/internal/sequences.h"

namespace engine {

World::World(const ComponentRegistry& registry, Store& store, Log& log, WorldOptions options)
    : registry_(registry),
      store_(store),
      log_(log),
      options_(std::move(options)),
      random_(options_.seed),
      arena_(sizeof(GameObject), alignof(GameObject)),
      seq_(std::make_unique<detail::SequenceState>()),
      contacts_(std::make_unique<detail::ContactState>()) {}

World::~World() {
    dying_ = true;
    // Destroy with callbacks so that registrations pointing at our components are cleared before
    // the components go. By handle: an on_destroy may destroy another root.
    detail::Table<Handle> roots;
    roots.reserve(kept_roots_.size() + scene_roots_.size());
    for (GameObject* r : kept_roots_) roots.push_back(r->handle());
    for (GameObject* r : scene_roots_) roots.push_back(r->handle());
    for (Handle h : roots) {
        if (GameObject* o = resolve(h)) destroy_now(*o, true);
    }
    // What those callbacks made, and staged trees, go without callbacks; when nothing is left,
    // no slot needs a look.
    for (std::size_t i = 0; i < slots_.size() && objects_ > 0; ++i) {
        if (slots_[i].object) destroy_now(*slots_[i].object, false);
    }
    for (detail::SequenceEntry& r : seq_->entries) {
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
    // From here on, waits begin in this frame and the clock of timed waits reads this frame.
    begin_sequence_frame();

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
    for (GameObject* root : kept_roots_) detail::collect_tree(*root, order_scratch_);
    for (GameObject* root : scene_roots_) detail::collect_tree(*root, order_scratch_);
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

}  // namespace engine
