// A world in the middle of a step refuses what would free or reorder what the step walks: a
// scene built at once, a nested tick, an object moved under its own descendant. Each refusal is
// one log line and no change; the frame goes on.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::GameObject;
using engine::Sequence;
using engine::World;
using engine_test::Journal;
using engine_test::Recorder;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Builds small scenes in a Rig, makes a forbidden call at a chosen moment, and checks the returned
// refusal against what the log, the journal and the object tree show afterwards. The moment is
// picked through the journal's hook, which receives a recorder and an event name, so a test
// matches both and acts from inside the engine's own callback. Tests that compare journal lines
// first run a frame and empty the journal, which leaves only the lines of the frame under test.
// The parameterized suite repeats one check at several points of a step, and the single tests
// cover view walks, scene building, world teardown, nested ticks and re-parenting.
constexpr const char* kThree = R"({"objects": [
    {"name": "A", "components": [{"type": "Recorder"}]},
    {"name": "B", "components": [{"type": "Recorder"}]},
    {"name": "C", "components": [{"type": "Recorder"}]}]})";
constexpr const char* kOther = R"({"objects": [{"name": "D", "components": [{"type": "Recorder"}]}]})";

// Gives the exact text that load_scene_now both returns and logs, so one helper serves both
// comparisons. An empty return from load_scene_now means success, so a refusal can never be
// mistaken for it.
std::string refusal(const std::string& scene, const std::string& why) {
    return "scene: load_scene_now(\"" + scene + "\") refused " + why +
           "; load_scene switches at the start of the next frame";
}

// The scene "Three" loaded and run for a frame, the journal and the log empty.
void three_running(Rig& r) {
    r.scene("Three", kThree);
    r.scene("Other", kOther);
    ASSERT_EQ(r.world.load_scene_now("Three"), "");
    // Uses up the start events of the new components. Without this frame they would stand in the
    // journal beside the updates that the tests compare.
    r.frames(1);
    r.journal.take();
    r.log.clear_recorded();
}

// Takes act by value so that the coroutine keeps its own copy; a reference would dangle once the
// arranging lambda has returned. The co_await puts act past the first suspension, so the frame
// step runs it when it resumes the sequence, not start_sequence.
Sequence call_after_a_frame(std::function<void()> act) {
    co_await engine::next_frame();
    act();
}

struct StepCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters that
    // gtest accepts there.
    const char* name;
    /// Arranges for `call` to run at one point of the next frame, on the Recorder of A.
    std::function<void(Rig&, std::function<void()> call)> arrange;
    const char* scene_after = "Three";  ///< the scene that frame ends in, as it would anyway
};

class LoadSceneNowInAStep : public ::testing::TestWithParam<StepCase> {};

// The crash this pins: a component's update built a scene at once, which freed the components
// that the update loop was walking.
TEST_P(LoadSceneNowInAStep, IsRefusedWithALogLineAndTheFrameGoesOnUntouched) {
    Rig r;
    three_running(r);
    // A marker that matches neither a success nor a refusal: if the arranged moment never comes,
    // the comparison below fails and shows why.
    std::string answer = "not called";
    // Only arms the call. It runs inside the frames(1) below, and it holds references to r and
    // answer, which both outlive that frame.
    GetParam().arrange(r, [&] { answer = r.world.load_scene_now("Other"); });

    r.frames(1);

    EXPECT_EQ(answer, refusal("Other", "during a frame step"));
    EXPECT_EQ(r.world.active_scene(), GetParam().scene_after);
    // B is in "Three" and in "Arriving", and D is only in "Other", so these two checks together
    // show that the old objects stayed and nothing of the refused scene was built.
    EXPECT_NE(r.world.find("B"), nullptr);
    EXPECT_EQ(r.world.find("D"), nullptr);
    EXPECT_EQ(r.log.lines(), (Lines{refusal("Other", "during a frame step")}));
    // The next frames run as ever, and a deferred load still works.
    r.journal.hook = nullptr;
    // True means only that the request was accepted. The switch comes at the start of the first of
    // the two frames, and the second runs wholly in the new scene.
    ASSERT_TRUE(r.world.load_scene("Other"));
    r.frames(2);
    EXPECT_EQ(r.world.active_scene(), "Other");
}

