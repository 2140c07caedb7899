#include "engine/ui.h"

#include "engine/world.h"

namespace engine {

bool Button::click() {
    if (!interactable || !is_active_and_enabled()) return false;
    World& w = world();
    w.set_selected(&object());
    // Copy: a handler may rebind or destroy this button.
    const Bindings bindings = onClick;
    for (const Binding& b : bindings) {
        GameObject* target = b.target.get();
        if (target == nullptr) {
            w.log().write("button: binding \"" + b.text + "\" names an object that is gone");
            continue;
        }
        const Handle h = target->handle();
        bool ran = false;
        for (std::size_t i = 0; i < target->components().size() && !ran; ++i) {
            ran = target->components()[i]->call_handler(b.handler);
            if (w.resolve(h) == nullptr) break;
        }
        if (!ran && w.resolve(h) != nullptr) w.log().write("button: no handler for \"" + b.text + "\"");
    }
    return true;
}

bool Button::bound_to(std::string_view binding) const {
    for (const Binding& b : onClick) {
        if (b.text == binding || b.handler == binding) return true;
        // "Type.Handler": the component type's name instead of the object's.
        const auto dot = binding.rfind('.');
        if (dot != std::string_view::npos && binding.substr(dot + 1) == b.handler) {
            if (GameObject* t = b.target.get(); t != nullptr && t->find_component(binding.substr(0, dot)) != nullptr)
                return true;
            if (GameObject* t = b.target.get(); t != nullptr && t->name() == binding.substr(0, dot)) return true;
        }
    }
    return false;
}

Vec3 RectTransform::anchored_position() const {
    const Vec3 p = object().local_position();
    return {p.x, p.y, 0};
}

void RectTransform::set_anchored_position(float x, float y) {
    const Vec3 p = object().local_position();
    object().set_local_position({x, y, p.z});
}

}  // namespace engine
