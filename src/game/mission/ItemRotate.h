#pragma once
// Turns a layout object (a pickup, a sign) about its own up axis, in game time: a paused
// mission (time scale 0) holds it still.

#include <cstdint>
#include <string_view>

#include "engine/object.h"

namespace game {

class ItemRotate final : public engine::Component {
public:
    static constexpr std::string_view kType = "ItemRotate";

    // ---- Set in the scene file ----
    bool rotate = false;              ///< turns only while true
    std::int32_t rotationSpeed = 50;  ///< degrees per second of scaled time

    void visit_fields(engine::FieldVisitor& v) override {
        v.field("rotate", rotate);
        v.field("rotationSpeed", rotationSpeed);
    }
    void update() override;
};

}  // namespace game
