#include "game/frontend/module.h"

#include <string>

#include "engine/registry.h"
#include "engine/world.h"
#include "game/ads/RewardDispatch.h"
#include "game/app/AudioClipFiles.h"
#include "game/frontend/Menu.h"
#include "game/frontend/ScrollRectFocus.h"
#include "game/frontend/WeaponSystem.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) {
    registry.add<Menu>();
    registry.add<ScrollRectFocus>();
    registry.add<HotGames>();
    registry.add<WeaponSystem>();
}

// The toggle's last step: the settings' sound image follows the new setting. The toggle also
// runs where no menu is (a mission), and then only the log says so; the setting and the volumes
// keep their new values either way.
void SoundImageAfterToggle(engine::World& world, bool soundOn) {
    std::string why;
    Menu* menu = Menu::Find(world, why);
    if (menu != nullptr) why = menu->SetSoundImage(soundOn);
    if (!why.empty()) world.log().write(why);
}

// A cash reward outside a mission refreshes the menu's two cash labels.
bool MenuCashAfterReward(engine::World& world) {
    std::string why;
    Menu* menu = Menu::Find(world, why);
    if (menu != nullptr) menu->UpdateCash();
    return menu != nullptr;
}

void on_world(engine::World& world) {
    AudioClipFiles::SetSoundToggleHook(world, SoundImageAfterToggle);
    RewardReceivers::of(world).menuCash = MenuCashAfterReward;
}

}  // namespace

const engine::Module& frontend_module() {
    static const engine::Module m{
        .name = "frontend",
        .components = components,
        .script_commands = nullptr,
        .on_world = on_world,
        .keys = nullptr,
    };
    return m;
}

}  // namespace game
