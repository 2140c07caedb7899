// Key bindings: a key goes to the topmost shown screen that binds keys, and nowhere else.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"
#include "engine/ui.h"

namespace {

using engine::GameObject;
using engine::KeyBindings;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// A HUD under two screens drawn over it; the pause screen binds Esc, the end screen binds
// nothing and so covers the HUD's keys.
constexpr const char* kScreens = R"({"objects": [
    {"name": "Target", "components": [{"type": "Recorder"}]},
    {"name": "Canvas", "components": [{"type": "KeyBindings"}], "children": [
        {"name": "Hud", "components": [{"type": "KeyBindings", "aim": true, "back": ["Target.Go"],
                                        "reload": ["Target.Stop"]}]},
        {"name": "Pause", "active": false, "components": [{"type": "KeyBindings", "back": ["Target.Stop"]}]},
        {"name": "End", "active": false, "components": [{"type": "KeyBindings"}]}]}]})";

// Loads one scene of stacked screens, changes which of them are shown or enabled, and presses one
// action on the topmost KeyBindings. Each row of the table names the screen expected to answer and
// the handler lines expected in the journal. An empty list means the press must report false and
// run nothing, even if a screen further down binds that action.
struct KeyCase {
    const char* name;
    std::function<void(Rig&)> before;  ///< null: the HUD alone
    const char* action;
    const char* topmost;  ///< the screen that answers
    Lines ran;
};

class KeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyPress, GoesToTheTopmostShownScreenOnly) {
    const KeyCase& c = GetParam();
    Rig r;
    r.scene("Screens", kScreens);
    ASSERT_EQ(r.world.load_scene_now("Screens"), "");
    if (c.before) c.before(r);
    // Drops what loading and the case's own setup wrote, so that the lines below come from the
    // press alone.
    r.journal.take();

    KeyBindings* top = KeyBindings::topmost(r.world);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->object().name(), c.topmost);
    // press reports whether something ran, so its answer must agree with the expected list being
    // empty or not.
    EXPECT_EQ(top->press(c.action), !c.ran.empty());
    Lines ran;
    for (const std::string& line : r.journal.take()) {
        // The prefix test keeps only the two bound handlers' lines; other lines in the journal
        // don't matter here.
        if (line.rfind("Go ", 0) == 0 || line.rfind("Stop ", 0) == 0) ran.push_back(line);
    }
    EXPECT_EQ(ran, c.ran);
}

// The screens start inactive, where a world lookup by name would miss them; a path from the active
// Canvas reaches them.
void show(Rig& r, const char* path) { r.at("Canvas").find_path(path)->set_active(true); }

// In the last row Canvas answers, because it carries a KeyBindings of its own; that one binds
// nothing, so "back" runs no handler.
const KeyCase kKeys[] = {
    {"HudBack", nullptr, "back", "Hud", {"Go Target"}},
    {"HudReload", nullptr, "reload", "Hud", {"Stop Target"}},
    {"HudUnboundKey", nullptr, "confirm", "Hud", {}},
    {"UnknownAction", nullptr, "jump", "Hud", {}},
    {"PauseOverHud", [](Rig& r) { show(r, "Pause"); }, "back", "Pause", {"Stop Target"}},
    {"PauseCoversHudReload", [](Rig& r) { show(r, "Pause"); }, "reload", "Pause", {}},
    {"EndCoversEverything",
     [](Rig& r) {
         show(r, "Pause");
         // Pause and End are both shown now. End is the later sibling and so lies on top, and its
         // empty bindings hide Pause's "back".
         show(r, "End");
     },
     "back",
     "End",
     {}},
    {"DisabledHudFallsToCanvas",
     [](Rig& r) { r.at("Canvas").find_path("Hud")->get<KeyBindings>()->set_enabled(false); },
     "back",
     "Canvas",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyPress, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Keys, NoScreenBindsKeysInAnEmptyWorld) {
    Rig r;
    EXPECT_EQ(KeyBindings::topmost(r.world), nullptr);
}

}  // namespace
