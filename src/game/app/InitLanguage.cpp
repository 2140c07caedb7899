/*
 * Fills the world's dictionary in awake, and again in start after keeping its object.
 */
#include "game/app/InitLanguage.h"

#include "engine/world.h"
#include "game/app/LangMgr.h"

namespace game {

void InitLanguage::awake() { LangMgr::Instance(world()).init(); }

void InitLanguage::start() {
    world().keep(object());
    LangMgr::Instance(world()).init();
}

}  // namespace game
