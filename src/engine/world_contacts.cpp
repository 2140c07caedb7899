// The world's trigger step: overlaps found by a sweep over the colliders' boxes, enter events
// in scene order, and contacts queued by hand.

#include "engine/world.h"

#include <algorithm>

#include "engine/internal/contacts.h"

namespace engine {

void World::queue_contact(Collider& a, Collider& b) {
    SORTIE_CHECK(&a.world() == this && &b.world() == this, "World::queue_contact: a collider belongs to another world");
    contacts_->queued.push_back({a.object().handle(), b.object().handle(), a.id(), b.id()});
}

void World::step_contacts() {
    // Each collider's shape once per step; pairs are then rejected on their boxes first. A body
    // never touches itself: pairs within one object tree (an enemy and its hit zones) are skipped.
    // Sweep along x: with the shapes sorted by the left edge of their boxes, a shape can only
    // touch those that start before its right edge ends. Static pairs never touch.
    contacts_->shapes.clear();
    for (std::size_t k = 0; k < colliders_.size(); ++k) {
        Collider* c = colliders_[k];
        if (!c->is_active_and_enabled()) continue;
        const GameObject* root = &c->object();
        while (root->parent() != nullptr) root = root->parent();
        contacts_->shapes.push_back({c, root, c->shape(), k});
    }
    // std::sort with the scene order as tie-break: deterministic, and unlike stable_sort it
    // needs no buffer, so a quiet frame allocates nothing.
    std::sort(contacts_->shapes.begin(), contacts_->shapes.end(), [](const detail::ContactState::Shape& a, const detail::ContactState::Shape& b) {
        if (a.shape.box.min.x != b.shape.box.min.x) return a.shape.box.min.x < b.shape.box.min.x;
        return a.order < b.order;
    });
    contacts_->now.clear();
    contacts_->entered.clear();
    for (std::size_t i = 0; i < contacts_->shapes.size(); ++i) {
        const detail::ContactState::Shape& a = contacts_->shapes[i];
        for (std::size_t j = i + 1; j < contacts_->shapes.size(); ++j) {
            const detail::ContactState::Shape& b = contacts_->shapes[j];
            if (b.shape.box.min.x > a.shape.box.max.x) break;
            if (!(a.collider->dynamic || b.collider->dynamic) || a.root == b.root) continue;
            if (!shapes_overlap(a.shape, b.shape)) continue;
            // Not std::minmax of the two calls: it would hand back references to dead temporaries.
            const std::uint64_t ia = a.collider->id();
            const std::uint64_t ib = b.collider->id();
            const std::pair<std::uint64_t, std::uint64_t> key{std::min(ia, ib), std::max(ia, ib)};
            contacts_->now.push_back(key);
            if (!std::binary_search(contacts_->overlaps.begin(), contacts_->overlaps.end(), key)) {
                contacts_->entered.push_back(a.order < b.order ? std::pair{a.order, b.order}
                                                             : std::pair{b.order, a.order});
            }
        }
    }
    std::sort(contacts_->now.begin(), contacts_->now.end());
    contacts_->overlaps.swap(contacts_->now);
    if (contacts_->entered.empty() && contacts_->queued.empty()) return;
    // Events go out in scene order, whatever order the sweep found them in.
    std::sort(contacts_->entered.begin(), contacts_->entered.end());
    std::vector<std::pair<Collider*, Collider*>> entered;
    for (auto [i, j] : contacts_->entered) entered.emplace_back(colliders_[i], colliders_[j]);

    auto find_collider = [this](Handle object, std::uint64_t id) -> Collider* {
        GameObject* o = resolve(object);
        if (o == nullptr) return nullptr;
        for (const auto& c : o->components()) {
            if (c->id() == id) return dynamic_cast<Collider*>(c.get());
        }
        return nullptr;
    };
    std::vector<detail::QueuedContact> queued = std::move(contacts_->queued);
    contacts_->queued.clear();

    // Handlers may destroy or hide either side: re-check both before each event.
    std::vector<detail::QueuedContact> events;
    for (auto [a, b] : entered) events.push_back({a->object().handle(), b->object().handle(), a->id(), b->id()});
    events.insert(events.end(), queued.begin(), queued.end());
    for (const detail::QueuedContact& e : events) {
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

}  // namespace engine
