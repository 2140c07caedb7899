#pragma once
// The ammunition read-out's look: its two numbers and their labels show while the weapon in hand
// counts rounds, and step aside for a knife or an empty hand, where "0 0" would say nothing.
// Whoever writes the numbers goes on writing them; only whether they show is decided here.

#include <string_view>

#include "engine/object.h"

namespace fps {

class WeaponSet;

class AmmoReadout final : public engine::Component {
public:
    static constexpr std::string_view kType = "AmmoReadout";

    // ---- Set in the scene file; any of the four may be left out ----
    engine::Ref<WeaponSet> weapons;  ///< the player's weapon set
    engine::ObjectRef spare;         ///< the spare rounds' number
    engine::ObjectRef magazine;      ///< the magazine's number
    engine::ObjectRef spareLabel;
    engine::ObjectRef magazineLabel;

    void visit_fields(engine::FieldVisitor& v) override;
    /// Decides at once, then every frame while active and enabled.
    void on_enable() override { follow(); }
    void update() override { follow(); }

    /// Whether the weapon in hand of `set` counts rounds: carried, and neither melee nor nothing.
    [[nodiscard]] static bool counts_rounds(WeaponSet* set);

private:
    void follow();
};

}  // namespace fps
