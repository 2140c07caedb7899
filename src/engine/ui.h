#pragma once
// User-interface widgets, each a component: text, image, button, slider, scroll view and the
// rectangle transform. A rectangle's anchored position is its object's local x and y.

#include <string>

#include "engine/object.h"

namespace engine {

class Text final : public Component {
public:
    static constexpr std::string_view kType = "Text";
    std::string text;  ///< UTF-8
    /// How its lines sit in its rectangle: "left", "right", "ends" (what follows the last run of
    /// blanks at the right edge, the rest at the left: a column of "Label    :" lines up at both
    /// ends), or centred (anything else, and the default). Set in the scene file.
    std::string alignment;
    void visit_fields(FieldVisitor& v) override {
        v.field("text", text);
        v.field("alignment", alignment);
    }
};

class Image final : public Component {
public:
    static constexpr std::string_view kType = "Image";
    std::string sprite;  ///< a sprite's name; "" shows the colour alone
    Color color{};
    void visit_fields(FieldVisitor& v) override {
        v.field("sprite", sprite);
        v.field("color", color);
    }
};

class Button final : public Component {
public:
    static constexpr std::string_view kType = "Button";
    bool interactable = true;
    Bindings onClick;  ///< "Object.Handler", run in order on a click

    void visit_fields(FieldVisitor& v) override {
        v.field("interactable", interactable);
        v.field("onClick", onClick);
    }
    /// A tap: when the button is active and interactable it becomes the selected object and its
    /// bindings run. Returns false (and runs nothing) otherwise.
    bool click();
    /// True when one of the bindings names `handler` ("Handler" or "Object.Handler").
    [[nodiscard]] bool bound_to(std::string_view binding) const;
};

/// The keys a screen answers while it is the topmost screen shown: a window turns Esc into
/// "back", Enter into "confirm", and so on, and runs the bindings of the topmost shown screen that
/// carries this component. A key that screen does not bind does nothing: the screens below it
/// are covered. The window knows no screen by name.
class KeyBindings final : public Component {
public:
    static constexpr std::string_view kType = "KeyBindings";
    Bindings back;          ///< Esc
    Bindings confirm;       ///< Enter
    Bindings reload;        ///< R
    Bindings switchWeapon;  ///< Q
    Bindings grenade;       ///< G
    // Keys that stand for a button on this screen: each binding taps the shown, interactable
    // button bound to it (press_bound), so a hidden or greyed-out button ignores the key as it
    // ignores a finger.
    Bindings healthPack;   ///< H
    Bindings weaponStore;  ///< B
    Bindings pause;        ///< the window losing focus
    bool aim = false;      ///< while topmost, the mouse looks around and a click fires

    void visit_fields(FieldVisitor& v) override {
        v.field("back", back);
        v.field("confirm", confirm);
        v.field("reload", reload);
        v.field("switchWeapon", switchWeapon);
        v.field("grenade", grenade);
        v.field("healthPack", healthPack);
        v.field("weaponStore", weaponStore);
        v.field("pause", pause);
        v.field("aim", aim);
    }
    /// The bindings for an action ("back", "confirm", "reload", "switch", "grenade", and the
    /// button taps "health", "store", "pause"); null for another word.
    [[nodiscard]] const Bindings* find(std::string_view action) const;
    /// Runs the bindings of `action` (for a button tap, taps the buttons); false (nothing run)
    /// when there are none, this screen is not shown, or no button of a tap could be tapped.
    bool press(std::string_view action);
    /// The topmost shown screen that carries key bindings, or null.
    [[nodiscard]] static KeyBindings* topmost(World& world);
};

/// Runs each binding in order on the first component of its object that has the handler; a
/// binding whose object is gone, or that no component answers, is logged with `who` and skipped.
void run_bindings(World& world, const Bindings& bindings, std::string_view who);

/// Taps the first shown, interactable button bound to `handler` ("Handler", "Object.Handler" or
/// "Type.Handler"), in visiting order, as a finger on the screen would; false when there is none.
bool press_bound(World& world, std::string_view handler);

class Slider final : public Component {
public:
    static constexpr std::string_view kType = "Slider";
    float value = 0.0f;  ///< 0..1
    void visit_fields(FieldVisitor& v) override { v.field("value", value); }
};

class RectTransform final : public Component {
public:
    static constexpr std::string_view kType = "RectTransform";
    Vec3 size{100, 100, 0};
    Vec3 pivot{0.5f, 0.5f, 0};
    void visit_fields(FieldVisitor& v) override {
        v.field("size", size);
        v.field("pivot", pivot);
    }
    [[nodiscard]] Vec3 anchored_position() const;
    void set_anchored_position(float x, float y);
    /// A world point in this rectangle's local space.
    [[nodiscard]] Vec3 world_to_local(Vec3 p) const { return object().world_to_local(p); }
};

class ScrollView final : public Component {
public:
    static constexpr std::string_view kType = "ScrollView";
    Ref<RectTransform> content;  ///< the scrolled rectangle
    void visit_fields(FieldVisitor& v) override { v.field("content", content); }
};

/// A sound receiver (listener); its enabled flag says whether it hears.
class SoundReceiver final : public Component {
public:
    static constexpr std::string_view kType = "SoundReceiver";
};

class Camera final : public Component {
public:
    static constexpr std::string_view kType = "Camera";
    float farClip = 1000.0f;    ///< far clipping distance, in world units
    float fieldOfView = 60.0f;  ///< vertical, degrees
    void visit_fields(FieldVisitor& v) override {
        v.field("farClip", farClip);
        v.field("fieldOfView", fieldOfView);
    }
};

}  // namespace engine
