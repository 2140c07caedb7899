#include "engine/ui.h"

#include "engine/world.h"

namespace engine {

void run_bindings(World& w, const Bindings& given, std::string_view who) {
    // Copy: a handler may rebind or destroy what holds the bindings.
    const Bindings bindings = given;
    for (const Binding& b : bindings) {
        GameObject* target = b.target.get();
        if (target == nullptr) {
            w.log().write(std::string(who) + ": binding \"" + b.text + "\" names an object that is gone");
            continue;
        }
        // Taken before any handler runs: afterwards the raw pointer may dangle, and only resolving
        // the handle tells.
        const Handle h = target->handle();
        bool ran = false;
        // The first component that accepts the handler ends the search. The size is read afresh
        // each pass because a handler may change the list, and the break below keeps the loop
        // condition from touching a destroyed target.
        for (std::size_t i = 0; i < target->components().size() && !ran; ++i) {
            ran = target->components()[i]->call_handler(b.handler);
            if (w.resolve(h) == nullptr) break;
        }
        if (!ran && w.resolve(h) != nullptr) w.log().write(std::string(who) + ": no handler for \"" + b.text + "\"");
    }
}

bool Button::click() {
    if (!interactable || !is_active_and_enabled()) return false;
    World& w = world();
    // Selection comes first, so the handlers already see this button as the selected object.
    w.set_selected(&object());
    run_bindings(w, onClick, "button");
    return true;
}

const Bindings* KeyBindings::find(std::string_view action) const {
    if (action == "back") return &back;
    if (action == "confirm") return &confirm;
    if (action == "reload") return &reload;
    if (action == "switch") return &switchWeapon;
    if (action == "grenade") return &grenade;
    if (action == "health") return &healthPack;
    if (action == "store") return &weaponStore;
    if (action == "pause") return &pause;
    return nullptr;
}

bool KeyBindings::press(std::string_view action) {
    const Bindings* bindings = find(action);
    if (bindings == nullptr || bindings->empty() || !is_active_and_enabled()) return false;
    World& w = world();
    if (bindings == &healthPack || bindings == &weaponStore || bindings == &pause) {
        // Copy: a tap may take this screen away.
        const Bindings taps = *bindings;
        bool tapped = false;
        for (const Binding& b : taps) tapped = press_bound(w, b.text) || tapped;
        return tapped;
    }
    run_bindings(w, *bindings, "key");
    return true;
}

bool press_bound(World& world, std::string_view handler) {
    for (Button* b : world.view<Button>()) {
        // Only the first match is tapped, and its handlers run while the view is still open.
        if (b->interactable && b->bound_to(handler)) return b->click();
    }
    return false;
}

KeyBindings* KeyBindings::topmost(World& world) {
    KeyBindings* top = nullptr;
    // Screens stand in drawing order, so the last one shown is drawn over the others.
    for (KeyBindings* k : world.view<KeyBindings>()) top = k;
    return top;
}

bool Button::bound_to(std::string_view binding) const {
    for (const Binding& b : onClick) {
        if (b.text == binding || b.handler == binding) return true;
        // "Type.Handler": the component type's name instead of the object's.
        const auto dot = binding.rfind('.');
        // For "Menu.Open", a binding whose handler is "Open" matches if its live target has a
        // component of type "Menu" or is itself named "Menu". The split is at the last dot, so
        // "A.B.Open" looks for "A.B".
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
    // Keeps the object's own z, which the getter reports as 0.
    object().set_local_position({x, y, p.z});
}

}  // namespace engine
