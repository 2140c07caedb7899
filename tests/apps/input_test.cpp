// The window's controls fed with event values, no display, plugged into the frame driver as the
// window plugs them: nothing pressed between two steps is lost (a click and a tap inside one frame count once), a key bound to the topmost screen acts
// once per press, and the close button asks to end the game.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

namespace {

// Fingers on the mission's view, at the places the HUD of a 1280x720 picture puts its controls:
// the move stick's centre, the fire button's, the reload button's, the pause button's and two
// spots of open view, one on each half.
constexpr float kStickX = 160, kStickY = 560, kStickRadius = 120;
constexpr float kFireX = 1180, kFireY = 370;
constexpr float kPauseX = 1240, kPauseY = 40;
constexpr float kRightViewX = 900, kLeftViewX = 400, kViewY = 250;

// Degrees turned right from `from` to `to`, the short way round.
float turned(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

Event touch(T type, std::int64_t finger, float x, float y) {
    Event e;
    e.type = type;
    e.finger_id = finger;
    e.touch = true;
    e.x = x;
    e.y = y;
    return e;
}

TEST_F(Mission, AFingerPlaysWhereItCameDown) {
    struct Case {
        const char* what;
        float x, y;        // where the finger comes down
        float to_x, to_y;  // where it is dragged to and held
        bool moves;        // the player walks
        float forward, strafe;  // the stick's push, as the player's input
        float turn;        // degrees the view turns right
        bool fires;
    };
    const Case cases[] = {
        {"the stick pushed up", kStickX, kStickY, kStickX, kStickY - kStickRadius, true, 1, 0, 0, false},
        {"the stick pushed beyond its rim", kStickX, kStickY, kStickX + 3 * kStickRadius, kStickY, true, 0, 1, 0, false},
        {"a thumb resting on the stick's centre", kStickX, kStickY, kStickX + 5, kStickY, false, 0, 0, 0, false},
        {"a drag on the right half", kRightViewX, kViewY, kRightViewX + 100, kViewY, false, 0, 0,
         100 * app::input::kMouseDegrees, false},
        {"a drag from the right half over the stick", kRightViewX, kViewY, kStickX, kStickY - kStickRadius, false, 0, 0,
         (kStickX - kRightViewX) * app::input::kMouseDegrees, false},
        {"a drag on the left half, off the stick", kLeftViewX, kViewY, kLeftViewX + 100, kViewY - 80, false, 0, 0, 0, false},
        {"the fire button held", kFireX, kFireY, kFireX, kFireY, false, 0, 0, 0, true},
        {"a drag from the fire button", kFireX, kFireY, kFireX - 200, kFireY, false, 0, 0, 0, true},
    };
    // Shown as a sniper level shows it; the others fire by themselves at a soldier in the sights.
    engine::show(manager->fireButton, true);
    std::int64_t finger = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const engine::Vec3 at = player->body().position();
        const float heading = fps::heading_of(player->body());
        const int before = rounds();
        input.handle(touch(T::touch_down, finger, c.x, c.y));
        input.handle(touch(T::touch_move, finger, c.to_x, c.to_y));
        steps(20);
        const float walked = (player->body().position() - at).length();
        EXPECT_EQ(walked > 0.05f, c.moves) << walked;
        EXPECT_NEAR(player->input.forward, c.forward, 0.01f);
        EXPECT_NEAR(player->input.strafe, c.strafe, 0.01f);
        EXPECT_NEAR(turned(heading, fps::heading_of(player->body())), c.turn, 0.01f);
        EXPECT_EQ(before - rounds() >= 2, c.fires) << before - rounds();
        // Lifted, nothing goes on.
        input.handle(touch(T::touch_up, finger, c.to_x, c.to_y));
        steps(1);
        const engine::Vec3 stopped = player->body().position();
        const int after = rounds();
        steps(20);
        EXPECT_LT((player->body().position() - stopped).length(), 0.05f) << "still walking after the lift";
        EXPECT_EQ(rounds(), after) << "still firing after the lift";
        // A full magazine and a soldier-free spot each time: no reload nor death decides a case.
        weapon().bulletsLeft = weapon().magazine;
        ++finger;
    }
}

TEST_F(Mission, FingersMoveTurnAndFireTogetherEachByItsOwnId) {
    engine::show(manager->fireButton, true);
    const engine::Vec3 at = player->body().position();
    const float heading = fps::heading_of(player->body());
    const int before = rounds();
    // Ids as a browser gives them: any numbers, not 0, 1, 2.
    input.handle(touch(T::touch_down, 41, kStickX, kStickY));
    input.handle(touch(T::touch_down, 7, kRightViewX, kViewY));
    input.handle(touch(T::touch_down, 993, kFireX, kFireY));
    input.handle(touch(T::touch_move, 41, kStickX, kStickY - kStickRadius));
    input.handle(touch(T::touch_move, 7, kRightViewX + 40, kViewY));
    steps(1);
    input.handle(touch(T::touch_move, 7, kRightViewX + 60, kViewY));
    steps(19);
    EXPECT_GT((player->body().position() - at).length(), 0.05f);
    EXPECT_NEAR(turned(heading, fps::heading_of(player->body())), 60 * app::input::kMouseDegrees, 0.01f);
    EXPECT_GE(before - rounds(), 2);

    // The look finger lifts: the others go on.
    input.handle(touch(T::touch_up, 7, kRightViewX + 60, kViewY));
    const engine::Vec3 then = player->body().position();
    const int rounds_then = rounds();
    steps(20);
    EXPECT_GT((player->body().position() - then).length(), 0.05f);
    EXPECT_LT(rounds(), rounds_then);

    // A lift of an id that is not down, and a move of one, change nothing.
    input.handle(touch(T::touch_up, 5, kStickX, kStickY));
    input.handle(touch(T::touch_move, 6, kRightViewX, kViewY));
    const float heading_then = fps::heading_of(player->body());
    steps(1);
    EXPECT_FLOAT_EQ(fps::heading_of(player->body()), heading_then);

    // The window loses focus (and pauses): no finger stays down, though their lifts never come.
    input.handle(touch(T::touch_down, 8, kRightViewX, kViewY));
    Event away;
    away.type = T::focus_lost;
    input.handle(away);
    Event back;
    back.type = T::focus_gained;
    input.handle(back);
    input.press("back");
    steps(1);
    ASSERT_TRUE(input.aiming());
    input.handle(touch(T::touch_move, 8, kRightViewX + 100, kViewY));
    const engine::Vec3 resumed = player->body().position();
    const float heading_resumed = fps::heading_of(player->body());
    const int rounds_resumed = rounds();
    steps(20);
    EXPECT_LT((player->body().position() - resumed).length(), 0.05f);
    EXPECT_FLOAT_EQ(fps::heading_of(player->body()), heading_resumed);
    EXPECT_EQ(rounds(), rounds_resumed);
}

TEST_F(Mission, AFingerTapsTheHudsButtonsAndTheScreensOverTheView) {
    input.handle(touch(T::touch_down, 1, kPauseX, kPauseY));
    input.handle(touch(T::touch_up, 1, kPauseX, kPauseY));
    steps(1);
    EXPECT_FALSE(input.aiming()) << "the pause button was not tapped";
    // The pause screen's resume button, tapped as the menus are.
    input.handle(touch(T::touch_down, 2, kW / 2.0f, 300));
    input.handle(touch(T::touch_up, 2, kW / 2.0f, 300));
    steps(1);
    EXPECT_TRUE(input.aiming()) << "the resume button was not tapped";
}

}  // namespace
