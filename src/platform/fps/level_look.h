#pragma once
// How a layout looks: its walls' colours and pattern, its floor, a sky or a ceiling, the haze that
// tells near from far, and a few props. Scene data on a layout's object beside its FloorPlan, read
// only by what draws the view: no rule of the framework reads it, so a look never moves a shot, a
// step or a path, and a prop blocks nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fields.h"
#include "engine/math.h"
#include "engine/object.h"

namespace fps {

/// A decorative thing of a layout, drawn by the view and met by nothing. Props that stand tall
/// (towers, chimneys, cranes) belong in wall cells or outside the grid, where nothing walks.
struct LevelProp {
    std::string kind;                          ///< one of LevelLook::kPropKinds
    engine::Vec3 position{};                   ///< from the layout's object, world units
    engine::Color color{0.5f, 0.5f, 0.5f, 1};  ///< its main colour; a lamp glows in it
    float size = 1.0f;                         ///< times the kind's own size
    void visit_fields(engine::FieldVisitor& v);
};

/// The fields of a look, with the industrial yard every layout had before looks as defaults: a
/// layout without a look, or a field left out, looks as the yard does.
struct LookFields {
    std::vector<engine::Color> wallColors = {
        {0.659f, 0.612f, 0.518f, 1}, {0.588f, 0.573f, 0.541f, 1}, {0.627f, 0.541f, 0.439f, 1}};  ///< one per wall cell
    float wallCourse = 1.0f;      ///< height of a course of blocks, world units; 0: no courses
    std::int32_t wallPanels = 2;  ///< panels across a cell's face, 1..8
    bool wallBond = false;        ///< every other course shifted half a panel, as bricks are laid
    float sideShade = 0.78f;      ///< brightness of the faces across z against those across x, 0..1
    engine::Color wallBandColor{0, 0, 0, 0};       ///< a painted band along every wall; alpha 0: none
    float wallBandFrom = 1.0f, wallBandTo = 1.3f;  ///< its edges above the floor, world units

    engine::Color floorColor{0.361f, 0.353f, 0.329f, 1};
    engine::Color floorAltColor{0.329f, 0.322f, 0.302f, 1};  ///< every other tile, as a checkerboard
    engine::Color floorSeamColor{0.251f, 0.243f, 0.227f, 1};
    std::int32_t floorTiles = 1;  ///< tiles along a cell's side, 1..8

    bool ceiling = false;  ///< a roof at the walls' top instead of the sky
    engine::Color ceilingColor{0.4f, 0.4f, 0.4f, 1};  ///< it fades into the haze with distance

    engine::Color skyColor{0.243f, 0.408f, 0.627f, 1};  ///< overhead
    engine::Color hazeColor{0.69f, 0.729f, 0.769f, 1};  ///< at the horizon, and what distance fades to
    float hazeDistance = 0;  ///< world units at which the haze is thickest; 0: 0.7 of the camera's far clip
    float hazeMax = 0.85f;   ///< how much of a colour the thickest haze takes, 0..1

    std::vector<LevelProp> props;

    void visit_fields(engine::FieldVisitor& v);
};

/// The look of the layout whose object carries it. A value out of its range is logged, naming the
/// layout and the field, when the layout wakes, and the default is used instead.
class LevelLook final : public engine::Component {
public:
    static constexpr std::string_view kType = "LevelLook";
    /// The props the view knows how to draw.
    static constexpr std::array<std::string_view, 7> kPropKinds = {"lamp", "ceiling_light", "tower", "chimney",
                                                                  "mast", "crane",         "stain"};

    LookFields look;  ///< set in the scene file, its fields at the component's level

    void visit_fields(engine::FieldVisitor& v) override { look.visit_fields(v); }
    void awake() override;

    [[nodiscard]] static bool known_prop(std::string_view kind);
};

}  // namespace fps
