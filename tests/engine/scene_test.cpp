// Scene loads (plain and asynchronous), kept objects, scene names, and copies of templates.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::GameObject;
using engine::Quat;
using engine::Sequence;
using engine::Vec3;
using engine_test::Journal;
using engine_test::Probe;
using engine_test::Recorder;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Both objects carry a Recorder, so the journal shows which of them lives through a scene change.
// Keeper stands first, and kept objects hold their place ahead of newly loaded ones.
constexpr const char* kFirst = R"({"objects": [
    {"name": "Keeper", "components": [{"type": "Recorder"}]},
    {"name": "Local", "components": [{"type": "Recorder"}]}]})";
constexpr const char* kSecond = R"({"objects": [{"name": "Newcomer", "components": [{"type": "Recorder"}]}]})";

// Both scenes written, the first loaded and run for a frame, its Keeper kept.
void first_scene_running(Rig& r) {
    // Both files are written before anything loads. Tests may then ask for "Second" by name at any
    // point without further setup.
    r.scene("First", kFirst);
    r.scene("Second", kSecond);
    ASSERT_EQ(r.world.load_scene_now("First"), "");
    r.world.keep(r.at("Keeper"));
    r.frames(1);
    // Start-up events are dropped here, so callers see only what happens after this helper.
    r.journal.take();
}

// Endless on purpose: it stops only when its component goes. The line is taken by value because
// the coroutine outlives the call that made it; the journal is held by pointer and must outlive
// the sequence.
Sequence tick_forever(Journal* j, std::string line) {
    for (;;) {
        // Waiting before writing means that starting the sequence leaves no line; the first one
        // appears in the next frame.
        co_await engine::next_frame();
        j->write(line);
    }
}

TEST(SceneLoad, PlainLoadSwitchesAtTheStartOfTheNextFrameAndKeptObjectsSurvive) {
    Rig r;
    first_scene_running(r);
    GameObject& keeper = r.at("Keeper");
    // One endless sequence on the object that stays and one on the object that goes. After the
    // switch only the first may still write.
    keeper.get<Recorder>()->start_sequence(tick_forever(&r.journal, "keeper sequence"));
    r.at("Local").get<Recorder>()->start_sequence(tick_forever(&r.journal, "local sequence"));

    // The call only queues the load. The checks right after it show the old scene still active and
    // Local still present until a frame runs.
    ASSERT_TRUE(r.world.load_scene("Second"));
    EXPECT_EQ(r.world.active_scene(), "First");
    EXPECT_NE(r.world.find("Local"), nullptr);

    r.frames(1);

    EXPECT_EQ(r.world.active_scene(), "Second");
    // The old scene is torn down completely before the new one wakes, and all of this precedes the
    // updates of the same frame. Keeper has no start line since it started earlier, sequences run
    // after the updates, and "local sequence" is missing because it ended with Local.
    EXPECT_EQ(r.journal.lines, (Lines{"disable Local", "destroy Local", "awake Newcomer", "enable Newcomer",
                                      "start Newcomer", "update Keeper", "update Newcomer", "keeper sequence"}));
    EXPECT_EQ(r.world.find("Local"), nullptr);
    // Comparing addresses shows that the kept object itself survives, not a new one with the same
    // name.
    EXPECT_EQ(r.world.find("Keeper"), &keeper);
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&keeper, &r.at("Newcomer")}));
}

TEST(SceneLoad, KeepingAChildKeepsItsRoot) {
    Rig r;
    r.scene("Tree", R"({"objects": [{"name": "Root", "children": [{"name": "Leaf"}]}]})");
    // An empty object list is a valid scene; here it replaces everything that is not kept.
    r.scene("Empty", R"({"objects": []})");
    ASSERT_EQ(r.world.load_scene_now("Tree"), "");
    // A child cannot survive without its parents, so keeping Leaf keeps the whole tree. Asking
    // again for Root must add nothing, which the root count of 1 confirms.
    r.world.keep(r.at("Leaf"));
    r.world.keep(r.at("Root"));
    ASSERT_EQ(r.world.load_scene_now("Empty"), "");
    EXPECT_NE(r.world.find("Leaf"), nullptr);
    EXPECT_EQ(r.world.roots().size(), 1u);
}

