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
#include "platform/fps/effects.h"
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

TEST_F(Hud, AHitShowsAnArcAtTheEdgeTowardsWhereItCameFromThatFadesInASecond) {
    // Bands along each edge of the picture, clear of the head-up display's buttons and labels.
    const Box top{420, 8, 860, 30}, bottom{420, 690, 860, 712}, left{0, 345, 30, 460}, right{1250, 260, 1280, 460};
    struct Case {
        const char* name;
        float ahead, to_the_right;  ///< where the hit comes from, from the eye, in world units
        Box lit, dark;
    };
    const Case cases[] = {
        {"ahead", 10, 0, top, bottom},
        {"behind", -10, 0, bottom, top},
        {"right", 0, 10, right, left},
        {"left", 0, -10, left, right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World& world = mission("01");
        fps::PlayerController* player = world.find_component<fps::PlayerController>();
        ASSERT_NE(player, nullptr);
        const Picture before = draw(world);
        const engine::Vec3 eye = player->eye(), view = player->view_direction();
        const engine::Vec3 forward{view.x, 0, view.z}, right{view.z, 0, -view.x};
        const float n = std::hypot(forward.x, forward.z);
        const engine::Vec3 from = eye + forward * (c.ahead / n) + right * (c.to_the_right / n);
        fps::raise_effect(world, "player_hurt", from);
        const Picture hurt = draw(world);
        EXPECT_GT(share_differing(before, hurt, c.lit), 0.3);
        EXPECT_LT(share_differing(before, hurt, c.dark), 0.01);
        const Rgba arc = hurt.average(c.lit.x0, c.lit.y0, c.lit.x1, c.lit.y1);
        EXPECT_GT(arc.r, arc.g + 60);
        // Half a second on it is fainter; after the second it is gone.
        for (int i = 0; i < 30; ++i) session_->driver().frame();
        const Picture half = draw(world);
        const double then = share_differing(before, half, c.lit);
        EXPECT_GT(then, 0.05);
        EXPECT_LT(half.average(c.lit.x0, c.lit.y0, c.lit.x1, c.lit.y1).r, arc.r);
        for (int i = 0; i < 35; ++i) session_->driver().frame();
        EXPECT_LT(share_differing(before, draw(world), c.lit), 0.01);
    }
}

TEST_F(Hud, LowHitPointsPulseAVignetteBelowAQuarter) {
    engine::World& world = mission("01");
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    ASSERT_NE(player, nullptr);
    const Box edge{0, 345, 24, 430};
    const Picture healthy = draw(world);
    player->hitPoints = 26;
    EXPECT_LT(share_differing(healthy, draw(world), edge), 0.01) << "a quarter and more shows none";
    player->hitPoints = 20;
    // Over one beat the vignette is at its weakest and at its strongest: the edges redden both
    // times, by different amounts.
    int lo = 1000, hi = -1000;
    for (int i = 0; i < 15; ++i) {
        const Rgba at = draw(world).average(edge.x0, edge.y0, edge.x1, edge.y1);
        const Rgba was = healthy.average(edge.x0, edge.y0, edge.x1, edge.y1);
        const int redder = (at.r - at.g) - (was.r - was.g);
        lo = std::min(lo, redder);
        hi = std::max(hi, redder);
        for (int f = 0; f < 3; ++f) session_->driver().frame();
    }
    EXPECT_GT(lo, 15);
    EXPECT_GT(hi, lo + 15);
    // The middle of the view stays clear.
    EXPECT_LT(share_differing(healthy, draw(world), {560, 400, 720, 440}), 0.01);
}

TEST_F(Hud, HitPointsAboveFullShowAsAnOverchargeOnTheFullBar) {
    engine::World& world = mission("01");
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    ASSERT_NE(player, nullptr);
    // The left part of the bar, where any overcharge starts, and its right part, which only a
    // large one reaches (the number box beyond it left out).
    const Box start{545, 82, 600, 102}, end{660, 82, 700, 102};
    const Picture full = draw(world);
    player->hitPoints = 1084;  // a health pack's heal of 1000 on 84
    const Picture charged = draw(world);
    EXPECT_GT(share_differing(full, charged, start), 0.5);
    EXPECT_LT(share_differing(full, charged, end), 0.05);
    const Rgba layer = charged.average(start.x0, start.y0, start.x1, start.y1);
    EXPECT_GT(layer.b, layer.g - 10) << "blue over the green";
    EXPECT_GT(layer.b, layer.r + 40);
    player->hitPoints = player->maxHitPoints;
    EXPECT_GT(share_differing(full, draw(world), end), 0.5) << "the most a heal gives fills it";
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
