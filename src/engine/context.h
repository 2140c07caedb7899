#pragma once
// Per-world values that are not components: hooks a module installs into another, tables a
// module keeps for the length of a world. One value per type. They live as long as the world and
// go after its last object, so a component's on_destroy may still reach them.

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "engine/check.h"

namespace engine {

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() = default;

    /// Makes the value of type T from `args`, replacing one that was there. The reference stays
    /// valid until the value is replaced or the world goes.
    template <class T, class... Args>
    T& emplace(Args&&... args) {
        auto holder = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
        T& made = holder->value;
        values_[std::type_index(typeid(T))] = std::move(holder);
        return made;
    }
    /// The value of type T, made from `args` when there is none yet.
    template <class T, class... Args>
    T& get_or_emplace(Args&&... args) {
        if (T* found = find<T>()) return *found;
        return emplace<T>(std::forward<Args>(args)...);
    }
    /// The value of type T, or null.
    template <class T>
    [[nodiscard]] T* find() const {
        const auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : &static_cast<Holder<T>*>(it->second.get())->value;
    }
    /// The value of type T, which must be there.
    template <class T>
    [[nodiscard]] T& get() const {
        T* found = find<T>();
        SORTIE_CHECK(found != nullptr, "no value of this type in the world's context");
        return *found;
    }
    template <class T>
    [[nodiscard]] bool contains() const {
        return find<T>() != nullptr;
    }
    /// Drops every value (the world calls this after its last object is gone).
    void clear() { values_.clear(); }

private:
    struct Base {
        virtual ~Base() = default;
    };
    template <class T>
    struct Holder final : Base {
        template <class... Args>
        explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
    };
    std::unordered_map<std::type_index, std::unique_ptr<Base>> values_;
};

}  // namespace engine
