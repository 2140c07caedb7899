// The frame loop and the lifecycle of objects and components.

#include "engine/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::GameObject;
using engine_test::Recorder;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Makes an object whose Recorder is added while the object is already inactive.
GameObject& recorded_inactive(Rig& r, std::string name, GameObject* parent = nullptr) {
    GameObject& o = r.world.create(std::move(name), parent);
    // Must come before the Recorder is added: on an active object the Recorder would awake at once
    // and leave its lines.
    o.set_active(false);
    o.add<Recorder>(r.journal);
    return o;
}

// Runs `act` when the Recorder on `who` reports `event` during frame `frame`.
void on(Rig& r, std::string who, std::string event, std::uint64_t frame, std::function<void()> act) {
    // This replaces the journal's one hook, so a second call drops the first. The strings and
    // `act` are moved into the hook, but whatever `act` captures by reference must live until the
    // frame has run. Frames count from 1: the first tick after the Rig is made is frame 1, from
    // its start step to its destroy step.
    r.journal.hook = [&r, who = std::move(who), event = std::move(event), frame, act = std::move(act)](
                         Recorder& rec, std::string_view e) {
        if (e == event && rec.object().name() == who && r.world.time().frame == frame) act();
    };
}

struct LifecycleCase {
    const char* name;
    std::function<void(Rig&)> script;
    Lines expected;
};

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(Lifecycle, CallbacksArriveInOrder) {
    // A fresh Rig for each case, so frame numbers start over and no objects or lines carry across.
    Rig r;
    GetParam().script(r);
    EXPECT_EQ(r.journal.lines, GetParam().expected);
}

