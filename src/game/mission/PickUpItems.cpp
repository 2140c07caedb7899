#include "game/mission/PickUpItems.h"

#include <string>

#include "engine/physics.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace game {

void PickUpItems::on_collision_enter(engine::Collider& other) {
    engine::World& w = world();
    const engine::Handle self = object().handle();
    const engine::Handle item = other.object().handle();
    // Copies: a receiver may rename, retag or destroy the item (a destroy waits for the end of
    // the frame, but nothing here counts on that).
    std::string name = other.object().name();
    std::string tag = other.object().tag();

    if (tag == kUsableTag) {
        w.send_message_upwards(other.object(), "PickUpItem", &object());
        if (engine::GameObject* still = w.resolve(item)) w.send_message_upwards(*still, "ActivateObject");
    }

    // Decided on the item as it is after the messages, whatever they did to it.
    if (const engine::GameObject* still = w.resolve(item)) {
        name = still->name();
        tag = still->tag();
    }
    if (name != kM4PickupName || tag != kUsableTag) return;
    engine::GameObject* player = w.resolve(self);
    auto* controller = player != nullptr ? player->get<fps::PlayerController>() : nullptr;
    if (controller == nullptr) {
        w.log().write("PickUpItems: no player controller beside it on " +
                      (player != nullptr ? player->path() : std::string("a removed object")) +
                      "; automatic fire stays as it is");
        return;
    }
    controller->autoFire = true;
}

}  // namespace game
