#pragma once
// The Android Java bridge as the game sees it: class handles by name with static object fields,
// a call of a method with one argument, and proxies that implement a named Java interface in C++.
//
// There is no Java virtual machine here. The classes are those the platform defines for a world
// (the engine's player class, whose static field holds the host activity), and the objects behind
// them are the host application's stand-ins (host.h). Each world has its own classes, so two
// worlds in one process never reach each other's host.
//
//   android::JavaClass jc = android::JavaClass::find(world, android::kPlayerClass);
//   android::JavaObject jo = jc.static_object_field(android::kCurrentActivityField);
//   jo.call("receiveVelmMessage", std::string("{\"cmd\":\"2\"}"));

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace engine {
class World;
}

namespace android {

/// The engine's Android player class and its static field that holds the host activity.
inline constexpr std::string_view kPlayerClass = "org.sortie.engine.PlayerActivity";
inline constexpr std::string_view kCurrentActivityField = "currentActivity";

/// A C++ object that implements a Java interface: the Java side calls its methods by name, each
/// with one string. Subclasses name the interface they implement and answer its methods.
class JavaProxy {
public:
    explicit JavaProxy(std::string interface_name) : interface_(std::move(interface_name)) {}
    virtual ~JavaProxy() = default;
    JavaProxy(const JavaProxy&) = delete;
    JavaProxy& operator=(const JavaProxy&) = delete;

    /// The fully qualified name of the Java interface ("com.example.Listener").
    [[nodiscard]] const std::string& interface_name() const { return interface_; }
    /// A call from the Java side of `method` with one string. False when the interface has no such
    /// method. Must not throw: the Java side has no way to catch a C++ exception.
    virtual bool invoke(std::string_view method, const std::string& argument) = 0;

private:
    std::string interface_;
};

/// The one argument of a Java call: a string, or an object that implements an interface.
using JavaArgument = std::variant<std::string, std::shared_ptr<JavaProxy>>;

/// How a call went.
enum class CallResult {
    ok,
    null_object,     ///< the handle holds no object
    no_such_method,  ///< the object's class has no method of that name taking that argument
    refused,         ///< the object took the call and turned the argument down (it logged why)
};
[[nodiscard]] std::string_view describe(CallResult result);

/// What stands behind a Java object.
class JavaTarget {
public:
    virtual ~JavaTarget() = default;
    [[nodiscard]] virtual std::string_view class_name() const = 0;
    /// A call of `method` with one argument, on the caller's thread.
    virtual CallResult call(std::string_view method, const JavaArgument& argument) = 0;
};

/// A handle to a Java object; may be null. Copies share the object.
class JavaObject {
public:
    JavaObject() = default;
    explicit JavaObject(std::shared_ptr<JavaTarget> target) : target_(std::move(target)) {}

    [[nodiscard]] bool null() const { return target_ == nullptr; }
    /// The object's class name; "" for a null handle.
    [[nodiscard]] std::string_view class_name() const { return target_ ? target_->class_name() : std::string_view{}; }
    /// Calls `method` with one argument; null_object on a null handle.
    CallResult call(std::string_view method, JavaArgument argument) const;

private:
    std::shared_ptr<JavaTarget> target_;
};

/// The classes of one world, by name. The android module defines the player class when a world
/// is made; tests may define others.
class JavaClasses {
public:
    /// Reads a static object field; may make the object on first use. Runs on the main thread.
    using FieldReader = std::function<JavaObject()>;
    struct ClassData {
        std::string name;
        std::map<std::string, FieldReader, std::less<>> static_object_fields;
    };

    /// Defines (or redefines) the class `name` with its static object fields.
    void define(std::string name, std::map<std::string, FieldReader, std::less<>> static_object_fields);
    [[nodiscard]] std::shared_ptr<const ClassData> find(std::string_view name) const;

    /// The world's classes (made empty on first use).
    [[nodiscard]] static JavaClasses& of(engine::World& world);

private:
    std::map<std::string, std::shared_ptr<const ClassData>, std::less<>> classes_;
};

/// A handle to a Java class; may be null.
class JavaClass {
public:
    JavaClass() = default;
    /// The class of that name in `world`; a null handle when the world defines none.
    [[nodiscard]] static JavaClass find(engine::World& world, std::string_view name);

    [[nodiscard]] bool null() const { return data_ == nullptr; }
    /// The class's name; "" for a null handle.
    [[nodiscard]] std::string_view name() const { return data_ ? std::string_view(data_->name) : std::string_view{}; }
    /// The object held in the static field `field`; a null object when the handle is null, the
    /// class has no such field or the field holds null.
    [[nodiscard]] JavaObject static_object_field(std::string_view field) const;

private:
    explicit JavaClass(std::shared_ptr<const JavaClasses::ClassData> data) : data_(std::move(data)) {}
    std::shared_ptr<const JavaClasses::ClassData> data_;
};

}  // namespace android
