#include "game/frontend/Menu.h"

#include <string>

#include "engine/world.h"
#include "game/data/StaticKey.h"
#include "game/frontend/ScrollRectFocus.h"

namespace game {

void Menu::visit_fields(engine::FieldVisitor& v) {
    v.field("cashText1", cashText1);
    v.field("cashText2", cashText2);
    v.field("menuScreen", menuScreen);
    v.field("exitScreen", exitScreen);
    v.field("levelScreen", levelScreen);
    v.field("weaponScreen", weaponScreen);
    v.field("levelScreenContent", levelScreenContent);
    v.field("levelDescriptionText", levelDescriptionText);
    v.field("loadingScreen", loadingScreen);
    v.field("rewardScreen", rewardScreen);
    v.field("rewardFreeCashScreen", rewardFreeCashScreen);
    v.field("rewardLevelScreen", rewardLevelScreen);
    v.field("SettingScreen", SettingScreen);
    v.field("moreCashScreen", moreCashScreen);
    v.field("slider", slider);
    v.field("progressText", progressText);
    v.field("scrollRectFocus", scrollRectFocus);
    v.field("aK47Button", aK47Button);
    v.field("rewardedVideoText", rewardedVideoText);
    v.field("soundOn", soundOn);
    v.field("soundOff", soundOff);
    v.field("soundimg", soundimg);
}

void Menu::UpdateCash() {
    engine::Store& store = world().store();
    // Read twice, as two labels that each show the store's value.
    if (engine::Text* t = cashText1.get(); t != nullptr) t->text = std::to_string(store.get(StaticKey::GameCash));
    if (engine::Text* t = cashText2.get(); t != nullptr) t->text = std::to_string(store.get(StaticKey::GameCash));
}

// In progress: the handlers, start-up and the per-frame step arrive with the menu's screens.
void Menu::visit_handlers(engine::Handlers&) {}
void Menu::start() {}
void Menu::update() {}

}  // namespace game
