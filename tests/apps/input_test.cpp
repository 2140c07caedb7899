// The window's controls fed with event values, no display, plugged into the frame driver as the
// window plugs them: nothing pressed between two steps is lost (a click and a tap inside one frame count once), a key bound to the topmost screen acts
// once per press, and the close button asks to end the game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/input.h"
#include "apps/render/shot.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

namespace {

using app::input::Event;
using app::input::Key;
using app::input::WindowInput;
using T = Event::Type;

constexpr int kW = 1280, kH = 720;

Event key(T type, Key k, bool repeat = false) {
    Event e;
    e.type = type;
    e.key = k;
    e.repeat = repeat;
    return e;
}

Event button(T type, float x = kW / 2.0f, float y = kH / 2.0f, int which = 1) {
    Event e;
    e.type = type;
    e.button = which;
    e.x = x;
    e.y = y;
    return e;
}

// Level 1's mission with its objective dismissed: the view is the player's and the mouse aims.
class Mission : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = app::render::bring_to_scene(session, game::SceneName::Game, "01", 0);
        ASSERT_EQ(error, "");
        manager = game::find_mission(world);
        ASSERT_NE(manager, nullptr);
        manager->ObjectiveContinue();
        driver.frame();
        player = manager->playerController();
        ASSERT_NE(player, nullptr);
        // Shots only when the test fires: no firing by itself at a soldier under the crosshair.
        player->autoFire = false;
        input.set_sizes(kW, kH, kW, kH);
        input.plug_into(driver);
        ASSERT_TRUE(input.aiming());
    }

    fps::Weapon& weapon() {
        fps::WeaponSet* set = player->weapon_set();
        EXPECT_NE(set, nullptr);
        return *set->current();
    }
    // Rounds fired so far by the weapon in hand.
    int rounds() { return weapon().ammo + weapon().bulletsLeft; }
    void steps(int n) { driver.run(n); }

    engine::Session session{game::modules(), {}};
    engine::World& world = session.world();
    engine::FrameDriver& driver = session.driver();
    game::GameManager* manager = nullptr;
    fps::PlayerController* player = nullptr;
    WindowInput input{world};
};

TEST_F(Mission, AClickPressedAndReleasedBetweenTwoStepsFiresOnce) {
    const int before = rounds();
    input.handle(button(T::button_down));
    input.handle(button(T::button_up));
    steps(30);
    EXPECT_EQ(before - rounds(), 1);
}

TEST_F(Mission, AClickHeldFiresAsFastAsTheWeaponAllowsAndStopsAtTheRelease) {
    const int before = rounds();
    input.handle(button(T::button_down));
    // Held for half a second of steps.
    steps(30);
    input.handle(button(T::button_up));
    const int held = before - rounds();
    const auto interval = static_cast<double>(weapon().fireInterval);
    EXPECT_GE(held, 2);
    EXPECT_LE(held, static_cast<int>(0.5 / interval) + 1);
    steps(30);
    EXPECT_EQ(before - rounds(), held) << "nothing after the release";
}

TEST_F(Mission, OtherButtonsAndClicksOnAButtonDoNotFire) {
    const int before = rounds();
    input.handle(button(T::button_down, kW / 2.0f, kH / 2.0f, 3));
    input.handle(button(T::button_up, kW / 2.0f, kH / 2.0f, 3));
    steps(10);
    EXPECT_EQ(rounds(), before) << "the right button";

    // With the cursor freed (Tab), a click on the open view neither fires nor aims.
    input.handle(key(T::key_down, Key::tab));
    input.handle(key(T::key_up, Key::tab));
    EXPECT_FALSE(input.aiming());
    input.handle(button(T::button_down, 700, 300));
    input.handle(button(T::button_up, 700, 300));
    steps(10);
    EXPECT_EQ(rounds(), before) << "the freed cursor";
}

