#pragma once
// Per-world values that are not components: hooks, tables, settings of one world. At most one
// value of each type; reached by type, as EnTT's registry context.
//
//   world.context().emplace<DeathHooks>();           // a module installs it once
//   if (auto* hooks = world.context().find<DeathHooks>()) hooks->run(enemy);
//
// Lifetime: the world owns its context. When the world is destroyed, its values go after every
// object (so an on_destroy may still use them) and every sequence, in the reverse order of their
// emplacement (a value may lean on one emplaced before it).

#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/check.h"

namespace engine {

/// Typed values owned by one world, at most one per type, found by their exact type (a value
/// emplaced as Derived is not found as Base). A value never moves: references to it stay valid
/// until it is erased or the world dies. Used from the world's thread only.
class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    /// Destroys the values, the last emplaced first.
    ~Context() { clear(); }

    /// Makes the value of type T from `args`; there must be none yet (checked). The reference
    /// stays valid until the value is erased or the world dies.
    template <class T, class... Args>
    T& emplace(Args&&... args);
    /// The value of type T, made from `args` when there is none yet.
    template <class T, class... Args>
    T& get_or_emplace(Args&&... args);
    /// The value of type T, or null when there is none.
    template <class T>
    [[nodiscard]] T* find();
    template <class T>
    [[nodiscard]] const T* find() const;
    /// The value of type T, which must exist (checked).
    template <class T>
    [[nodiscard]] T& get();
    template <class T>
    [[nodiscard]] const T& get() const;
    /// Whether a value of type T exists.
    template <class T>
    [[nodiscard]] bool contains() const {
        return find<T>() != nullptr;
    }
    /// Destroys the value of type T; false when there was none. Not from inside that value.
    template <class T>
    bool erase();
    /// Destroys every value, the last emplaced first.
    void clear() {
        // One at a time from the back: a destructor may still find the values made before it.
        while (!values_.empty()) {
            std::unique_ptr<Erased> last = std::move(values_.back().value);
            values_.pop_back();
        }
    }

private:
    struct Erased {
        virtual ~Erased() = default;
    };
    template <class T>
    struct Holder final : Erased {
        template <class... Args>
        explicit Holder(Args&&... args) : value(make(std::forward<Args>(args)...)) {}
        T value;

    private:
        // Aggregates take braces: clang 14 does not yet build them from parentheses.
        template <class... Args>
        static T make(Args&&... args) {
            if constexpr (std::is_constructible_v<T, Args&&...>) {
                return T(std::forward<Args>(args)...);
            } else {
                return T{std::forward<Args>(args)...};
            }
        }
    };
    struct Entry {
        std::type_index type;
        std::unique_ptr<Erased> value;
    };
    // A world holds a handful of values: a scan beats a hash here.
    [[nodiscard]] const Entry* entry(std::type_index type) const {
        for (const Entry& e : values_) {
            if (e.type == type) return &e;
        }
        return nullptr;
    }
    std::vector<Entry> values_;
};

template <class T, class... Args>
T& Context::emplace(Args&&... args) {
    SORTIE_CHECK(entry(typeid(T)) == nullptr, "Context::emplace: a value of this type exists already");
    auto holder = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
    T& value = holder->value;
    values_.push_back(Entry{typeid(T), std::move(holder)});
    return value;
}

template <class T, class... Args>
T& Context::get_or_emplace(Args&&... args) {
    if (T* found = find<T>()) return *found;
    return emplace<T>(std::forward<Args>(args)...);
}

template <class T>
T* Context::find() {
    const Entry* e = entry(typeid(T));
    return e == nullptr ? nullptr : &static_cast<Holder<T>*>(e->value.get())->value;
}

template <class T>
const T* Context::find() const {
    return const_cast<Context*>(this)->find<T>();
}

template <class T>
T& Context::get() {
    T* found = find<T>();
    SORTIE_CHECK(found != nullptr, "Context::get: no value of this type; use find to ask");
    return *found;
}

template <class T>
const T& Context::get() const {
    return const_cast<Context*>(this)->get<T>();
}

template <class T>
bool Context::erase() {
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        if (it->type != typeid(T)) continue;
        std::unique_ptr<Erased> gone = std::move(it->value);
        values_.erase(it);
        return true;  // `gone` dies here, after the entry has left the list
    }
    return false;
}

}  // namespace engine
