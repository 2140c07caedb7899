#include "game/mission/GrenadText.h"

#include "engine/world.h"
#include "game/app/label_text.h"

namespace game {

void GrenadText::on_enable() {
    if (!uiTextComponent.bind(&object())) {
        uiTextComponent.set(nullptr);
        world().log().write("GrenadText: no Text on " + object().path() + "; the number is not shown");
    }
    oldAmmo = kNothingHandled;
}

void GrenadText::update() {
    if (grenadGui == oldAmmo) return;
    if (showMags) write_text(uiTextComponent.get(), decimal(grenadGui).view());
    // Recorded even while showMags is false, so switching it on alone writes nothing.
    oldAmmo = grenadGui;
}

}  // namespace game