TEST_F(Mission, AKeyTappedBetweenTwoStepsActsOnce) {
    // The weapon switch: pressed and released before the next step, it switches once.
    fps::WeaponSet* set = player->weapon_set();
    ASSERT_NE(set, nullptr);
    const fps::Weapon* first = set->current();
    input.handle(key(T::key_down, Key::q));
    input.handle(key(T::key_down, Key::q, true));  // the key's own repeat acts no more
    input.handle(key(T::key_up, Key::q));
    steps(5);
    const fps::Weapon* second = set->current();
    EXPECT_NE(second, first);
    steps(5);
    EXPECT_EQ(set->current(), second);
}

TEST_F(Mission, AMovementKeyTappedBetweenTwoStepsMovesForOneStep) {
    engine::GameObject& body = player->body();
    const engine::Vec3 start = body.position();
    input.handle(key(T::key_down, Key::w));
    input.handle(key(T::key_up, Key::w));
    steps(1);
    const engine::Vec3 after_one = body.position();
    const float one = (after_one - start).length();
    EXPECT_GT(one, 0.0f) << "the tap moved the player";
    steps(10);
    EXPECT_FLOAT_EQ((body.position() - start).length(), one) << "and only for its one step";

    // Held across steps, it keeps moving.
    input.handle(key(T::key_down, Key::w));
    steps(10);
    input.handle(key(T::key_up, Key::w));
    EXPECT_GT((body.position() - after_one).length(), 5 * one);
}

TEST_F(Mission, KeysHeldWhenTheWindowLosesFocusAreLetGo) {
    input.handle(key(T::key_down, Key::w));
    input.handle(button(T::button_down));
    steps(1);
    Event lost;
    lost.type = T::focus_lost;
    input.handle(lost);
    const engine::Vec3 at = player->body().position();
    const int rounds_then = rounds();
    steps(30);
    EXPECT_FLOAT_EQ((player->body().position() - at).length(), 0.0f);
    EXPECT_EQ(rounds(), rounds_then);
}

TEST_F(Mission, TheMouseTurnsTheViewOnlyWhileAiming) {
    const float heading = fps::heading_of(player->body());
    Event look;
    look.type = T::motion;
    look.dx = 100;
    input.handle(look);
    steps(1);
    EXPECT_NEAR(fps::heading_of(player->body()) - heading, 100 * app::input::kMouseDegrees, 0.01f);
    EXPECT_GT(input.changes(), 0u);
}

TEST(WindowControls, TheCloseButtonAndEscWithoutAScreenAskToEndTheGame) {
    engine::Session session{game::modules(), {}};
    engine::World& world = session.world();
    {
        WindowInput input(world);
        Event quit;
        quit.type = T::quit;
        input.handle(quit);
        EXPECT_TRUE(input.quit());
        EXPECT_TRUE(input.closed());
    }
    {
        // No scene is loaded: no screen binds keys, and Esc leaves.
        WindowInput input(world);
        input.handle(key(T::key_down, Key::escape));
        EXPECT_TRUE(input.quit());
        EXPECT_FALSE(input.closed()) << "Esc is not the close button";
    }
    {
        WindowInput input(world);
        input.handle(key(T::key_down, Key::f3));
        EXPECT_TRUE(input.frame_counter());
        input.handle(key(T::key_down, Key::f3));
        EXPECT_FALSE(input.frame_counter()) << "F3 again hides it";
        EXPECT_FALSE(input.quit());
    }
}

TEST(WindowControls, TakeTheirStepsOutOfTheDriverWhenTheyGo) {
    engine::Session session{game::modules(), {}};
    engine::FrameDriver& driver = session.driver();
    {
        WindowInput input(session.world());
        input.plug_into(driver);
        driver.frame();
    }
    // The driver outlives the controls: its next frames reach nothing of them.
    driver.run(2);
    EXPECT_EQ(driver.frames(), 3u);
}

}  // namespace
