#pragma once
// The weapon store: browse the catalogue one weapon at a time, buy a weapon with cash and
// upgrade an owned one twice. The same behaviour sits on the menu scene's store screen and on the
// mission's weapon screen ("WeaponScreen"); it keeps nothing of its own between taps and redraws
// everything from the progress store, which is also where the mission reads what the player owns.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "game/data/WeaponInformation.h"

namespace engine {
class World;
}

namespace game {

class WeaponSystem final : public engine::Component {
public:
    static constexpr std::string_view kType = "WeaponSystem";

    // ---- Set in the scene file, never reassigned by code ----
    engine::ObjectRef CashScreenGame;                            ///< not-enough-cash screen of the mission scene
    engine::Ref<engine::Text> gamecash;                          ///< the store's own cash label; may be empty
    engine::Ref<engine::Text> name;                              ///< the weapon's name, through the dictionary
    engine::Ref<engine::Text> weaponDetail;                      ///< the weapon's description, as written
    engine::Ref<engine::Image> sprite;                           ///< the weapon's picture
    engine::Ref<engine::Text> price;                             ///< the weapon's price in decimal
    engine::ObjectRef buyButton;                                 ///< shown for a weapon not owned
    engine::ObjectRef upgradeButton;                             ///< shown for an owned weapon below level 3
    engine::ObjectRef gunLevel;                                  ///< level bar: children 0, 1 and 2 each carry an Image
    engine::Color gunLevelActiveColor{};                         ///< indicator colour (see ColourLevelBar)
    engine::Color gunLevelDeactiveColor{};                       ///< indicator colour (see ColourLevelBar)
    std::vector<weaponDataType::WeaponInformation> WeaponOrder;  ///< the weapons in browsing order

    /// Hands the weapons just bought during a mission to its player at once; false when no
    /// mission is shown. Installed per world by the mission, which owns the arming; without it a
    /// weapon bought in a mission is handed over at the next one, and the log says so.
    using HandOverHook = std::function<bool(engine::World& world)>;
    static void SetHandOverHook(engine::World& world, HandOverHook hook);

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    /// The opening step: runs each time the store screen becomes visible, a screen that starts
    /// visible included (at its scene's load).
    void on_enable() override;

    /// Redraws the store for the shown weapon; every other operation ends with it.
    void UpdateWeaponInformation();
    /// Shows the next weapon, the first after the last.
    void NextWeapon();
    /// Shows the previous weapon, the last before the first.
    void PreviousWeapon();
    /// Buys the shown weapon when the cash covers its price, else opens the scene's
    /// not-enough-cash screen.
    void BuyWeapon();
    /// Raises the shown weapon's level, damage and force by one step for its price again.
    void UpgradeWeapon();
    /// Hides the mission's not-enough-cash screen.
    void closecashscreen();

    /// The log line of every redraw, followed by the weapon's untranslated name.
    static constexpr std::string_view kRedrawMarker = "this.name.text ==========";

    /// The colour of level indicator `position` (0, 1, 2) for an upgrade `level`: a counter starts
    /// at level - 1 and drops by one per indicator; an indicator is active while it is not zero.
    /// So exactly the indicator at position level - 1 takes the inactive colour.
    [[nodiscard]] static bool IndicatorActive(std::int32_t level, std::int32_t position);

private:
    /// The position in WeaponOrder of the shown weapon. A stored position outside the list (the
    /// list was shortened) shows the first weapon and is stored as 0. Null when the list is
    /// empty (logged).
    const weaponDataType::WeaponInformation* ShownWeapon(std::int32_t& position);
    /// Stores `position` as the shown weapon and redraws.
    void ShowPosition(std::int32_t position);
    void ColourLevelBar(std::int32_t level);
    void WriteCash(engine::Text* label);
    void ShowNotEnoughCash();
    void PlayButtonSound();
    [[nodiscard]] bool InMission() const;
};

}  // namespace game
