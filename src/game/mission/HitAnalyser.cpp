#include "game/mission/HitAnalyser.h"

#include <utility>

#include "engine/world.h"
#include "game/app/LangMgr.h"
#include "game/app/label_text.h"

namespace game {

void HitAnalyser::visit_fields(engine::FieldVisitor& v) {
    v.field("Obj", Obj);
    v.field("hitPointName", hitPointName);
    v.field("scoreValue", scoreValue);
}

void HitAnalyser::visit_handlers(engine::Handlers& h) {
    h.on("DeactiveObj", [&] { DeactiveObj(); });
}

void HitAnalyser::on_enable() { engine::show(Obj, false); }

void HitAnalyser::OnSetHit(std::string HitPoint, std::int32_t score) {
    world().log().write("HitPoint ===========" + HitPoint);
    if (engine::Text* name = hitPointName.get()) name->text = LangMgr::Instance(world()).getWord(HitPoint);
    write_text(scoreValue.get(), decimal(score).view());
    engine::show(Obj, true);
}

void HitAnalyser::DeactiveObj() { engine::show(Obj, false); }

}  // namespace game
