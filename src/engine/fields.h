#pragma once
// Field declarations. Each component type (and each plain record type) declares its fields once,
// in `visit_fields`, as a list of `v.field("name", member)` calls. The same declaration serves
// scene-file loading, template copies, and the script runner's field lookups.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"

namespace engine {

class GameObject;
class Component;
class World;
class FieldVisitor;

/// A reference to an object, written in a scene file as a path in the same file
/// ("Root/Child/Child"), or null/"" for none. Empty after the object dies.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(GameObject* object);  // NOLINT: a reference is made from the object it names

    /// The object, or null when the reference is empty or the object has died.
    [[nodiscard]] GameObject* get() const;
    [[nodiscard]] GameObject* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    [[nodiscard]] Handle handle() const { return handle_; }

private:
    World* world_ = nullptr;
    Handle handle_{};
};

/// The part of a component reference that does not depend on the type; loaders use it.
class ComponentRefBase {
public:
    virtual ~ComponentRefBase() = default;
    /// Points the reference at the first component of its type on `object`; false when the
    /// object carries none. A null object empties the reference.
    virtual bool bind(GameObject* object) = 0;
    /// The component type's name, for messages.
    [[nodiscard]] virtual std::string_view type_name() const = 0;
    [[nodiscard]] GameObject* object() const { return object_.get(); }

protected:
    ObjectRef object_;
};

/// A reference to a component of type T on some object, written as the object's path.
template <class T>
class Ref final : public ComponentRefBase {
public:
    Ref() = default;
    Ref(T* component) { set(component); }  // NOLINT

    bool bind(GameObject* object) override;
    [[nodiscard]] std::string_view type_name() const override { return T::kType; }

    /// The component, or null when empty or when its object has died.
    [[nodiscard]] T* get() const { return object_.get() ? component_ : nullptr; }
    [[nodiscard]] T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

    void set(T* component);

private:
    T* component_ = nullptr;
};

/// A template by name: `assets/templates/<name>.json`.
struct TemplateRef {
    std::string name;
    [[nodiscard]] bool empty() const { return name.empty(); }
};

/// One click binding "Object.Handler": a handler name on a component of the target object.
struct Binding {
    ObjectRef target;
    std::string handler;
    std::string text;  ///< as written in the scene file, for lookups by handler name
};
using Bindings = std::vector<Binding>;

/// Access to a list field, whatever its element type.
class ListAccess {
public:
    virtual ~ListAccess() = default;
    [[nodiscard]] virtual std::size_t size() const = 0;
    virtual void resize(std::size_t n) = 0;
    /// Visits element i: a record visits its fields, a plain value visits itself under the name "".
    virtual void element(std::size_t i, FieldVisitor& v) = 0;
    [[nodiscard]] virtual bool records() const = 0;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void field(std::string_view name, bool& value) = 0;
    virtual void field(std::string_view name, std::int32_t& value) = 0;
    virtual void field(std::string_view name, float& value) = 0;
    virtual void field(std::string_view name, std::string& value) = 0;
    virtual void field(std::string_view name, Vec3& value) = 0;
    virtual void field(std::string_view name, Color& value) = 0;
    virtual void field(std::string_view name, ObjectRef& value) = 0;
    virtual void field(std::string_view name, ComponentRefBase& value) = 0;
    virtual void field(std::string_view name, TemplateRef& value) = 0;
    virtual void field(std::string_view name, Bindings& value) = 0;
    virtual void list(std::string_view name, ListAccess& list) = 0;

    template <class T>
    void field(std::string_view name, std::vector<T>& values);
};

namespace detail {
template <class T>
concept Record = requires(T& t, FieldVisitor& v) {
    t.visit_fields(v);
};

template <class T>
class VectorAccess final : public ListAccess {
public:
    explicit VectorAccess(std::vector<T>& v) : v_(v) {}
    [[nodiscard]] std::size_t size() const override { return v_.size(); }
    void resize(std::size_t n) override { v_.resize(n); }
    void element(std::size_t i, FieldVisitor& v) override {
        if constexpr (Record<T>) {
            v_[i].visit_fields(v);
        } else {
            v.field("", v_[i]);
        }
    }
    [[nodiscard]] bool records() const override { return Record<T>; }

private:
    std::vector<T>& v_;
};
}  // namespace detail

template <class T>
void FieldVisitor::field(std::string_view name, std::vector<T>& values) {
    detail::VectorAccess<T> access(values);
    list(name, access);
}

}  // namespace engine
