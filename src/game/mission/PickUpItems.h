#pragma once
// On the player object (beside the framework's player controller): an item the player's
// collider touches is handed to the player, and the M4 pickup switches automatic fire on.

#include <string_view>

#include "engine/object.h"

namespace game {

class PickUpItems final : public engine::Component {
public:
    static constexpr std::string_view kType = "PickUpItems";

    /// The tag that marks an object the player can take.
    static constexpr std::string_view kUsableTag = "Usable";
    /// What the engine names a run-time copy of the M4 pickup template.
    static constexpr std::string_view kM4PickupName = "Pickup_M4(Clone)";

    /// Touching is a contact between solid colliders; pickups carry solid colliders, so trigger
    /// volumes the player walks through (mines, the destination) hand nothing over.
    void on_collision_enter(engine::Collider& other) override;
};

}  // namespace game
