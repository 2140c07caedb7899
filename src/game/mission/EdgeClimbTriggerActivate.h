#pragma once
// A trigger volume of a layout that arms a further one: the first collider to enter it enables
// `triggerToActivate`, which stays enabled for the rest of the mission.

#include <string_view>

#include "engine/object.h"
#include "engine/physics.h"

namespace game {

class EdgeClimbTriggerActivate final : public engine::Component {
public:
    static constexpr std::string_view kType = "EdgeClimbTriggerActivate";

    /// Set in the scene file: a box trigger elsewhere in the layout, usually disabled there
    /// ("enabled": false on the component).
    engine::Ref<engine::BoxCollider> triggerToActivate;

    void visit_fields(engine::FieldVisitor& v) override { v.field("triggerToActivate", triggerToActivate); }
    /// Any collider counts; every entry enables it again (nothing disables it in between).
    void on_trigger_enter(engine::Collider& other) override;
};

}  // namespace game
