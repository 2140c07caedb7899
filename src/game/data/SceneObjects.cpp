#include "game/data/SceneObjects.h"

#include "engine/ui.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace game {

fps::PlayerController* find_named_player(engine::World& world) {
    engine::GameObject* root = world.find("Player");
    engine::GameObject* body = root != nullptr ? root->child("FPS Player") : nullptr;
    return body != nullptr ? body->get<fps::PlayerController>() : nullptr;
}

engine::Text* find_mission_cash_label(engine::World& world, std::string& why) {
    engine::GameObject* screen = world.find("WeaponScreen");
    engine::GameObject* cash = screen != nullptr ? screen->child("Cash") : nullptr;
    engine::GameObject* label = cash != nullptr ? cash->child("Text") : nullptr;
    engine::Text* text = label != nullptr ? label->get<engine::Text>() : nullptr;
    if (text == nullptr) {
        why = screen == nullptr  ? "no active object \"WeaponScreen\""
              : cash == nullptr  ? "\"WeaponScreen\" has no child \"Cash\""
              : label == nullptr ? "\"WeaponScreen/Cash\" has no child \"Text\""
                                 : "\"WeaponScreen/Cash/Text\" carries no Text";
    }
    return text;
}

}  // namespace game