const LifecycleCase kLifecycle[] = {
    {"CreatedActive",
     [](Rig& r) {
         r.recorded("A");
         r.frames(2);
     },
     {"awake A", "enable A", "start A", "update A", "update A"}},

    {"CreatedInactiveAwakesOnlyAtFirstActivation",
     [](Rig& r) {
         GameObject& a = recorded_inactive(r, "A");
         r.frames(1);
         a.set_active(true);
         r.frames(1);
         // Hiding and showing an object that has already started brings a disable and an enable,
         // but no second awake or start.
         a.set_active(false);
         a.set_active(true);
         r.frames(1);
     },
     {"awake A", "enable A", "start A", "update A", "disable A", "enable A", "update A"}},

    {"ActivatingAParentWakesItBeforeItsChildren",
     [](Rig& r) {
         GameObject& p = recorded_inactive(r, "P");
         // C is active itself but sits below an inactive parent, so it stays silent until P is
         // activated.
         r.recorded("C", &p);
         r.frames(1);
         p.set_active(true);
         r.frames(1);
     },
     {"awake P", "enable P", "awake C", "enable C", "start P", "start C", "update P", "update C"}},

    {"DeactivatingAParentDisablesItsChildrenFirst",
     [](Rig& r) {
         GameObject& p = r.recorded("P");
         r.recorded("C", &p);
         r.journal.take();
         p.set_active(false);
         // The frame passes while both are hidden and adds no line. No frame follows the
         // reactivation, so the expected lines end without a start.
         r.frames(1);
         p.set_active(true);
     },
     {"disable C", "disable P", "enable P", "enable C"}},

    {"DisabledComponentGetsNoUpdateAndTogglesCallbacks",
     [](Rig& r) {
         Recorder& c = *r.recorded("A").get<Recorder>();
         r.frames(1);
         c.set_enabled(false);
         // Setting the value it already has makes no callback, so one "disable A" is expected, not
         // two.
         c.set_enabled(false);
         r.frames(2);
         c.set_enabled(true);
         r.frames(1);
     },
     {"awake A", "enable A", "start A", "update A", "disable A", "enable A", "update A"}},

    {"ComponentDisabledBeforeItsFirstFrameStartsWhenEnabled",
     [](Rig& r) {
         Recorder& c = *r.recorded("A").get<Recorder>();
         // Disabled before the first frame, the component still has its start ahead of it. Two
         // frames pass without it, and it arrives in the first frame after enabling.
         c.set_enabled(false);
         r.frames(2);
         c.set_enabled(true);
         r.frames(1);
     },
     {"awake A", "enable A", "disable A", "enable A", "start A", "update A"}},

    {"DisabledComponentOnAnInactiveObjectAwakesWithoutEnable",
     [](Rig& r) {
         GameObject& a = recorded_inactive(r, "A");
         Recorder& c = *a.get<Recorder>();
         c.set_enabled(false);
         // The object's activation awakes the component although it is disabled, but brings no
         // enable or start. Hiding the object again then has no disable to report; the enable
         // comes with the last activation.
         a.set_active(true);
         r.frames(1);
         a.set_active(false);
         c.set_enabled(true);  // nothing to tell while the object is hidden
         a.set_active(true);
         r.frames(1);
     },
     {"awake A", "enable A", "start A", "update A"}},

    {"DestroyedMidFrameIsSkippedForTheRestOfTheFrameAndTheOthersRun",
     [](Rig& r) {
         for (const char* n : {"A", "B", "C", "D"}) r.recorded(n);
         r.frames(1);
         r.journal.take();
         // In frame 2 the updates go A, B, C, D. When B acts, A has had its update and C has not,
         // so C's is skipped, D's still runs, and both disable and destroy lines come at the end
         // of the frame. Frame 3 has just B and D.
         on(r, "B", "update", 2, [&r] {
             r.world.destroy(r.at("A"));
             r.world.destroy(r.at("C"));
         });
         r.frames(2);
     },
     {"update A", "update B", "update D", "disable A", "destroy A", "disable C", "destroy C", "update B", "update D"}},

    {"CreatedDuringUpdateWakesAtOnceAndStartsNextFrame",
     [](Rig& r) {
         r.recorded("A");
         // B is created in the update step, after that frame's starts are over. It awakes inside
         // A's update, and its start comes in frame 2 ahead of A's update.
         on(r, "A", "update", 1, [&r] { r.recorded("B"); });
         r.frames(2);
     },
     {"awake A", "enable A", "start A", "update A", "awake B", "enable B", "start B", "update A", "update B"}},

    {"CreatedDuringStartFirstUpdatesNextFrame",
     [](Rig& r) {
         r.recorded("A");
         // Although the start step is still going on, B does not join it and gets no update in
         // this frame either. Both wait for frame 2.
         on(r, "A", "start", 1, [&r] { r.recorded("B"); });
         r.frames(2);
     },
     {"awake A", "enable A", "start A", "awake B", "enable B", "update A", "start B", "update A", "update B"}},

    {"ComponentAddedToARunningObjectStartsNextFrame",
     [](Rig& r) {
         GameObject& a = r.recorded("A");
         r.frames(1);
         // The object now has two Recorders that both report as A. The new one awakes at once and
         // starts in the next frame, which is why that frame has one start and two updates.
         a.add<Recorder>(r.journal);
         r.frames(1);
     },
     {"awake A", "enable A", "start A", "update A", "awake A", "enable A", "start A", "update A", "update A"}},

    {"ComponentEnabledByAnEarlierStartStartsInTheSameFrame",
     [](Rig& r) {
         r.recorded("A");
         Recorder& b = *r.recorded("B").get<Recorder>();
         b.set_enabled(false);
         // Unlike an object created during the start step, B was there before the frame began.
         // Enabled in time, it gets its start in the same step and its update in the same frame.
         on(r, "A", "start", 1, [&b] { b.set_enabled(true); });
         r.frames(1);
     },
     {"awake A", "enable A", "awake B", "enable B", "disable B", "start A", "enable B", "start B", "update A",
      "update B"}},

    // Teardown mirrors wake-up: the exact reverse of the depth-first order in which the tree was
    // woken, so every child goes before its parent and later siblings before earlier ones.
    {"DestroyingAParentTearsTheTreeDownInReverseWakeOrder",
     [](Rig& r) {
         GameObject& p = r.recorded("P");
         GameObject& c1 = r.recorded("C1", &p);
         r.recorded("G", &c1);
         r.recorded("C2", &p);
         r.frames(1);
         r.journal.take();
         r.world.destroy(p);
         r.frames(1);
     },
     {"disable C2", "destroy C2", "disable G", "destroy G", "disable C1", "destroy C1", "disable P", "destroy P"}},

    {"HiddenChildrenAreDestroyedWithoutDisableAndNeverWokenOnesSilently",
     [](Rig& r) {
         GameObject& p = r.recorded("P");
         r.recorded("Shown", &p);
         // Shown first and then hidden, so it has awoken and its disable line is already written,
         // and dropped by the take below. At teardown it has just its destroy left to report.
         r.recorded("Hidden", &p).set_active(false);
         recorded_inactive(r, "Never", &p);
         r.journal.take();
         r.world.destroy(p);
         r.frames(1);
     },
     {"destroy Hidden", "disable Shown", "destroy Shown", "disable P", "destroy P"}},
};

