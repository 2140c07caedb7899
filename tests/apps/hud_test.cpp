// What the window draws for the player over a mission: hit points, the scope, the death cue and
// the reason of a loss, each seen as a change in the picture where it belongs.

#include <gtest/gtest.h>

#include <string>

#include "apps/levels.h"
#include "apps/render/canvas.h"
#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/render/view.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"
#include "support/scratch_dir.h"

namespace {

using app::render::Box;
using app::render::Picture;
using app::render::Rgba;

class Hud : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        font_ = app::render::find_font(error);
        if (font_.empty()) GTEST_SKIP() << error;
        text_ = std::make_unique<app::render::TextRenderer>(font_);
        ASSERT_TRUE(text_->ok()) << text_->error();
    }

    // Level `level`'s mission with its briefing closed, as the window shows it.
    engine::World& mission(const std::string& level) {
        engine::SessionOptions o;
        o.store = engine::StorePolicy::memory();
        session_ = std::make_unique<engine::Session>(game::modules(), o);
        EXPECT_EQ(app::render::bring_to_scene(*session_, game::SceneName::Game, level, 0), "");
        engine::World& world = session_->world();
        game::find_mission(world)->ObjectiveContinue();
        for (int i = 0; i < 10; ++i) session_->driver().frame();
        return world;
    }

    Picture draw(engine::World& world) {
        Picture p(1280, 720);
        app::render::render_frame(p, world, *text_);
        return p;
    }

    static double share_differing(const Picture& a, const Picture& b, const Box& box) {
        int changed = 0, n = 0;
        for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1); ++y) {
            for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x) {
                const Rgba p = a.at(x, y), q = b.at(x, y);
                changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 40 ? 1 : 0;
                ++n;
            }
        }
        return static_cast<double>(changed) / n;
    }

    std::filesystem::path font_;
    std::unique_ptr<app::render::TextRenderer> text_;
    std::unique_ptr<engine::Session> session_;
};

// The hit points' bar sits under the clock (canvas y 253..283: pixels 77..107 at 1280 × 720).
const Box kHealthBar{510, 77, 770, 107};

TEST_F(Hud, TheHitPointsBarFollowsTheControllersHitPoints) {
    engine::World& world = mission("01");
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    ASSERT_NE(player, nullptr);
    const Picture full = draw(world);
    player->hitPoints = 30;
    const Picture low = draw(world);
    EXPECT_GT(share_differing(full, low, kHealthBar), 0.3);
    // Nothing else of the picture changes with them.
    EXPECT_LT(share_differing(full, low, {0, 200, 1280, 720}), 0.001);
}

TEST_F(Hud, ADeathWashesTheViewRedAndItFalls) {
    engine::World& world = mission("01");
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    ASSERT_NE(player, nullptr);
    const app::render::Eye alive = app::render::player_eye(*player);
    player->apply_damage(10000);
    for (int i = 0; i < 90; ++i) session_->driver().frame();
    const app::render::Eye fallen = app::render::player_eye(*player);
    EXPECT_LT(fallen.position.y, alive.position.y - 0.8f);
    const Picture p = draw(world);
    const Rgba mean = p.average(0, 0, 1280, 720);
    EXPECT_GT(mean.r, mean.g + 30);
    EXPECT_GT(mean.r, mean.b + 30);
}

TEST_F(Hud, TheSniperScopeNarrowsTheViewWhileHeld) {
    engine::World& world = mission("02");  // a sniper level: the sniper rifle in hand
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    ASSERT_NE(player, nullptr);
    const float plain = app::render::player_eye(*player).field_of_view;
    player->input.zoom = true;
    const float zoomed = app::render::player_eye(*player).field_of_view;
    EXPECT_LT(zoomed, plain / 2);
    // Outside the scope's circle the picture is black.
    const Picture p = draw(world);
    const Rgba corner = p.average(200, 300, 260, 420);
    EXPECT_LT(corner.r + corner.g + corner.b, 20);
}

TEST_F(Hud, TheFailedScreenSaysWhyTheMissionWasLost) {
    // The reason sits between the failed screen's title and its buttons.
    const Box reason{340, 250, 940, 310};
    engine::World& on_time = mission("01");
    game::find_mission(on_time)->LevelFaild();
    for (int i = 0; i < 200; ++i) session_->driver().frame();
    ASSERT_EQ(game::find_mission(on_time)->outcome(), game::MissionOutcome::lost_time);
    const Picture time_up = draw(on_time);
    engine::World& killed = mission("01");
    killed.find_component<fps::PlayerController>()->apply_damage(10000);
    for (int i = 0; i < 200; ++i) session_->driver().frame();
    ASSERT_EQ(game::find_mission(killed)->outcome(), game::MissionOutcome::lost_killed);
    const Picture dead = draw(killed);
    // The two reasons are different words; the title above them is the same.
    EXPECT_GT(share_differing(time_up, dead, reason), 0.05);
    EXPECT_LT(share_differing(time_up, dead, {440, 150, 840, 210}), 0.01);
}

