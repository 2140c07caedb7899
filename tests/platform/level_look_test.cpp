// A layout's look: values a scene file may get wrong are refused one by one, each named in the log
// with its layout, and the yard's default used in its place; values in range are kept as given.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/fixtures/fps_world.h"
#include "platform/fps/level_look.h"

namespace {

using fps_test::FpsWorld;

// A look woken on an object that was hidden while `set` filled it in, as a scene file's layout is
// woken when the mission shows it.
fps::LevelLook& woken_look(FpsWorld& w, const std::function<void(fps::LookFields&)>& set) {
    engine::GameObject& layout = w.world().create("Layout");
    layout.set_active(false);
    auto& look = layout.add<fps::LevelLook>();
    set(look.look);
    w.log().clear_recorded();
    layout.set_active(true);
    return look;
}

TEST(LevelLook, AValueOutOfRangeIsNamedAndTheDefaultUsed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(fps::LookFields&)> set;
        const char* logged;
        std::function<bool(const fps::LookFields&)> mended;
    } cases[] = {
        {"no panels", [](fps::LookFields& l) { l.wallPanels = 0; }, "wallPanels 0 is outside 1..8; 2 is used",
         [](const fps::LookFields& l) { return l.wallPanels == 2; }},
        {"too many floor tiles", [](fps::LookFields& l) { l.floorTiles = 9; }, "floorTiles 9 is outside 1..8; 1 is used",
         [](const fps::LookFields& l) { return l.floorTiles == 1; }},
        {"floor tiles below one", [](fps::LookFields& l) { l.floorTiles = -3; },
         "floorTiles -3 is outside 1..8; 1 is used", [](const fps::LookFields& l) { return l.floorTiles == 1; }},
        {"a side brighter than lit", [](fps::LookFields& l) { l.sideShade = 1.5f; },
         "sideShade 1.5 is outside 0..1; 0.78 is used",
         [](const fps::LookFields& l) { return l.sideShade == 0.78f; }},
        {"haze that is no number", [nan](fps::LookFields& l) { l.hazeMax = nan; },
         "hazeMax nan is outside 0..1; 0.85 is used", [](const fps::LookFields& l) { return l.hazeMax == 0.85f; }},
        {"courses of negative height", [](fps::LookFields& l) { l.wallCourse = -1; },
         "wallCourse -1 is outside 0..1e+06; 1 is used", [](const fps::LookFields& l) { return l.wallCourse == 1; }},
        {"haze at a negative distance", [](fps::LookFields& l) { l.hazeDistance = -5; },
         "hazeDistance -5 is outside 0..1e+06; 0 is used", [](const fps::LookFields& l) { return l.hazeDistance == 0; }},
        {"no wall colours", [](fps::LookFields& l) { l.wallColors.clear(); },
         "wallColors [] is empty; the yard's are used",
         [](const fps::LookFields& l) { return l.wallColors == fps::LookFields{}.wallColors; }},
        {"a band upside down",
         [](fps::LookFields& l) {
             l.wallBandColor = {1, 1, 0, 1};
             l.wallBandFrom = 2;
             l.wallBandTo = 1;
         },
         "wallBandFrom 2 is not below wallBandTo 1; the band is not drawn",
         [](const fps::LookFields& l) { return l.wallBandColor.a == 0; }},
        {"a prop the view does not know",
         [](fps::LookFields& l) {
             l.props = {{"tree", {1, 0, 1}}, {"lamp", {2, 0, 2}}};
         },
         "props[0] \"tree\" of size 1 is no prop the view draws; it is left out",
         [](const fps::LookFields& l) { return l.props.size() == 1 && l.props[0].kind == "lamp"; }},
        {"a prop of no size",
         [](fps::LookFields& l) {
             l.props = {{"mast", {1, 0, 1}}, {"lamp", {2, 0, 2}, {1, 1, 1, 1}, 0}};
         },
         "props[1] \"lamp\" of size 0 is no prop the view draws; it is left out",
         [](const fps::LookFields& l) { return l.props.size() == 1 && l.props[0].kind == "mast"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FpsWorld w;
        const fps::LevelLook& look = woken_look(w, c.set);
        ASSERT_EQ(w.log().lines().size(), 1u);
        EXPECT_EQ(w.log().lines()[0], std::string("LevelLook Layout: ") + c.logged);
        EXPECT_TRUE(c.mended(look.look));
    }
}

TEST(LevelLook, ALookInRangeIsKeptAsGivenAndLogsNothing) {
    FpsWorld w;
    const fps::LevelLook& look = woken_look(w, [](fps::LookFields& l) {
        l.wallPanels = 8;
        l.floorTiles = 8;
        l.sideShade = 0;
        l.hazeMax = 1;
        l.wallCourse = 0;  // no courses at all
        l.wallColors = {{1, 0, 0, 1}};
        l.wallBandColor = {1, 1, 0, 1};
        for (const std::string_view kind : fps::LevelLook::kPropKinds) l.props.push_back({std::string(kind), {}});
    });
    EXPECT_TRUE(w.log().lines().empty()) << w.log().lines().front();
    EXPECT_EQ(look.look.wallPanels, 8);
    EXPECT_EQ(look.look.floorTiles, 8);
    EXPECT_EQ(look.look.sideShade, 0);
    EXPECT_EQ(look.look.wallCourse, 0);
    EXPECT_EQ(look.look.wallBandColor.a, 1);
    EXPECT_EQ(look.look.props.size(), fps::LevelLook::kPropKinds.size());
}

}  // namespace
