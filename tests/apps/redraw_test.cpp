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

constexpr int kW = 1280, kH = 720;

// Steps the world `n` times and counts the steps after which the fingerprint moved.
int changes_over(engine::World& world, int n) {
    std::uint64_t last = screen_signature(world, kW, kH);
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        world.tick();
        const std::uint64_t now = screen_signature(world, kW, kH);
        changed += now != last ? 1 : 0;
        last = now;
    }
    return changed;
}

TEST(StillScreens, TheMainMenuLeftAloneStaysTheSamePicture) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::MainMenu, "01", 3.0), "");
    engine::World& world = session.world();
    EXPECT_EQ(changes_over(world, 120), 0);

    // A screen opened is a new picture, and then still again.
    const std::uint64_t menu = screen_signature(world, kW, kH);
    ASSERT_EQ(app::render::run_presses(world, {"Menu.settingScreen"}), "");
    EXPECT_NE(screen_signature(world, kW, kH), menu);
    world.tick();
    EXPECT_EQ(changes_over(world, 60), 0);
    EXPECT_NE(screen_signature(world, kW, kW), screen_signature(world, kW, kH)) << "another size, another picture";
}

TEST(StillScreens, ALabelThatChangesIsANewPicture) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::MainMenu, "01", 3.0), "");
    engine::World& world = session.world();
    const std::uint64_t before = screen_signature(world, kW, kH);
    engine::Text* cash = nullptr;
    for (engine::Text* t : world.view<engine::Text>()) {
        if (t->text == "500") cash = t;
    }
    ASSERT_NE(cash, nullptr) << "the cash label of a first start";
    cash->text = "600";
    EXPECT_NE(screen_signature(world, kW, kH), before);
}

TEST(StillScreens, AMissionIsANewPictureEveryStepWhileItsClockRunsAndStillWhileItStands) {
    engine::Session session{game::modules(), {}};
    ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::Game, "01", 0), "");
    engine::World& world = session.world();
    game::GameManager* manager = game::find_mission(world);
    ASSERT_NE(manager, nullptr);
    manager->ObjectiveContinue();
    world.tick();
    EXPECT_EQ(changes_over(world, 30), 30);
    // Paused, the game stands still under the pause screen.
    manager->PauseGame();
    world.tick();
    EXPECT_EQ(changes_over(world, 30), 0);
}

}  // namespace
