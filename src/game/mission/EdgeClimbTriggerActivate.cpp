/*
 * Enables one linked box collider when something enters this trigger; the component keeps no state
 * of its own, and an unset link is logged.
 */
#include "game/mission/EdgeClimbTriggerActivate.h"

#include "engine/world.h"

namespace game {

void EdgeClimbTriggerActivate::on_trigger_enter(engine::Collider& /*other*/) {
    if (engine::BoxCollider* box = triggerToActivate.get()) {
        box->set_enabled(true);
        return;
    }
    world().log().write("EdgeClimbTriggerActivate " + object().path() +
                        ": \"triggerToActivate\" names no box collider; nothing is armed");
}

}  // namespace game
