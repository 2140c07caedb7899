/*
 * Resolves Java classes and their static fields by name and passes method calls through handles. A
 * lookup goes from the world's class table to a field's reader, which runs on each read; a miss at
 * either step gives a null handle. A call through such a handle returns null_object, so callers
 * can chain the steps and check the last result.
 */
#include "platform/android/java.h"

#include "engine/world.h"

namespace android {

std::string_view describe(CallResult result) {
    switch (result) {
        case CallResult::ok:
            return "ok";
        case CallResult::null_object:
            return "the object is null";
        case CallResult::no_such_method:
            return "no such method";
        case CallResult::refused:
            return "the argument was refused";
    }
    return "unknown";
}

CallResult JavaObject::call(std::string_view method, JavaArgument argument) const {
    if (target_ == nullptr) return CallResult::null_object;
    return target_->call(method, argument);
}

void JavaClasses::define(std::string name, std::map<std::string, FieldReader, std::less<>> static_object_fields) {
    auto data = std::make_shared<ClassData>();
    // Copied, not moved, because the name is needed again as the map key.
    data->name = name;
    data->static_object_fields = std::move(static_object_fields);
    // Redefining replaces the table's entry; a JavaClass handle found earlier shares the old data
    // and keeps reading that.
    classes_[std::move(name)] = std::move(data);
}

std::shared_ptr<const JavaClasses::ClassData> JavaClasses::find(std::string_view name) const {
    const auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second;
}

JavaClasses& JavaClasses::of(engine::World& world) { return world.context().get_or_emplace<JavaClasses>(); }

JavaClass JavaClass::find(engine::World& world, std::string_view name) {
    return JavaClass(JavaClasses::of(world).find(name));
}

JavaObject JavaClass::static_object_field(std::string_view field) const {
    if (data_ == nullptr) return {};
    const auto it = data_->static_object_fields.find(field);
    // An empty reader counts as a null field, since calling an empty std::function throws.
    if (it == data_->static_object_fields.end() || !it->second) return {};
    return it->second();
}

}  // namespace android
