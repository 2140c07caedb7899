#pragma once
// The kill read-out of the head-up display: how the last enemy was killed ("Head Shot",
// "Body Shot", shown through the dictionary) and what the kill was worth. It sits on the scene
// object named "HitAnalyser", which every enemy looks up when it starts, so that object must be
// active by then; the panel `Obj` below it is what shows and hides.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/ui.h"

namespace game {

class HitAnalyser final : public engine::Component {
public:
    static constexpr std::string_view kType = "HitAnalyser";

    // ---- Set in the scene file ----
    engine::ObjectRef Obj;                   ///< the read-out panel, shown and hidden as a whole
    engine::Ref<engine::Text> hitPointName;  ///< the hit region
    engine::Ref<engine::Text> scoreValue;    ///< the kill's points

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;

    /// Hides the panel: it shows only after a kill.
    void on_enable() override;

    /// Shows the read-out of one kill: logs "HitPoint ===========" + HitPoint, writes the
    /// dictionary's text for HitPoint and the points in decimal, shows the panel. A kill while the
    /// panel is up overwrites both texts.
    void OnSetHit(std::string HitPoint, std::int32_t score);
    /// Hides the panel.
    void DeactiveObj();
};

}  // namespace game
