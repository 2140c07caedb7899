// Recordings of play: made through the window's own steps (clicks found on the laid-out screens,
// the player's input set before each frame, keys through the topmost screen's bindings) and
// replayed headless by the script runner to the same stored keys and the same end screen.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/program.h"
#include "apps/recording.h"
#include "apps/render/canvas.h"
#include "apps/render/shot.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class Recordings : public ::testing::Test {
protected:

    // Replays a script through the program, as a player's bug report would be run.
    int replay(const fs::path& file, std::string& out) {
        std::ostringstream o, e;
        const int status =
            app::run_program({"--store", ":memory:", "--log", "/dev/null", "script", file.string()}, {}, o, e);
        out = o.str() + e.str();
        return status;
    }

    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    sortie_test::ScratchDir scratch_{"sortie-recording"};
    fs::path dir_ = scratch_.root();
};

// Plays level 02 the way the window does, recording: the briefing's button clicked where it is
// drawn, a walk, a sweep of the mouse, a burst of fire, a reload key, then the player stands
// until the soldiers that the burst alerted come and shoot him down.
// `finish` false stops as a killed program would, with no closing checks.
struct WindowPlay {
    engine::Session session;
    app::Recording recording;
    engine::Vec3 start{};  ///< where the player stood when the mission began

    WindowPlay() : session(game::modules(), options()) {}

    void play(const fs::path& file, bool finish) {
        std::string error;
        EXPECT_TRUE(recording.open(file, error)) << error;
        // A player with progress of their own: the replay must start from it.
        session.store().set_int("GameCash", 2750);
        session.store().set_int("LevelCompleteByUser", 1);
        recording.begin(session, 9, std::string("02"));
        EXPECT_EQ(app::render::bring_to_scene(session, game::SceneName::Game, "02", 0), "");
        engine::World& world = session.world();
        start = world.find_component<fps::PlayerController>()->body().position();
        click_button_named(world, "ContinueButton");
        // The window's controls as the driver runs them: the input before each frame, the
        // recording's lines after it; the reload key pressed between two frames.
        engine::FrameDriver& driver = session.driver();
        int frame = 0;
        const engine::PluggedStep input(driver, driver.before_frame([&](engine::World& w) {
            fps::PlayerController* player = w.find_component<fps::PlayerController>();
            ASSERT_NE(player, nullptr);
            fps::PlayerController::Input in;
            in.forward = frame < 90 || (frame >= 110 && frame < 200) ? 1.0f : 0.0f;
            in.strafe = frame >= 40 && frame < 70 ? -0.5f : 0.0f;
            in.fire = frame >= 120 && frame < 150;
            in.zoom = frame >= 100 && frame < 160;
            player->input = in;
            float yaw = 0, pitch = 0;
            if (frame >= 90 && frame < 110) {
                yaw = 0.15f * 60;
                pitch = -(0.15f * 2);
                player->look(yaw, pitch);
            }
            recording.before_frame(w, yaw, pitch);
        }));
        const engine::PluggedStep lines(driver, driver.after_frame([&](engine::World& w) { recording.after_frame(w); }));
        for (; frame < 60 * 66; ++frame) {
            driver.frame();
            if (frame == 170) {
                engine::KeyBindings* top = engine::KeyBindings::topmost(world);
                ASSERT_NE(top, nullptr);
                recording.key("reload");
                (void)top->press("reload");
            }
        }
        if (finish) recording.finish(world, session);
    }

    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.seed = 9;
        o.store = engine::StorePolicy::memory();
        return o;
    }

    // A click at the centre of where the button is drawn, found as the window finds it.
    void click_button_named(engine::World& world, std::string_view name) {
        const std::vector<app::render::UiBox> boxes = app::render::layout_ui(world, 1280, 720);
        for (const app::render::UiBox& b : boxes) {
            if (b.object->name() != name) continue;
            const app::render::UiHit hit =
                app::render::hit_test(boxes, (b.box.x0 + b.box.x1) / 2, (b.box.y0 + b.box.y1) / 2, false);
            ASSERT_NE(hit.button, nullptr) << name;
            recording.tap(world, hit.button->object());
            (void)hit.button->click();
            return;
        }
        FAIL() << "no button " << name << " on the screen";
    }
};

