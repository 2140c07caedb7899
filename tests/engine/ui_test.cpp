// Widgets: a button's click.

#include "engine/ui.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::Button;
using engine::GameObject;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// A binding reads as object name, dot, message; running one leaves a line such as "Go Target" from
// the Recorder on that object. Play has three bindings over two objects, so the expected lines
// show the order. Inner is active itself, so its hidden parent Panel is what stops the click.
constexpr const char* kMenu = R"({"objects": [
    {"name": "Target", "components": [{"type": "Recorder"}]},
    {"name": "Other", "components": [{"type": "Recorder"}]},
    {"name": "Menu", "children": [
        {"name": "Play", "components": [{"type": "Button", "onClick": ["Target.Go", "Target.Stop", "Other.Go"]}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Button", "onClick": ["Target.Go"]}]},
        {"name": "Locked", "components": [{"type": "Button", "interactable": false, "onClick": ["Target.Go"]}]},
        {"name": "Panel", "active": false, "children": [
            {"name": "Inner", "components": [{"type": "Button", "onClick": ["Target.Go"]}]}]}]}]})";

struct ClickCase {
    const char* name;
    const char* button;                             ///< path below Menu
    std::function<void(Rig&, GameObject&)> before;  ///< null: nothing
    bool clicks;
};

class ButtonClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ButtonClick, RunsBindingsInOrderOnlyWhenActiveAndInteractable) {
    const ClickCase& c = GetParam();
    Rig r;
    r.scene("Menu", kMenu);
    ASSERT_EQ(r.world.load_scene_now("Menu"), "");
    GameObject* button = r.at("Menu").find_path(c.button);
    ASSERT_NE(button, nullptr);
    if (c.before) c.before(r, *button);
    // Something else is selected beforehand, so both outcomes show: a click that counts moves the
    // selection to the button, a refused one leaves it on Other.
    GameObject& previous = r.at("Other");
    r.world.set_selected(&previous);
    // Loading the scene woke the Recorders and left lines; they are dropped so that what remains
    // comes from the click.
    r.journal.take();

    EXPECT_EQ(button->get<Button>()->click(), c.clicks);

    if (c.clicks) {
        EXPECT_EQ(r.world.selected(), button);
        EXPECT_EQ(r.journal.lines, (Lines{"Go Target", "Stop Target", "Go Other"}));
    } else {
        EXPECT_EQ(r.world.selected(), &previous);
        EXPECT_TRUE(r.journal.lines.empty());
    }
    EXPECT_TRUE(r.log.lines().empty());
}

const ClickCase kClicks[] = {
    {"ActiveAndInteractable", "Play", nullptr, true},
    {"Hidden", "Hidden", nullptr, false},
    {"UnderAHiddenParent", "Panel/Inner", nullptr, false},
    {"NotInteractable", "Locked", nullptr, false},
    {"ComponentDisabled", "Play", [](Rig&, GameObject& b) { b.get<Button>()->set_enabled(false); }, false},
    {"MarkedForDestruction", "Play", [](Rig& r, GameObject& b) { r.world.destroy(b); }, false},
};

INSTANTIATE_TEST_SUITE_P(Ui, ButtonClick, ::testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ui, BindingWhoseTargetIsGoneIsLoggedAndTheRestRun) {
    Rig r;
    r.scene("Menu", kMenu);
    ASSERT_EQ(r.world.load_scene_now("Menu"), "");
    // Destroying marks the object until the end of the frame, so a frame must pass before the
    // bindings find it gone.
    r.world.destroy(r.at("Target"));
    r.frames(1);
    r.journal.take();

    // The click still counts as done although two of its three bindings have lost their target.
    // Those two are logged in binding order and Other.Go, the last, runs.
    EXPECT_TRUE(r.at("Menu").find_path("Play")->get<Button>()->click());

    EXPECT_EQ(r.journal.lines, (Lines{"Go Other"}));
    EXPECT_EQ(r.log.lines(), (Lines{"button: binding \"Target.Go\" names an object that is gone",
                                    "button: binding \"Target.Stop\" names an object that is gone"}));
}

}  // namespace