const StepCase kStepCases[] = {
    {"FromUpdate",
     [](Rig& r, std::function<void()> call) {
         // Copies call into the hook, because the parameter is gone by the time the frame runs.
         r.journal.hook = [call](Recorder& rec, std::string_view e) {
             if (e == "update" && rec.object().name() == "A") call();
         };
     }},
    {"FromStart",
     [](Rig& r, std::function<void()> call) {
         // The first Recorder of A already started in three_running, so only a newly added one can
         // still give a start event.
         r.at("A").add<Recorder>(r.journal);  // starts in the next frame's start step
         r.journal.hook = [call](Recorder& rec, std::string_view e) {
             if (e == "start" && rec.object().name() == "A") call();
         };
     }},
    {"FromATriggerEnter",
     [](Rig& r, std::function<void()> call) {
         // Neither object is given a position, so the sphere and the box overlap from the outset.
         // The hook answers only to A, which keeps an event on B from making a second call and a
         // second log line.
         auto& ball = r.at("A").add<engine::SphereCollider>();
         ball.dynamic = true;
         r.at("B").add<engine::BoxCollider>().is_trigger = true;
         r.journal.hook = [call](Recorder& rec, std::string_view e) {
             if (e == "trigger" && rec.object().name() == "A") call();
         };
     }},
    {"FromASequence",
     [](Rig& r, std::function<void()> call) { r.at("A").get<Recorder>()->start_sequence(call_after_a_frame(call)); }},
    {"FromOnDestroyAtTheEndOfTheFrame",
     [](Rig& r, std::function<void()> call) {
         // The destroy is only queued here: on_destroy runs in the coming frame, after the hook
         // below is in place. C is the one to go because the test still looks for B afterwards.
         r.world.destroy(r.at("C"));
         r.journal.hook = [call](Recorder& rec, std::string_view e) {
             if (e == "destroy" && rec.object().name() == "C") call();
         };
     }},
    {"FromAwakeOfASceneArrivingAtTheStartOfTheFrame",
     [](Rig& r, std::function<void()> call) {
         // Needs an A to make the call from its awake and a B for the test to find afterwards. The
         // scene is being built at that moment too, yet the expected reason is still "during a
         // frame step", so the step is the reason reported when both hold.
         r.scene("Arriving", R"({"objects": [
             {"name": "A", "components": [{"type": "Recorder"}]},
             {"name": "B", "components": [{"type": "Recorder"}]}]})");
         ASSERT_TRUE(r.world.load_scene("Arriving"));
         r.journal.hook = [call](Recorder& rec, std::string_view e) {
             if (e == "awake" && rec.object().name() == "A") call();
         };
     },
     "Arriving"},
};

// Names each instance after its case, for example
// StepGuard/LoadSceneNowInAStep.IsRefusedWithALogLineAndTheFrameGoesOnUntouched/FromUpdate.
INSTANTIATE_TEST_SUITE_P(StepGuard, LoadSceneNowInAStep, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepGuard, LoadSceneNowFromAnUpdateLeavesTheRestOfTheUpdateStepToRun) {
    Rig r;
    three_running(r);
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e == "update" && rec.object().name() == "A") (void)r.world.load_scene_now("Other");
    };
    r.frames(1);
    // B and C update after A's refused call, so the loop went on over the same live components.
    EXPECT_EQ(r.journal.lines, (Lines{"update A", "update B", "update C"}));
}

TEST(StepGuard, LoadSceneNowWhileAViewIsWalkedIsRefused) {
    Rig r;
    three_running(r);
    std::vector<std::string> seen;
    // No tick is running here, so the walk alone causes the refusal. The view lives as long as the
    // loop does, which is why the same call succeeds right after it.
    for (Recorder* rec : r.world.view<Recorder>()) {
        seen.push_back(rec->object().name());
        EXPECT_EQ(r.world.load_scene_now("Other"), refusal("Other", "while a component view is walked"));
    }
    EXPECT_EQ(seen, (Lines{"A", "B", "C"}));
    EXPECT_EQ(r.world.active_scene(), "Three");
    // Once the walk is over, building at once works again.
    EXPECT_EQ(r.world.load_scene_now("Other"), "");
    EXPECT_EQ(r.world.active_scene(), "Other");
}

