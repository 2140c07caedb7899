// A still screen is not drawn again: the window's fingerprint of what a picture shows stays the
// same while nothing on the screen changes, and moves when a screen opens, a label changes or the
// mission's clock runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "apps/redraw.h"
#include "apps/render/shot.h"
#include "engine/session.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"

namespace {

using app::redraw::screen_signature;

constexpr int kScreenW = 1280, kScreenH = 720;

// Steps the world `n` times and counts the steps after which the fingerprint moved.
int changes_over(engine::FrameDriver& driver, int n) {
    engine::World& world = driver.world();
    std::uint64_t last = screen_signature(world, kScreenW, kScreenH);
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        driver.frame();
        const std::uint64_t now = screen_signature(world, kScreenW, kScreenH);
        changed += now != last ? 1 : 0;
        last = now;
    }
    return changed;
}

TEST(StillScreens, TheMainMenuLeftAloneStaysTheSamePicture) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::MainMenu, "01", 3.0), "");
    engine::World& world = session.world();
    EXPECT_EQ(changes_over(session.driver(), 120), 0);

    // A screen opened is a new picture, and then still again.
    const std::uint64_t menu = screen_signature(world, kScreenW, kScreenH);
    ASSERT_EQ(app::render::run_presses(world, {"Menu.settingScreen"}), "");
    EXPECT_NE(screen_signature(world, kScreenW, kScreenH), menu);
    session.driver().frame();
    EXPECT_EQ(changes_over(session.driver(), 60), 0);
    EXPECT_NE(screen_signature(world, kScreenW, kScreenW), screen_signature(world, kScreenW, kScreenH)) << "another size, another picture";
}

TEST(StillScreens, ALabelThatChangesIsANewPicture) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::MainMenu, "01", 3.0), "");
    engine::World& world = session.world();
    const std::uint64_t before = screen_signature(world, kScreenW, kScreenH);
    engine::Text* cash = nullptr;
    for (engine::Text* t : world.view<engine::Text>()) {
        if (t->text == "500") cash = t;
    }
    ASSERT_NE(cash, nullptr) << "the cash label of a first start";
    cash->text = "600";
    EXPECT_NE(screen_signature(world, kScreenW, kScreenH), before);
}

TEST(StillScreens, AMissionIsANewPictureEveryStepWhileItsClockRunsAndStillWhileItStands) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::Game, "01", 0), "");
    engine::World& world = session.world();
    game::GameManager* manager = game::find_mission(world);
    ASSERT_NE(manager, nullptr);
    manager->ObjectiveContinue();
    session.driver().frame();
    EXPECT_EQ(changes_over(session.driver(), 30), 30);
    // Paused, the game stands still under the pause screen.
    manager->PauseGame();
    session.driver().frame();
    EXPECT_EQ(changes_over(session.driver(), 30), 0);
}

// The window's pacing over a still main menu with the frame counter shown, one frame of 1/60 s
// after another: a picture only for the still screen's own refresh, and the counter's figures
// worked out again at most once a second. Counting the figures into the fingerprint would make
// nearly every step a picture (each new picture changes the figures it shows).
TEST(StillScreens, TheFrameCounterOnAStillMenuAsksForNoPicturesOfItsOwn) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::MainMenu, "01", 3.0), "");
    engine::World& world = session.world();
    app::redraw::Pacer pacer;
    app::redraw::FrameCounter counter;
    const std::uint64_t overlay = 7;  // the counter shown, nothing else over the game
    const std::uint64_t changes = 1;  // the F3 that turned it on
    int pictures = 0;
    std::string shown;
    int figures_changed = 0;
    double figures_at = -10;
    for (int i = 0; i < 180; ++i) {
        const double now = 100.0 + i * engine::kFrameStep;
        session.driver().frame();
        if (!pacer.due(world, kScreenW, kScreenH, overlay, changes, true, now)) continue;
        const std::string text = counter.text(now);
        if (text != shown) {
            EXPECT_GE(now - figures_at, 1.0 - 1e-9) << "the figures changed again within a second";
            ++figures_changed;
            figures_at = now;
            shown = text;
        }
        pacer.drawn(world, kScreenW, kScreenH, overlay, changes, now);
        counter.shown(now + 0.002, 0.002);
        ++pictures;
    }
    // Three seconds: the first picture, then one every kStillRefreshSeconds.
    EXPECT_LE(pictures, static_cast<int>(3.0 / app::redraw::kStillRefreshSeconds) + 1);
    EXPECT_GE(pictures, 3);
    EXPECT_GE(figures_changed, 2) << "the counter still counts";
    EXPECT_LE(figures_changed, 3);

    // Whatever moves on the screen is a picture at once, counter or not.
    ASSERT_EQ(app::render::run_presses(world, {"Menu.settingScreen"}), "");
    EXPECT_TRUE(pacer.due(world, kScreenW, kScreenH, overlay, changes, true, 103.01));
    // And so is the counter turned off (an input) or a window resized.
    EXPECT_TRUE(pacer.due(world, kScreenW, kScreenH, overlay, changes + 1, false, 103.01));
    EXPECT_TRUE(pacer.due(world, kScreenW, kScreenW, overlay, changes, false, 103.01));
}

TEST(FrameCounter, CountsThePicturesOfTheLastSecondAndTheirMeanRenderTime) {
    app::redraw::FrameCounter counter;
    EXPECT_EQ(counter.text(0), "0 fps · 0.0 ms");
    for (int i = 0; i < 30; ++i) counter.shown(1.0 + i / 30.0, i % 2 == 0 ? 0.001 : 0.003);
    EXPECT_EQ(counter.text(0.5), "0 fps · 0.0 ms") << "held: worked out less than a second ago";
    EXPECT_EQ(counter.text(2.0), "29 fps · 2.0 ms") << "the picture shown at 1.0 is a second old";
    EXPECT_EQ(counter.text(5.0), "0 fps · 0.0 ms");
}

}  // namespace
