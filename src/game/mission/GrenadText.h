#pragma once
// A text element that shows a number each time the number changes. The number is scene data:
// nothing in the game writes `grenadGui`, so the text shows the scene-set value once after each
// enable. (The mission's own grenade count is written by the mission controller.)

#include <cstdint>
#include <string_view>

#include "engine/object.h"
#include "engine/ui.h"

namespace game {

class GrenadText final : public engine::Component {
public:
    static constexpr std::string_view kType = "GrenadText";

    /// A value no count takes, so that the first frame after an enable always writes.
    static constexpr std::int32_t kNothingHandled = -512;

    // ---- Set in the scene file ----
    std::int32_t grenadGui = 0;  ///< the number to show
    bool showMags = true;        ///< while false the text is never written

    // ---- State ----
    std::int32_t oldAmmo = kNothingHandled;  ///< the number handled last; reset on every enable
    /// The text element on the same object, bound on every enable; not set in the scene file.
    /// Empty when the object carries none (logged).
    engine::Ref<engine::Text> uiTextComponent;

    void visit_fields(engine::FieldVisitor& v) override {
        v.field("grenadGui", grenadGui);
        v.field("showMags", showMags);
    }
    void on_enable() override;
    void update() override;
};

}  // namespace game
