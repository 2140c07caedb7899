// ShowWith: one object shown exactly while another is.

#include "engine/show_with.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::GameObject;
using engine_test::Rig;

constexpr const char* kScene = R"({"objects": [
    {"name": "Screen", "children": [
        {"name": "Buy", "active": false},
        {"name": "Shade", "active": false},
        {"name": "Owned", "active": false}],
     "components": [
        {"type": "ShowWith", "source": "Screen/Buy", "target": "Screen/Shade"},
        {"type": "ShowWith", "source": "Screen/Buy", "target": "Screen/Owned", "invert": true}]}]})";

// The scene loaded and its first frame run: the screen it holds.
GameObject& loaded(Rig& r) {
    r.scene("Main", kScene);
    EXPECT_EQ(r.world.load_scene_now("Main"), "");
    r.frames(1);
    return r.at("Screen");
}

TEST(ShowWith, TheTargetFollowsTheSourceWithinAFrameAndInvertedTheOtherWay) {
    struct Case {
        const char* name;
        std::function<void(GameObject& screen)> act;
        bool shade, owned;
    };
    const Case cases[] = {
        {"source hidden", [](GameObject&) {}, false, true},
        {"source shown", [](GameObject& s) { s.child("Buy")->set_active(true); }, true, false},
        {"shown, then hidden again",
         [](GameObject& s) {
             s.child("Buy")->set_active(true);
             s.child("Buy")->set_active(false);
         },
         false, true},
        {"a target set by hand is set back", [](GameObject& s) { s.child("Shade")->set_active(true); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        GameObject& screen = loaded(r);
        c.act(screen);
        r.frames(1);
        EXPECT_EQ(screen.child("Shade")->active_self(), c.shade);
        EXPECT_EQ(screen.child("Owned")->active_self(), c.owned);
    }
}

TEST(ShowWith, ItFollowsAtOnceWhenItsOwnObjectIsShownAndRestsWhileHidden) {
    Rig r;
    GameObject& screen = loaded(r);
    screen.set_active(false);
    screen.child("Buy")->set_active(true);
    r.frames(3);
    EXPECT_FALSE(screen.child("Shade")->active_self()) << "a hidden screen changes nothing";
    screen.set_active(true);
    EXPECT_TRUE(screen.child("Shade")->active_self()) << "the first picture of the screen is right";
    EXPECT_FALSE(screen.child("Owned")->active_self());
}

}  // namespace
