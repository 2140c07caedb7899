// The timeline: plays from each showing, runs its bindings once at its end, restarts on demand.

#include "engine/timeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::Timeline;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// A panel whose timeline calls the recorder and then hides the panel through the recorder's
// neighbour, as a read-out's end would.
constexpr const char* kScene = R"({"objects": [
    {"name": "Target", "components": [{"type": "Recorder"}]},
    {"name": "Panel", "active": false, "components": [
        {"type": "Timeline", "seconds": 1.5, "onEnd": ["Target.Go"]}]}]})";

struct Step {
    std::function<void(Rig&, engine::GameObject& panel)> act;  ///< null: nothing
    int frames;                                                ///< then this many frames of 1/60 s
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    int ends;  ///< times the bindings ran
};

void show(Rig&, engine::GameObject& p) { p.set_active(true); }
void hide(Rig&, engine::GameObject& p) { p.set_active(false); }
void restart(Rig&, engine::GameObject& p) { p.get<Timeline>()->Restart(); }

class TimelineEnd : public ::testing::TestWithParam<Case> {};

TEST_P(TimelineEnd, RunsItsBindingsOnceAfterItsSecondsOfBeingShown) {
    const Case& c = GetParam();
    Rig r;
    r.scene("Main", kScene);
    ASSERT_EQ(r.world.load_scene_now("Main"), "");
    engine::GameObject* panel = r.world.roots()[1];
    ASSERT_EQ(panel->name(), "Panel");
    r.journal.take();
    for (const Step& s : c.steps) {
        if (s.act) s.act(r, *panel);
        r.frames(s.frames);
    }
    int ends = 0;
    for (const std::string& line : r.journal.take()) ends += line == "Go Target" ? 1 : 0;
    EXPECT_EQ(ends, c.ends) << c.name;
    EXPECT_TRUE(r.log.lines().empty()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineEnd,
    ::testing::Values(Case{"hidden from the start, it never plays", {{nullptr, 200}}, 0},
                      Case{"one frame short of its seconds", {{show, 89}}, 0}, Case{"at its seconds", {{show, 90}}, 1},
                      Case{"long after, still once", {{show, 400}}, 1},
                      Case{"a restart just before the end plays it all again", {{show, 80}, {restart, 89}}, 0},
                      Case{"and then ends", {{show, 80}, {restart, 90}}, 1},
                      Case{"a restart after the end starts nothing", {{show, 100}, {restart, 200}}, 1},
                      Case{"hidden before the end, it does not end", {{show, 80}, {hide, 200}}, 0},
                      Case{"shown again, it plays from the start", {{show, 80}, {hide, 1}, {show, 89}}, 0},
                      Case{"each showing ends once", {{show, 100}, {hide, 1}, {show, 100}}, 2},
                      Case{"it stands still at time scale 0",
                           {{show, 60}, {[](Rig& r, engine::GameObject&) { r.world.time().scale = 0; }, 300}},
                           0},
                      Case{"and goes on when time runs again",
                           {{show, 60},
                            {[](Rig& r, engine::GameObject&) { r.world.time().scale = 0; }, 300},
                            {[](Rig& r, engine::GameObject&) { r.world.time().scale = 1; }, 30}},
                           1}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.name;
        for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(Timeline, ItsEndMayHideOrDestroyItsOwnObject) {
    for (const bool destroy : {false, true}) {
        Rig r;
        r.scene("Main", R"({"objects": [{"name": "Panel", "components": [
            {"type": "Timeline", "seconds": 0.5, "onEnd": ["Panel.Go"]}, {"type": "Recorder"}]}]})");
        ASSERT_EQ(r.world.load_scene_now("Main"), "");
        engine::GameObject* panel = r.world.roots()[0];
        const engine::Handle handle = panel->handle();
        r.journal.hook = [&](engine_test::Recorder& rec, std::string_view event) {
            if (event != "Go") return;
            if (destroy) {
                r.world.destroy(rec.object());
            } else {
                rec.object().set_active(false);
            }
        };
        r.frames(40);
        if (destroy) {
            EXPECT_EQ(r.world.resolve(handle), nullptr);
        } else {
            EXPECT_FALSE(panel->active_self());
        }
        r.journal.hook = nullptr;
        int ends = 0;
        for (const std::string& line : r.journal.take()) ends += line == "Go Panel" ? 1 : 0;
        EXPECT_EQ(ends, 1) << (destroy ? "destroyed" : "hidden");
    }
}

TEST(Timeline, ASceneFileBindingToAMissingHandlerIsRefusedAtLoad) {
    Rig r;
    r.scene("Main", R"({"objects": [{"name": "Target", "components": [{"type": "Recorder"}]},
        {"name": "Panel", "components": [{"type": "Timeline", "onEnd": ["Target.Nothing"]}]}]})");
    const std::string error = r.world.load_scene_now("Main");
    EXPECT_NE(error.find("onEnd"), std::string::npos) << error;
    EXPECT_NE(error.find("no handler Nothing"), std::string::npos) << error;
}

}  // namespace
