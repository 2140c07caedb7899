#include "platform/fps/level_look.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/log.h"
#include "engine/world.h"

namespace fps {

void LevelProp::visit_fields(engine::FieldVisitor& v) {
    v.field("kind", kind);
    v.field("position", position);
    v.field("color", color);
    v.field("size", size);
}

void LookFields::visit_fields(engine::FieldVisitor& v) {
    v.field("wallColors", wallColors);
    v.field("wallCourse", wallCourse);
    v.field("wallPanels", wallPanels);
    v.field("wallBond", wallBond);
    v.field("sideShade", sideShade);
    v.field("wallBandColor", wallBandColor);
    v.field("wallBandFrom", wallBandFrom);
    v.field("wallBandTo", wallBandTo);
    v.field("floorColor", floorColor);
    v.field("floorAltColor", floorAltColor);
    v.field("floorSeamColor", floorSeamColor);
    v.field("floorTiles", floorTiles);
    v.field("ceiling", ceiling);
    v.field("ceilingColor", ceilingColor);
    v.field("skyColor", skyColor);
    v.field("hazeColor", hazeColor);
    v.field("hazeDistance", hazeDistance);
    v.field("hazeMax", hazeMax);
    v.field("props", props);
}

bool LevelLook::known_prop(std::string_view kind) {
    return std::find(kPropKinds.begin(), kPropKinds.end(), kind) != kPropKinds.end();
}

namespace {

std::string shown_number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

// The scene file's values are checked once, here, so that the view never draws from a value that
// would divide by zero or paint outside a colour's range; each one refused is named.
void LevelLook::awake() {
    const LookFields yard;
    auto refuse = [&](std::string_view field, const std::string& value, std::string_view why) {
        world().log().write("LevelLook " + object().path() + ": " + std::string(field) + " " + value + " " +
                            std::string(why));
    };
    auto count = [&](std::int32_t& v, std::int32_t fallback, std::string_view field) {
        if (v >= 1 && v <= 8) return;
        refuse(field, std::to_string(v), "is outside 1..8; " + std::to_string(fallback) + " is used");
        v = fallback;
    };
    auto within = [&](float& v, float fallback, float high, std::string_view field) {
        if (v >= 0 && v <= high) return;
        refuse(field, shown_number(v),
               "is outside 0.." + shown_number(high) + "; " + shown_number(fallback) + " is used");
        v = fallback;
    };
    count(look.wallPanels, yard.wallPanels, "wallPanels");
    count(look.floorTiles, yard.floorTiles, "floorTiles");
    within(look.sideShade, yard.sideShade, 1.0f, "sideShade");
    within(look.hazeMax, yard.hazeMax, 1.0f, "hazeMax");
    constexpr float kFar = 1e6f;  // far beyond any layout: no haze, no courses
    within(look.wallCourse, yard.wallCourse, kFar, "wallCourse");
    within(look.hazeDistance, yard.hazeDistance, kFar, "hazeDistance");
    if (look.wallColors.empty()) {
        refuse("wallColors", "[]", "is empty; the yard's are used");
        look.wallColors = yard.wallColors;
    }
    if (!(look.wallBandFrom < look.wallBandTo) || !std::isfinite(look.wallBandFrom) || !std::isfinite(look.wallBandTo)) {
        refuse("wallBandFrom", shown_number(look.wallBandFrom),
               "is not below wallBandTo " + shown_number(look.wallBandTo) + "; the band is not drawn");
        look.wallBandColor.a = 0;
    }
    std::size_t index = 0;
    std::erase_if(look.props, [&](const LevelProp& p) {
        const std::size_t i = index++;
        if (known_prop(p.kind) && p.size > 0 && std::isfinite(p.size)) return false;
        refuse("props[" + std::to_string(i) + "]", "\"" + p.kind + "\" of size " + shown_number(p.size),
               "is no prop the view draws; it is left out");
        return true;
    });
}

}  // namespace fps