INSTANTIATE_TEST_SUITE_P(World, Lifecycle, ::testing::ValuesIn(kLifecycle),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, StepsRunSceneChangeStartContactsUpdateSequencesDestroyCommit) {
    Rig r;
    r.scene("Next", R"({"objects": [{"name": "Arrival", "components": [{"type": "Recorder"}]}]})");
    GameObject& ball = r.recorded("Ball");
    ball.add<engine::SphereCollider>().dynamic = true;
    GameObject& zone = r.world.create("Zone");
    zone.add<engine::BoxCollider>().is_trigger = true;
    GameObject& doomed = r.recorded("Doomed");
    // Loading a scene clears what is not kept, so these three must be kept to take part in the
    // frame that changes the scene.
    for (GameObject* o : {&ball, &zone, &doomed}) r.world.keep(*o);
    ball.get<Recorder>()->start_sequence(
        engine_test::note_after(engine::next_frame(), &r.journal, &r.world, "sequence"));
    // This only asks for the change; it happens as the first step of the next frame, so Arrival
    // awakes before any start.
    ASSERT_TRUE(r.world.load_scene("Next"));
    // Both effects show up later in the same frame: Doomed loses its update and is torn down in
    // the destroy step, and the stored value brings the commit line at the very end.
    on(r, "Ball", "update", 1, [&] {
        r.world.destroy(doomed);
        r.store.set_int("written", 1);
    });
    r.journal.take();

    r.frames(1);

    // Kept objects start before the scene's, hence Ball and Doomed ahead of Arrival. Zone has no
    // Recorder and appears just as the other side of the contact.
    EXPECT_EQ(r.journal.take(), (Lines{"awake Arrival", "enable Arrival", "start Ball", "start Doomed", "start Arrival",
                                       "trigger Ball Zone", "update Ball", "update Arrival", "sequence @1",
                                       "disable Doomed", "destroy Doomed", "commit"}));
}

TEST(Frame, DeltaIsTheRealStepTimesTheScale) {
    Rig r;
    r.world.time().scale = 0.5f;
    r.world.tick(0.1);
    // With a scale of zero, the frame number and real time go on while game time stands still:
    // time stays at 0.1 * 0.5 = 0.05 and real time reaches 0.1 + 0.2. That sum is not exactly 0.3
    // in binary, so the comparison allows for rounding.
    r.world.time().scale = 0.0f;
    r.world.tick(0.2);
    const engine::Time& t = r.world.time();
    EXPECT_EQ(t.frame, 2u);
    EXPECT_DOUBLE_EQ(t.delta, 0.0);
    EXPECT_DOUBLE_EQ(t.real_delta, 0.2);
    EXPECT_DOUBLE_EQ(t.time, 0.05);
    EXPECT_DOUBLE_EQ(t.real_time, 0.3);
}

TEST(Destroy, HandlesAndReferencesGoStaleAtTheEndOfTheFrameNotBefore) {
    Rig r;
    GameObject& a = r.recorded("A");
    const engine::Handle h = a.handle();
    const engine::ObjectRef ref(&a);
    const engine::Ref<Recorder> component(a.get<Recorder>());
    r.world.destroy(a);
    // Destroying twice is allowed and has no further effect; the journal shows one disable and one
    // destroy.
    r.world.destroy(a);

    EXPECT_TRUE(a.pending_destroy());
    // The component counts as inactive from the moment of marking, although its disable callback
    // waits for the end of the frame. The handle still resolves until then.
    EXPECT_FALSE(a.get<Recorder>()->is_active_and_enabled());
    EXPECT_EQ(r.world.resolve(h), &a);

    r.frames(1);
    EXPECT_EQ(r.world.resolve(h), nullptr);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(component.get(), nullptr);
    // A newcomer may take the freed place; the old handle must not name it.
    r.world.create("B");
    EXPECT_EQ(r.world.resolve(h), nullptr);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(r.journal.lines, (Lines{"awake A", "enable A", "disable A", "destroy A"}));
}

TEST(Destroy, OnDestroyMayDestroyOthersInTheSameStep) {
    Rig r;
    r.recorded("A");
    GameObject& b = r.recorded("B");
    const engine::Handle hb = b.handle();
    // B is marked while the destroy step of frame 1 is already running. No further frame follows,
    // so that same step has to take B as well.
    on(r, "A", "destroy", 1, [&] { r.world.destroy(b); });
    r.world.destroy(r.at("A"));
    r.frames(1);
    EXPECT_EQ(r.world.resolve(hb), nullptr);
    EXPECT_EQ(r.world.roots().size(), 0u);
}

