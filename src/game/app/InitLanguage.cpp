#include "game/app/InitLanguage.h"

#include "engine/world.h"
#include "game/app/LangMgr.h"

namespace game {

void InitLanguage::awake() { LangMgr::Instance().init(); }

void InitLanguage::start() {
    world().keep(object());
    LangMgr::Instance().init();
}

}  // namespace game
