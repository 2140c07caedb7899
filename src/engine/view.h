#pragma once
// Ranges over a world's objects, made by World::roots() and World::view<T>():
//
//   for (GameObject* root : world.roots()) ...
//   for (fps::Enemy* e : world.view<fps::Enemy>()) e->alert();
//
// Neither allocates when the world's structure is unchanged since the last query.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/check.h"
#include "engine/internal/object_arena.h"
#include "engine/object.h"

namespace engine {

class World;

namespace detail {
/// The world's own list of roots (kept or scene), in the order they became roots. Removing the
/// first or the last root costs O(1): a world or a scene torn down root by root, front to back,
/// stays linear in its objects. Read through RootRange; only the world changes it.
class RootList {
public:
    [[nodiscard]] std::size_t size() const { return items_.size() - head_; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] GameObject* operator[](std::size_t index) const { return items_[head_ + index]; }
    [[nodiscard]] GameObject* const* begin() const { return items_.data() + head_; }
    [[nodiscard]] GameObject* const* end() const { return items_.data() + items_.size(); }

    /// Appends a root whose stamp is later than every other (it just became a root).
    void push_back(GameObject* object) { items_.push_back(object); }
    /// Room for `more` roots beyond those there are.
    void reserve_more(std::size_t more) { items_.reserve(items_.size() + more); }
    /// Inserts `object` where its stamp places it; `stamp` reads a root's stamp.
    template <class Stamp>
    void insert_ordered(GameObject* object, Stamp stamp) {
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(locate(object, stamp)), object);
    }
    /// Removes `object` when it is in the list; false when it is not.
    template <class Stamp>
    bool erase(GameObject* object, Stamp stamp) {
        // Teardowns go front to back: the first root needs no search.
        const std::size_t at = !empty() && items_[head_] == object ? head_ : locate(object, stamp);
        if (at == items_.size() || items_[at] != object) return false;
        if (at == head_) {
            ++head_;
            // The gap at the front is given back once it outweighs the rest: amortised O(1).
            if (head_ == items_.size()) {
                items_.clear();
                head_ = 0;
            } else if (head_ > 64 && head_ * 2 > items_.size()) {
                items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
                head_ = 0;
            }
        } else {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));  // O(1) for the last root
        }
        return true;
    }

private:
    // Where `object` is or would go: the roots are in stamp order, so a binary search finds it.
    template <class Stamp>
    [[nodiscard]] std::size_t locate(const GameObject* object, Stamp stamp) const {
        const auto it = std::lower_bound(items_.begin() + static_cast<std::ptrdiff_t>(head_), items_.end(),
                                         stamp(object), [&](const GameObject* o, auto s) { return stamp(o) < s; });
        return static_cast<std::size_t>(it - items_.begin());
    }

    std::vector<GameObject*, TableAllocator<GameObject*>> items_;
    std::size_t head_ = 0;  ///< items_ before it are gone
};
}  // namespace detail

/// The root objects of a world: kept objects first, then the scene's, in visiting order. A view
/// over the world's own lists, read afresh at each step, so roots created, kept or destroyed
/// during the loop never leave it dangling; a root that moves during the loop may be missed or
/// seen twice. Valid while the world lives.
class RootRange {
public:
    class iterator {
    public:
        using value_type = GameObject*;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::forward_iterator_tag;

        iterator() = default;
        [[nodiscard]] GameObject* operator*() const { return (*range_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) { return std::exchange(*this, iterator(range_, index_ + 1)); }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
        friend bool operator==(const iterator& i, std::default_sentinel_t) { return i.index_ >= i.range_->size(); }

    private:
        friend class RootRange;
        iterator(const RootRange* range, std::size_t index) : range_(range), index_(index) {}
        const RootRange* range_ = nullptr;
        std::size_t index_ = 0;
    };

    [[nodiscard]] iterator begin() const { return iterator(this, 0); }
    [[nodiscard]] std::default_sentinel_t end() const { return {}; }
    [[nodiscard]] std::size_t size() const { return kept_->size() + scene_->size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    /// The root at `index` (checked: below size()).
    [[nodiscard]] GameObject* operator[](std::size_t index) const {
        SORTIE_CHECK(index < size(), "RootRange: index past the last root");
        return index < kept_->size() ? (*kept_)[index] : (*scene_)[index - kept_->size()];
    }

private:
    friend class World;
    RootRange(const detail::RootList& kept, const detail::RootList& scene) : kept_(&kept), scene_(&scene) {}
    const detail::RootList* kept_;
    const detail::RootList* scene_;
};

/// The components of type T in a world, in visiting order (kept objects first, then the
/// scene, depth first; on one object in the order they were added). Made by World::view
/// (active and enabled only) and World::view_all (every live one, hidden, disabled or marked
/// for destruction too).
///
/// Safe to change the world while walking: the view holds the world's structure still (a scene
/// built at once is refused, destroy is deferred anyway), a component that stops being active
/// before the walk reaches it is skipped, and components added during the walk are not visited.
/// Use it in one loop and let it go: while it lives, the world keeps its walk open.
template <class T>
class ComponentView {
public:
    class iterator {
    public:
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() = default;
        [[nodiscard]] T* operator*() const { return static_cast<T*>((*list_)[index_]); }
        iterator& operator++() {
            ++index_;
            skip();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& i, std::default_sentinel_t) { return i.index_ >= i.list_->size(); }

    private:
        friend class ComponentView;
        iterator(const std::vector<Component*>* list, bool active_only) : list_(list), active_only_(active_only) {
            skip();
        }
        // The filter is applied when the walk arrives, not when the view is made, so a
        // component that an earlier one hides or disables is skipped.
        void skip() {
            if (!active_only_) return;
            while (index_ < list_->size() && !(*list_)[index_]->is_active_and_enabled()) ++index_;
        }
        const std::vector<Component*>* list_ = nullptr;
        std::size_t index_ = 0;
        bool active_only_ = true;
    };

    ComponentView(const ComponentView&) = delete;
    ComponentView& operator=(const ComponentView&) = delete;
    ~ComponentView() { --*walking_; }

    [[nodiscard]] iterator begin() const { return iterator(list_, active_only_); }
    [[nodiscard]] std::default_sentinel_t end() const { return {}; }
    /// Whether the walk would yield nothing.
    [[nodiscard]] bool empty() const { return begin() == end(); }

private:
    friend class World;
    // `walking` counts the world's open walks; the view opens one for its lifetime.
    ComponentView(int& walking, const std::vector<Component*>& list, bool active_only)
        : walking_(&walking), list_(&list), active_only_(active_only) {
        ++*walking_;
    }
    ComponentView(int& walking, std::vector<Component*>&& snapshot, bool active_only)
        : walking_(&walking), snapshot_(std::move(snapshot)), list_(&snapshot_), active_only_(active_only) {
        ++*walking_;
    }

    int* walking_;
    std::vector<Component*> snapshot_;     ///< the components, when the world's own list was out of date
    const std::vector<Component*>* list_;  ///< the world's list of T, or snapshot_
    bool active_only_;
};

}  // namespace engine
