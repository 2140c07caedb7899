#pragma once
// The goal of an escape level: whatever enters its trigger volume completes the level. Set-up
// creates it from its template at the layout's "DestinationPoint" marker.

#include <string_view>

#include "engine/object.h"

namespace game {

class DestinationPoint final : public engine::Component {
public:
    static constexpr std::string_view kType = "DestinationPoint";

    /// Any collider counts, whatever its tag, name or layer, and every entry calls the mission
    /// controller's LevelComplete again (the controller keeps only the first end call).
    void on_trigger_enter(engine::Collider& other) override;
};

}  // namespace game