// C is kept before A, yet both the root list and the update order follow the file: A, then C, with
// D from the later scene behind them.
TEST(SceneLoad, KeptObjectsAreVisitedInFileOrderWhateverOrderTheyAskedToBeKept) {
    Rig r;
    r.scene("Three", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]},
                                     {"name": "B", "components": [{"type": "Recorder"}]},
                                     {"name": "C", "components": [{"type": "Recorder"}]}]})");
    r.scene("Later", R"({"objects": [{"name": "D", "components": [{"type": "Recorder"}]}]})");
    ASSERT_EQ(r.world.load_scene_now("Three"), "");
    r.world.keep(r.at("C"));
    r.world.keep(r.at("A"));
    ASSERT_EQ(r.world.load_scene_now("Later"), "");
    r.world.keep(r.at("D"));
    // Keeping the same object twice must not list or update it twice.
    r.world.keep(r.at("D"));
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&r.at("A"), &r.at("C"), &r.at("D")}));
    // No frame has run so far, so this drops only awake, enable and teardown lines. The start
    // lines of A and C are still to come, although their own scene has already been replaced.
    r.journal.take();
    r.frames(1);
    EXPECT_EQ(r.journal.lines, (Lines{"start A", "start C", "start D", "update A", "update C", "update D"}));
}

// The parameter is the number of frames the load is spread over; it is handed to Rig.
class AsyncLoad : public ::testing::TestWithParam<int> {};

// With 3 steps the progress reads 0.3, 0.6 and 0.9 after the first three frames, and the scene
// changes on the fourth. Until then the old scene must stay fully alive.
TEST_P(AsyncLoad, ProgressRisesEachFrameToNineTenthsThenTheSceneSwitches) {
    const int steps = GetParam();
    Rig r(steps);
    first_scene_running(r);
    GameObject& keeper = r.at("Keeper");

    const std::shared_ptr<engine::AsyncLoad> op = r.world.load_scene_async("Second");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->scene, "Second");
    EXPECT_EQ(op->progress, 0.0f);
    EXPECT_FALSE(op->done);

    for (int k = 1; k <= steps; ++k) {
        r.frames(1);
        // The expected value is a double and the progress a float, so they are compared with a
        // small tolerance.
        EXPECT_NEAR(op->progress, 0.9 * k / steps, 1e-6) << "frame " << k;
        EXPECT_FALSE(op->done) << "frame " << k;
        EXPECT_EQ(r.world.active_scene(), "First");
        EXPECT_NE(r.world.find("Local"), nullptr);
    }
    r.frames(1);
    EXPECT_TRUE(op->done);
    EXPECT_FALSE(op->failed);
    // Only a lower bound is fixed: once the load is done, the progress may stay at 0.9 or go
    // higher.
    EXPECT_GE(op->progress, 0.9f);
    EXPECT_EQ(r.world.active_scene(), "Second");
    EXPECT_EQ(r.world.find("Keeper"), &keeper);
    EXPECT_EQ(r.world.find("Local"), nullptr);
    EXPECT_NE(r.world.find("Newcomer"), nullptr);
}

// One step is the edge case, where the progress jumps from 0 to 0.9 in a single frame.
INSTANTIATE_TEST_SUITE_P(SceneLoad, AsyncLoad, ::testing::Values(1, 3, 5),
                         [](const auto& info) { return "Over" + std::to_string(info.param) + "Frames"; });

// The name is plain, so the request is accepted and returns an operation; that the file is missing
// shows up only in later frames. done stays false after a failure, so code that waits for the end
// has to look at failed as well.
TEST(SceneLoad, FailedAsyncLoadLogsSetsFailedAndKeepsTheScene) {
    Rig r(2);
    first_scene_running(r);
    const auto op = r.world.load_scene_async("Missing");
    ASSERT_NE(op, nullptr);
    // Two frames of progress and one for the switch would be enough; the rest show that the failed
    // load does not take effect later.
    r.frames(5);
    EXPECT_TRUE(op->failed);
    EXPECT_FALSE(op->done);
    EXPECT_EQ(r.world.active_scene(), "First");
    EXPECT_NE(r.world.find("Local"), nullptr);
    ASSERT_FALSE(r.log.lines().empty());
    EXPECT_EQ(r.log.lines().back(), (r.assets.root() / "scenes/Missing.json").string() + ": cannot be read");
}