TEST_F(Recordings, APlayReplaysHeadlessToTheSameKeysAndEndScreen) {
    const fs::path file = dir_ / "play.sortie";
    engine::Vec3 end{}, start{};
    {
        WindowPlay play;
        play.play(file, true);
        engine::World& world = play.session.world();
        const game::GameManager* mission = game::find_mission(world);
        ASSERT_NE(mission, nullptr);
        ASSERT_EQ(mission->outcome(), game::MissionOutcome::lost_killed);
        end = world.find_component<fps::PlayerController>()->body().position();
        start = play.start;
    }
    const std::string text = read(file);
    // What was done is in the file, in the script language.
    for (const char* line :
         {"seed 9\n", "store int GameCash 2750\n", "store string LevelToPlay \"02\"\n", "start-at Game\n",
          "tap \"Canvas/LevelObjective/Panel/ContinueButton\"\n", "input move 1 0\n", "input move 1 -0.5\n",
          "input look 9 -0.3\n", "input fire on\n", "input zoom on\n", "key reload\n",
          "# The mission's end screen shows here.\nexpect-active \"Canvas/LevelFaild\" true\n",
          "expect-scene Game\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
    }
    std::string out;
    EXPECT_EQ(replay(file, out), 0) << out << "\n" << text;
    EXPECT_NE(out.find(" 0 failed"), std::string::npos) << out;

    // The walk and the looks bring the replay's player to where the play's ended, to the last
    // digit printed.
    const fs::path where = dir_ / "where.sortie";
    std::ofstream(where, std::ios::binary) << text << "print-position Player\n";
    ASSERT_EQ(replay(where, out), 0) << out;
    float x = 0, y = 0, z = 0;
    const auto at = out.find("position Player = ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream(out.substr(at + 18)) >> x >> y >> z;
    EXPECT_NEAR(x, end.x, 1e-4f);
    EXPECT_NEAR(z, end.z, 1e-4f);
    EXPECT_GT(std::hypot(end.x - start.x, end.z - start.z), 1.0f);

    // The checks at its end hold the replay to the play: a recording whose start differs (here
    // without the player's cash) fails them.
    std::string changed = text;
    const std::string cash = "store int GameCash 2750\n";
    changed.erase(changed.find(cash), cash.size());
    const fs::path other = dir_ / "other.sortie";
    std::ofstream(other, std::ios::binary) << changed;
    EXPECT_NE(replay(other, out), 0) << out;
    EXPECT_NE(out.find("GameCash"), std::string::npos) << out;
}

TEST_F(Recordings, APlayCutShortStillReplays) {
    const fs::path file = dir_ / "cut.sortie";
    {
        WindowPlay play;
        play.play(file, false);
    }
    const std::string text = read(file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The end screen that showed is checked where it showed; the closing checks are missing.
    EXPECT_NE(text.find("expect-active \"Canvas/LevelFaild\" true\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("# How the play ended."), std::string::npos) << text;
    std::string out;
    EXPECT_EQ(replay(file, out), 0) << out;
}

// A play that goes on (the page's) hands over its text with the checks of its end as of now: the
// same text that finishing at that moment leaves in the file, frames not yet written included,
// and the recording stays open for more.
TEST_F(Recordings, TheTextSoFarIsWhatFinishingThenWouldLeave) {
    const fs::path file = dir_ / "so_far.sortie";
    WindowPlay play;
    EXPECT_EQ(play.recording.text_so_far(play.session.world(), play.session), "");
    play.play(file, false);
    engine::World& world = play.session.world();
    play.session.driver().frame();  // a frame the file has not been told of yet
    play.recording.after_frame(world);
    const std::string so_far = play.recording.text_so_far(world, play.session);
    EXPECT_TRUE(play.recording.is_open());
    EXPECT_NE(so_far.find("# How the play ended.\nexpect-scene Game\n"), std::string::npos) << so_far;
    play.recording.finish(world, play.session);
    EXPECT_EQ(read(file), so_far);
}

TEST_F(Recordings, InputCommandsRefuseWhatAWindowCannotSend) {
    const struct {
        const char* line;
        const char* message;  ///< a part of the failure line, or "" when the line runs
    } cases[] = {
        {"input move 1 -0.5", ""},
        {"input move 2 0", "expected forward and strafe from -1 to 1"},
        {"input turn nan", "expected a turn from -1 to 1"},
        {"input look 12.5 -3", ""},
        {"input look 1e9 0", "expected degrees of yaw and pitch"},
        {"input fire on", ""},
        {"input zoom maybe", "expected on or off"},
        {"key reload", ""},
        {"key jump", "a key is back, confirm, reload, switch or grenade"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const fs::path file = dir_ / "case.sortie";
        std::ofstream(file, std::ios::binary) << "store string LevelToPlay \"01\"\nstart-at Game\n" << c.line << "\n";
        std::string out;
        const int status = replay(file, out);
        if (*c.message == '\0') {
            EXPECT_EQ(status, 0) << out;
        } else {
            EXPECT_NE(status, 0) << out;
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

TEST(RecordingNumbers, ReadBackAsTheSameFloat) {
    // A look written shorter than it is would turn the replay's view a little differently each
    // frame, and the difference would grow into another play.
    for (const float v : {0.0f, 1.0f, -0.5f, 0.15f * 7, -(0.15f * 2), 1.0f / 3.0f, 359.99997f, 1e-7f}) {
        EXPECT_EQ(std::stof(app::exact(v)), v) << app::exact(v);
    }
}

}  // namespace
