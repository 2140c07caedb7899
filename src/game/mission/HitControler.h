#pragma once
// Closes the kill read-out. Nothing in the code calls it: the scene binds its handler, here the
// read-out panel's own close button.

#include <string_view>

#include "engine/object.h"
#include "game/mission/HitAnalyser.h"

namespace game {

class HitControler final : public engine::Component {
public:
    static constexpr std::string_view kType = "HitControler";

    engine::Ref<HitAnalyser> hitAna;  ///< set in the scene file: the read-out it hides

    void visit_fields(engine::FieldVisitor& v) override { v.field("hitAna", hitAna); }
    void visit_handlers(engine::Handlers& h) override;

    /// Calls the read-out's DeactiveObj; nothing when `hitAna` is empty (logged).
    void DeactiveObj();
};

}  // namespace game