class RefusedSceneName : public ::testing::TestWithParam<const char*> {};

// All three ways of loading must apply the same name check and give the same message.
TEST_P(RefusedSceneName, IsLoggedAndLoadsNothing) {
    const std::string name = GetParam();
    Rig r;
    first_scene_running(r);
    // Files exist where the name would lead, so only the name check stands in the way.
    std::filesystem::create_directories(r.assets.root() / "scenes/a");
    // Where each name would lead without the check: "a/b" to this file, "../x" to x.json one
    // folder up, and "x.json" to x.json.json. Each holds a loadable scene, so an accepted name
    // would bring in Newcomer.
    r.assets.write("scenes/a/b.json", kSecond);
    r.assets.write("x.json", kSecond);
    r.assets.write("scenes/x.json.json", kSecond);
    const std::string refused = "scene: refused name \"" + name + "\" (letters, digits and _ only)";

    EXPECT_FALSE(r.world.load_scene(name));
    EXPECT_EQ(r.log.lines(), (Lines{refused}));
    // An asynchronous load with a refused name gives no operation at all, unlike one for a missing
    // file, which returns an operation that fails later.
    EXPECT_EQ(r.world.load_scene_async(name), nullptr);
    EXPECT_EQ(r.log.lines(), (Lines{refused, refused}));
    EXPECT_EQ(r.world.load_scene_now(name), refused);
    // Gives a load that was queued by mistake enough frames to show itself.
    r.frames(5);

    EXPECT_EQ(r.world.active_scene(), "First");
    EXPECT_NE(r.world.find("Local"), nullptr);
    EXPECT_EQ(r.world.find("Newcomer"), nullptr);
    // The journal is full of update lines after these frames, so only the one line that would
    // betray a scene change is counted.
    EXPECT_EQ(std::count(r.journal.lines.begin(), r.journal.lines.end(), "destroy Local"), 0);
}

// The names are numbered because values such as "../x" or the empty string cannot be part of a
// test name.
INSTANTIATE_TEST_SUITE_P(SceneLoad, RefusedSceneName, ::testing::Values("../x", "a/b", "", "x.json", "a b"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(SceneLoad, ObjectsWakeAndStartInFileOrderDepthFirstAndHiddenOnesWaitForActivation) {
    Rig r;
    r.scene("Ordered", R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder"}], "children": [
            {"name": "A1", "components": [{"type": "Recorder"}]},
            {"name": "Sleeper", "active": false, "components": [{"type": "Recorder"}]},
            {"name": "A2", "components": [{"type": "Recorder"}]}]},
        {"name": "B", "components": [{"type": "Recorder"}]}]})");
    ASSERT_EQ(r.world.load_scene_now("Ordered"), "");
    EXPECT_EQ(r.world.active_scene(), "Ordered");
    r.frames(1);
    // Awake and enable come in pairs, object by object, with a parent before its children. Only
    // when the whole scene is awake do the starts follow, and after them the updates. Sleeper
    // appears in none of the three groups.
    EXPECT_EQ(r.journal.take(),
              (Lines{"awake A", "enable A", "awake A1", "enable A1", "awake A2", "enable A2", "awake B", "enable B",
                     "start A", "start A1", "start A2", "start B", "update A", "update A1", "update A2", "update B"}));
    r.at("A").child("Sleeper")->set_active(true);
    // Activation wakes the object within the call, without waiting for a frame.
    EXPECT_EQ(r.journal.take(), (Lines{"awake Sleeper", "enable Sleeper"}));
}

// The position and rotation here are unlike those the test passes in, so it shows if they are not
// replaced; the scale is expected to survive. References start with "Crate" although each copy is
// renamed "Crate(Clone)", so they have to be resolved by the names in the file.
constexpr const char* kCrate = R"({"objects": [{
    "name": "Crate",
    "transform": {"position": [9, 9, 9], "rotation": [0, 45, 0], "scale": [2, 2, 2]},
    "components": [{"type": "Recorder"},
                   {"type": "Probe", "count": 1, "target": "Crate/Lid", "onUse": ["Crate/Lid.Go"]}],
    "children": [{"name": "Lid", "components": [{"type": "Recorder"}]}]}]})";