TEST(StepGuard, LoadSceneNowFromAwakeWhileAnotherSceneIsBuiltIsRefused) {
    Rig r;
    r.scene("First", R"({"objects": [{"name": "Opener", "components": [{"type": "Recorder"}]},
                                     {"name": "Second", "components": [{"type": "Recorder"}]}]})");
    r.scene("Other", kOther);
    std::string answer;
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e == "awake" && rec.object().name() == "Opener") answer = r.world.load_scene_now("Other");
    };
    // The hook must be set before this call, since awake runs inside it. The inner call is refused
    // while the outer one still returns an empty string.
    ASSERT_EQ(r.world.load_scene_now("First"), "");
    EXPECT_EQ(answer, refusal("Other", "while a scene is being built"));
    EXPECT_EQ(r.world.active_scene(), "First");
    EXPECT_NE(r.world.find("Second"), nullptr) << "the load under way is not half undone";
}

// Builds a scene at once from its on_destroy.
class LoadsInOnDestroy final : public engine::Component {
public:
    static constexpr std::string_view kType = "LoadsInOnDestroy";
    // Must be set before the component is destroyed, as on_destroy writes through it unchecked,
    // and the string must outlive the world.
    std::string* answer = nullptr;
    void on_destroy() override { *answer = world().load_scene_now("Other"); }
};

TEST(StepGuard, LoadSceneNowFromOnDestroyWhileTheWorldIsDestroyedIsRefused) {
    Rig r;
    r.scene("Other", kOther);
    std::string answer;
    {
        // A second world in its own block, so that the closing brace destroys it while answer,
        // declared outside, is still there to be read. It borrows the rig's registry, store and
        // log, which outlive it.
        World world(r.registry, r.store, r.log, engine::WorldOptions{.assets = r.assets.root()});
        world.create("Leaving").add<LoadsInOnDestroy>().answer = &answer;
        world.create("Sibling").add<engine::Text>();
    }
    EXPECT_EQ(answer, refusal("Other", "while the world is destroyed"));
}

TEST(StepGuard, TickFromInsideAnUpdateIsRefusedAndTheFrameRunsOnce) {
    Rig r;
    three_running(r);
    const std::uint64_t frame = r.world.time().frame;
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e == "update" && rec.object().name() == "B") r.world.tick();
    };
    r.frames(1);
    // A nested tick that ran would have made this frame + 2.
    EXPECT_EQ(r.world.time().frame, frame + 1);
    EXPECT_EQ(r.journal.lines, (Lines{"update A", "update B", "update C"}));
    EXPECT_EQ(r.log.lines(), (Lines{"world: tick refused during a frame step; the frame did not run"}));
}

TEST(StepGuard, InStepIsTrueOnlyWhileATickRuns) {
    Rig r;
    bool inside = false;
    r.recorded("A");
    r.journal.hook = [&](Recorder&, std::string_view e) {
        if (e == "update") inside = r.world.in_step();
    };
    EXPECT_FALSE(r.world.in_step());
    // The hook overwrites inside at each update, so the check below sees the value from the last
    // of the two frames.
    r.frames(2);
    EXPECT_TRUE(inside);
    EXPECT_FALSE(r.world.in_step());
}

// ---- Re-parenting ----

