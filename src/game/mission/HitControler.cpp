/*
 * Passes its DeactiveObj handler on to the read-out's method of the same name, so the panel itself
 * is touched only by HitAnalyser.
 */
#include "game/mission/HitControler.h"

#include "engine/world.h"

namespace game {

void HitControler::visit_handlers(engine::Handlers& h) {
    h.on("DeactiveObj", [&] { DeactiveObj(); });
}

void HitControler::DeactiveObj() {
    if (HitAnalyser* readout = hitAna.get()) {
        readout->DeactiveObj();
        return;
    }
    world().log().write("HitControler " + object().path() + ": \"hitAna\" names no read-out; nothing is hidden");
}

}  // namespace game