TEST(Templates, EachCopyIsNamedPlacedAndIndependentWithReferencesInsideItself) {
    Rig r;
    r.templ("Crate", kCrate);
    const Vec3 p1{1, 2, 3};
    const Vec3 p2{-4, 0, 8};
    const Quat q1 = Quat::euler({0, 90, 0});
    const Quat q2 = Quat::euler({10, 0, 30});

    GameObject* a = r.world.instantiate({"Crate"}, p1, q1);
    GameObject* b = r.world.instantiate({"Crate"}, p2, q2);

    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // Each copy wakes completely within its own instantiate call, before the next one is made.
    EXPECT_EQ(r.journal.lines, (Lines{"awake Crate(Clone)", "enable Crate(Clone)", "awake Lid", "enable Lid",
                                      "awake Crate(Clone)", "enable Crate(Clone)", "awake Lid", "enable Lid"}));
    for (auto [copy, p, q] : {std::tuple{a, p1, q1}, std::tuple{b, p2, q2}}) {
        EXPECT_EQ(copy->name(), "Crate(Clone)");
        EXPECT_EQ(copy->parent(), nullptr);
        EXPECT_EQ(copy->position(), p);
        EXPECT_EQ(copy->rotation(), q);
        EXPECT_EQ(copy->local_scale(), (Vec3{2, 2, 2}));
        GameObject* lid = copy->child("Lid");
        ASSERT_NE(lid, nullptr);
        const Probe& probe = *copy->get<Probe>();
        // Compared with this copy's own Lid. A link shared between the copies, or one into the
        // template, would fail for at least one of them.
        EXPECT_EQ(probe.target.get(), lid);
        ASSERT_EQ(probe.onUse.size(), 1u);
        EXPECT_EQ(probe.onUse[0].target.get(), lid);
    }
    // Changes one copy's field and its child's active state; the other copy must still show the
    // values from the file.
    a->get<Probe>()->count = 5;
    a->child("Lid")->set_active(false);
    EXPECT_EQ(b->get<Probe>()->count, 1);
    EXPECT_TRUE(b->child("Lid")->active_in_hierarchy());
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{a, b}));
}

struct TemplateFailure {
    // Serves both as the name passed to instantiate and as the name of the file that is written.
    const char* name;
    const char* file;      ///< the template's text; null: no file
    std::string expected;  ///< "@" stands for the assets folder
};

class TemplateRefused : public ::testing::TestWithParam<TemplateFailure> {};

// A refused template must leave no trace but one log line: a null result, no new root and an empty
// journal.
TEST_P(TemplateRefused, LogsBuildsNothingAndReturnsNull) {
    const TemplateFailure& c = GetParam();
    Rig r;
    if (c.file != nullptr) r.templ(c.name, c.file);
    r.world.create("Bystander");
    std::string expected = c.expected;
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, r.assets.root().string());

    EXPECT_EQ(r.world.instantiate({c.name}, {}, {}), nullptr);
    EXPECT_EQ(r.log.lines(), (Lines{expected}));
    EXPECT_EQ(r.world.roots().size(), 1u);
    // Two and Broken each hold a valid Recorder ahead of their fault. An empty journal therefore
    // means that nothing wakes before the whole template has been accepted.
    EXPECT_TRUE(r.journal.lines.empty());
}

// The refused name never reaches the disk, so its message has no path. NotJson holds 13
// characters, which puts the unexpected end at column 14.
const TemplateFailure kTemplateFailures[] = {
    {"Missing", nullptr, "@/templates/Missing.json: cannot be read"},
    {"../Crate", nullptr, "template: refused name \"../Crate\" (letters, digits and _ only)"},
    {"Two", R"({"objects": [{"name": "One", "components": [{"type": "Recorder"}]}, {"name": "Two"}]})",
     "templates/Two.json: a template holds exactly one object"},
    {"Broken", R"({"objects": [{"name": "Crate", "components": [{"type": "Recorder"}, {"type": "Nope"}]}]})",
     "templates/Broken.json: Crate: unknown component type \"Nope\""},
    {"NotJson", "{\"objects\": [",
     "@/templates/NotJson.json: line 1, column 14: not valid JSON: syntax error while parsing value - unexpected end "
     "of "
     "input; expected '[', '{', or a literal"},
};

INSTANTIATE_TEST_SUITE_P(Templates, TemplateRefused, ::testing::ValuesIn(kTemplateFailures),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