TEST_F(Hud, AHitShowsTheHitMarkerAndTheShotItsMuzzleFlash) {
    engine::World& world = mission("02");
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    ASSERT_NE(player, nullptr);
    // Aimed at the head of the enemy at the end of the corridor.
    const fps::Enemy* target = nullptr;
    for (const fps::Enemy* e : world.view<fps::Enemy>()) {
        if (fps::FloorPlan::active(world)->clear_line(player->eye(), e->object().position())) target = e;
    }
    ASSERT_NE(target, nullptr);
    const fps::Aim aim = fps::aim_toward(player->eye(), target->object().position() + engine::Vec3{0, 1.6f, 0});
    player->look(fps::turn_between(fps::heading_of(player->body()), aim.yaw), aim.pitch - player->pitch());
    session_->driver().frame();
    const Picture before = draw(world);
    ASSERT_TRUE(player->fire());
    session_->driver().frame();
    const Picture after = draw(world);
    const Box marker{604, 324, 676, 396};  // 72 × 72 round the crosshair
    const Box muzzle{720, 330, 880, 470};  // over the muzzle of the rifle in hand
    EXPECT_GT(share_differing(before, after, marker), 0.05);
    EXPECT_GT(share_differing(before, after, muzzle), 0.1);
    // The flash goes again after a few frames.
    for (int i = 0; i < 20; ++i) session_->driver().frame();
    const Picture later = draw(world);
    EXPECT_LT(share_differing(before, later, muzzle), 0.02);
}

TEST(PlayLevel, ALevelBeyondTheCatalogueIsRefused) {
    const std::filesystem::path assets = engine::WorldOptions{}.assets;
    for (const char* level : {"12", "99"}) {
        EXPECT_EQ(app::levels::refuse(assets, level), "level " + std::string(level) + " does not exist; the game has 11");
    }
    EXPECT_EQ(app::levels::refuse(assets, "11"), "");
    // The count is the mission's own: the same world brought to its last level plays it.
    engine::SessionOptions o;
    o.store = engine::StorePolicy::memory();
    engine::Session session(game::modules(), o);
    EXPECT_EQ(app::render::bring_to_scene(session, game::SceneName::Game, "11", 0), "");
    const game::GameManager* mission = game::find_mission(session.world());
    ASSERT_NE(mission, nullptr);
    std::string error;
    EXPECT_EQ(app::levels::count(assets, error), mission->levelCount()) << error;
}

TEST(PlayLevel, LevelsThatCannotBeCountedSayWhy) {
    sortie_test::ScratchDir dir("sortie-levels");
    struct Case {
        const char* name;
        const char* scene;  ///< the mission scene's file; null for none at all
        const char* says;
    } cases[] = {
        {"no file", nullptr, "Game.json"},
        {"no controller", R"({"objects": [{"name": "AllLevels", "children": [{"name": "Level 01"}]}]})",
         "names no object holding the levels"},
        {"a path to nowhere",
         R"({"objects": [{"name": "GM", "components": [{"type": "GameManager", "allLevels": "Gone/Levels"}]}]})",
         "names no object holding the levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.root() / "scenes");
        if (c.scene != nullptr) dir.write("scenes/Game.json", c.scene);
        std::string error;
        EXPECT_EQ(app::levels::count(dir.root(), error), -1);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(app::levels::refuse(dir.root(), "01"), "") << "the window opens on no level it cannot count";
        EXPECT_EQ(app::levels::refuse(dir.root(), "01", app::levels::Uncounted::allowed), "")
            << "the headless commands go on to fail, or not, on their own";
    }
    // Nested under another object, as a scene may hold it, and counted as the mission counts.
    dir.write("scenes/Game.json", R"({"objects": [
        {"name": "World", "children": [{"name": "GM", "components": [{"type": "GameManager", "allLevels": "World/Levels"}]},
                                       {"name": "Levels", "children": [{"name": "Level 01"}, {"name": "Level 02"}]}]}]})");
    std::string error;
    EXPECT_EQ(app::levels::count(dir.root(), error), 2) << error;
    EXPECT_EQ(app::levels::refuse(dir.root(), "02"), "");
    EXPECT_EQ(app::levels::refuse(dir.root(), "03"), "level 03 does not exist; the game has 2");
    EXPECT_EQ(app::levels::refuse(dir.root(), "03", app::levels::Uncounted::allowed),
              "level 03 does not exist; the game has 2");
}

}  // namespace