TEST(Destroy, ObjectMovedOutOfADoomedTreeStillGoesAtTheEndOfTheFrame) {
    Rig r;
    GameObject& p = r.recorded("P");
    GameObject& c = r.recorded("C", &p);
    const engine::Handle hc = c.handle();
    r.frames(1);
    r.journal.take();
    r.world.destroy(p);
    // The mark reached C when its parent was destroyed, and moving it to the root does not lift
    // it. As the two are now separate trees, P goes before C instead of the child going first.
    c.set_parent(nullptr);
    ASSERT_TRUE(c.pending_destroy());

    r.frames(1);

    EXPECT_EQ(r.world.resolve(hc), nullptr);
    EXPECT_EQ(r.world.roots().size(), 0u);
    EXPECT_EQ(r.journal.lines, (Lines{"disable P", "destroy P", "disable C", "destroy C"}));
}

TEST(Destroy, ObjectHungBelowADyingParentByItsCallbacksGoesWithIt) {
    Rig r;
    GameObject& p = r.recorded("P");
    // Late is created while P is being torn down. It awakes and enables as usual, then goes in the
    // same step, without a start or an update.
    on(r, "P", "destroy", 1, [&] { r.recorded("Late", &p); });
    r.world.destroy(p);
    r.frames(1);
    EXPECT_EQ(r.world.roots().size(), 0u);
    EXPECT_EQ(r.world.find("Late"), nullptr);
    EXPECT_EQ(r.journal.lines, (Lines{"awake P", "enable P", "disable P", "destroy P", "awake Late", "enable Late",
                                      "disable Late", "destroy Late"}));
}

// Many roots, as a large scene has: the lists of roots are mended root by root as they go, and
// the order of the callbacks must not depend on how many there are. Kept roots go first, then
// the scene's, each tree children first; a hidden root gets no on_disable.
TEST(Teardown, AWorldOfManyRootsEndsInVisitingOrderChildrenFirst) {
    constexpr int kRoots = 3000;
    Rig r;
    auto world = std::make_unique<engine::World>(r.registry, r.store, r.log,
                                                 engine::WorldOptions{.assets = r.assets.root()});
    Lines kept;
    Lines scene;
    for (int i = 0; i < kRoots; ++i) {
        const std::string name = "R" + std::to_string(i);
        GameObject& root = world->create(name);
        root.add<Recorder>(r.journal);
        Lines tree;
        if (i % 7 == 0) {
            world->create("C" + std::to_string(i), &root).add<Recorder>(r.journal);
            tree = {"disable C" + std::to_string(i), "destroy C" + std::to_string(i)};
        }
        if (i % 11 == 0) {
            root.set_active(false);
            // Hiding the root disables the child as well, before the teardown.
            tree.erase(std::remove(tree.begin(), tree.end(), "disable C" + std::to_string(i)), tree.end());
        } else {
            tree.push_back("disable " + name);
        }
        tree.push_back("destroy " + name);
        if (i % 500 == 250) world->keep(root);
        Lines& into = i % 500 == 250 ? kept : scene;
        into.insert(into.end(), tree.begin(), tree.end());
    }
    world->tick();
    ASSERT_EQ(world->roots().size(), static_cast<std::size_t>(kRoots));
    r.journal.take();

    world.reset();

    Lines expected = kept;
    expected.insert(expected.end(), scene.begin(), scene.end());
    EXPECT_EQ(r.journal.lines, expected);
}