// The crash this pins: an object moved under its own descendant recursed until the stack ran out.
TEST(SetParent, UnderItsOwnDescendantIsRefusedWithALogLineAndNoChange) {
    Rig r;
    GameObject& a = r.recorded("A");
    GameObject& b = r.recorded("B", &a);
    GameObject& c = r.recorded("C", &b);
    r.frames(1);
    r.journal.take();

    // The two calls cover both depths: C is a grandchild of A and a direct child of B.
    EXPECT_FALSE(a.set_parent(&c));
    EXPECT_FALSE(b.set_parent(&c));

    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(b.parent(), &a);
    EXPECT_EQ(c.parent(), &b);
    EXPECT_EQ(a.children(), (std::vector<GameObject*>{&b}));
    // Catches a move that detaches the object first and is refused afterwards: B would then show
    // up as a root, or A would be missing.
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&a}));
    EXPECT_EQ(r.log.lines(),
              (Lines{"object: \"A\" cannot move under \"A/B/C\", its own descendant; nothing changed",
                     "object: \"A/B\" cannot move under \"A/B/C\", its own descendant; nothing changed"}));
    // Walks the tree once more to show that it is still a plain chain, updated parent first.
    r.frames(1);
    EXPECT_EQ(r.journal.lines, (Lines{"update A", "update B", "update C"}));
    EXPECT_EQ(r.world.find("C"), &c);
}

TEST(SetParent, UnderItselfIsRefused) {
    Rig r;
    GameObject& a = r.world.create("A");
    EXPECT_FALSE(a.set_parent(&a));
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_EQ(r.log.lines(), (Lines{"object: \"A\" cannot be its own parent; nothing changed"}));
}

TEST(SetParent, UnderAnObjectOfAnotherWorldIsRefused) {
    Rig r;
    // Shares the rig's log, so the refusal is found there whichever world writes it. Declared
    // after r, it is destroyed before the registry, store and log it uses.
    World other(r.registry, r.store, r.log, engine::WorldOptions{.assets = r.assets.root()});
    GameObject& a = r.world.create("A");
    GameObject& x = other.create("X");
    EXPECT_FALSE(a.set_parent(&x));
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_TRUE(x.children().empty());
    EXPECT_EQ(r.log.lines(), (Lines{"object: \"A\" cannot move under \"X\" of another world; nothing changed"}));
}

TEST(SetParent, UnderASiblingOrBackToTheRootIsAllowed) {
    Rig r;
    GameObject& a = r.world.create("A");
    GameObject& b = r.world.create("B");
    EXPECT_TRUE(b.set_parent(&a));
    // Moving to the present parent counts as success; false is kept for refusals.
    EXPECT_TRUE(b.set_parent(&a)) << "already there";
    EXPECT_EQ(b.parent(), &a);
    EXPECT_TRUE(b.set_parent(nullptr));
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&a, &b}));
    EXPECT_TRUE(r.log.lines().empty());
}

TEST(SetParent, DuringUpdateTheFrameKeepsItsOrderAndTheNextUsesTheNewOne) {
    Rig r;
    GameObject& a = r.recorded("A");
    r.recorded("B");
    GameObject& c = r.recorded("C");
    r.frames(1);
    r.journal.take();
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        // The frame run above was number 1, so the move happens in the second frame only and is
        // not repeated in the third.
        if (e == "update" && rec.object().name() == "B" && r.world.time().frame == 2) {
            EXPECT_TRUE(c.set_parent(&a));
        }
    };
    r.frames(1);
    EXPECT_EQ(r.journal.take(), (Lines{"update A", "update B", "update C"}));
    r.frames(1);
    // C is now a child of A, and children come right after their parent, so it overtakes the root
    // B.
    EXPECT_EQ(r.journal.take(), (Lines{"update A", "update C", "update B"}));
}

TEST(SetParent, DuringUpdateUnderAHiddenParentSkipsTheMovedObjectsUpdateAtOnce) {
    Rig r;
    GameObject& shelf = r.world.create("Shelf");
    shelf.set_active(false);
    r.recorded("A");
    GameObject& b = r.recorded("B");
    r.frames(1);
    r.journal.take();
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e == "update" && rec.object().name() == "A") {
            EXPECT_TRUE(b.set_parent(&shelf));
        }
    };
    r.frames(1);
    // The line "update A" is written before the hook runs, and the move then disables B at once,
    // inside set_parent. The order of a frame is fixed, but whether an object is active is still
    // looked at when its turn comes, so no "update B" follows.
    EXPECT_EQ(r.journal.lines, (Lines{"update A", "disable B"}));
}

}  // namespace