// A scene of many roots replaced by another: the old one goes in file order before the new one
// wakes, and an on_destroy that destroys a root further on still sees the roots as they are.
TEST(Teardown, ASceneOfManyRootsIsReplacedInFileOrder) {
    constexpr int kRoots = 2000;
    Rig r;
    std::string objects;
    for (int i = 0; i < kRoots; ++i) {
        objects += (i == 0 ? "" : ",") + std::string(R"({"name": "S)") + std::to_string(i) +
                   R"(", "components": [{"type": "Recorder"}]})";
    }
    r.scene("Many", R"({"objects": [)" + objects + "]}");
    r.scene("Next", R"({"objects": [{"name": "N", "components": [{"type": "Recorder"}]}]})");
    ASSERT_EQ(r.world.load_scene_now("Many"), "");
    r.frames(1);
    r.journal.take();
    std::size_t roots_seen = 0;
    r.journal.hook = [&](Recorder& rec, std::string_view event) {
        if (event == "destroy" && rec.object().name() == "S10") {
            roots_seen = r.world.roots().size();
            r.world.destroy(*r.world.find("S20"));
        }
    };

    ASSERT_EQ(r.world.load_scene_now("Next"), "");

    Lines expected;
    for (int i = 0; i < kRoots; ++i) {
        expected.push_back("disable S" + std::to_string(i));
        expected.push_back("destroy S" + std::to_string(i));
    }
    expected.insert(expected.end(), {"awake N", "enable N"});
    EXPECT_EQ(r.journal.lines, expected);
    EXPECT_EQ(roots_seen, static_cast<std::size_t>(kRoots - 10)) << "S0 to S9 are gone, S10 is going";
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{r.world.find("N")}));
}

// Roots destroyed in one frame in any order (first ones, last ones, ones in between, a kept
// one) leave the others in their order, however the list is mended.
TEST(Teardown, RootsDestroyedFromBothEndsAndBetweenLeaveTheRestInOrder) {
    constexpr int kRoots = 300;
    Rig r;
    std::vector<GameObject*> all;
    for (int i = 0; i < kRoots; ++i) all.push_back(&r.world.create("R" + std::to_string(i)));
    r.world.keep(*all[5]);
    r.world.keep(*all[150]);
    std::vector<bool> doomed(kRoots, false);
    for (int i = 0; i < 120; ++i) doomed[static_cast<std::size_t>(i)] = true;           // from the front
    for (int i = kRoots - 40; i < kRoots; ++i) doomed[static_cast<std::size_t>(i)] = true;  // from the back
    for (int i = 130; i < 200; i += 3) doomed[static_cast<std::size_t>(i)] = true;      // in between
    doomed[150] = true;
    std::vector<GameObject*> expected;
    for (int i = 0; i < kRoots; ++i) {
        if (!doomed[static_cast<std::size_t>(i)]) expected.push_back(all[static_cast<std::size_t>(i)]);
    }
    // The order of the destroy calls mixes the ends.
    for (int lo = 0, hi = kRoots - 1; lo <= hi; ++lo, --hi) {
        if (doomed[static_cast<std::size_t>(hi)]) r.world.destroy(*all[static_cast<std::size_t>(hi)]);
        if (lo != hi && doomed[static_cast<std::size_t>(lo)]) r.world.destroy(*all[static_cast<std::size_t>(lo)]);
    }

    r.frames(1);

    EXPECT_EQ(engine_test::roots_of(r.world), expected);
    // The lists still take newcomers and keeps at their places.
    GameObject& late = r.world.create("Late");
    r.world.keep(*expected.back());
    expected.pop_back();
    std::vector<GameObject*> now = {all[kRoots - 41]};
    now.insert(now.end(), expected.begin(), expected.end());
    now.push_back(&late);
    EXPECT_EQ(engine_test::roots_of(r.world), now);
}

TEST(Messages, SendMessageUpwardsReachesTheObjectThenEachParentAndNothingElse) {
    Rig r;
    GameObject& p = r.recorded("P");
    GameObject& c = r.recorded("C", &p);
    c.add<Recorder>(r.journal);  // two receivers on one object
    GameObject& g = r.recorded("G", &c);
    // Below and Sibling both have Recorders but are not on the way up from G, so a line from
    // either would show the message straying. Sibling appears in the expected lines only as the
    // argument.
    r.recorded("Below", &g);
    GameObject& sibling = r.recorded("Sibling", &p);
    r.journal.take();

    // The message is delivered within the call, so no frame is needed before looking at the
    // journal.
    r.world.send_message_upwards(g, "Hit", &sibling);

    EXPECT_EQ(r.journal.lines, (Lines{"message G Hit Sibling", "message C Hit Sibling", "message C Hit Sibling",
                                      "message P Hit Sibling"}));
}

TEST(Messages, NoReceiverIsNeeded) {
    Rig r;
    GameObject& p = r.world.create("P");
    p.add<engine::Text>();
    GameObject& bare = r.world.create("Bare", &p);
    // Neither the object without components nor the parent with a Text handles the message. That
    // is no error, so nothing is logged.
    r.world.send_message_upwards(bare, "Nobody");
    EXPECT_TRUE(r.log.lines().empty());
    EXPECT_TRUE(r.journal.lines.empty());
}

}  // namespace
