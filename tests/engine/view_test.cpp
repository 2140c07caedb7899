// Typed queries over a world: view<T>, view_all<T>, find_component<T>, and roots().

#include "engine/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <new>
#include <ranges>
#include <string>
#include <vector>

#include "engine/fixtures/world_access.h"
#include "engine/fixtures/world_rig.h"
#include "support/allocation_count.h"

namespace {

using engine::Collider;
using engine::GameObject;
using engine::Text;
using engine::WorldTestAccess;
using engine_test::Recorder;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// The lambda becomes a std::function before this function is entered, so an allocation made by
// that conversion stays out of the count.
long allocations_during(const std::function<void()>& run) { return allocation_count::during(run); }

// The names of the objects whose components a range yields, in order.
template <class Range>
Lines owners(Range&& range) {
    // A view passed as a temporary lives until the end of the caller's full expression, so it
    // outlasts this loop.
    Lines out;
    for (auto* c : range) out.push_back(c->object().name());
    return out;
}

// Kept K, then the scene: P with children C1 (with G) and C2, then Q. A Text on each.
struct Tree {
    // K is created last and gets its Text last, yet is visited first because it is kept. A list in
    // order of creation would end with K, which the order checks would notice.
    explicit Tree(Rig& r) {
        scene_p = &r.world.create("P");
        GameObject& c1 = r.world.create("C1", scene_p);
        r.world.create("G", &c1);
        r.world.create("C2", scene_p);
        r.world.create("Q");
        kept = &r.world.create("K");
        r.world.keep(*kept);
        for (const char* name : {"P", "C1", "G", "C2", "Q", "K"}) r.at(name).add<Text>();
    }
    GameObject* scene_p;
    GameObject* kept;
};

TEST(View, YieldsActiveEnabledComponentsKeptFirstThenTheSceneDepthFirst) {
    Rig r;
    Tree t(r);
    EXPECT_EQ(owners(r.world.view<Text>()), (Lines{"K", "P", "C1", "G", "C2", "Q"}));

    // Three ways to be skipped: C1 is inactive and takes G with it, though G's own flag is
    // untouched; Q stays active with its Text disabled; K is marked for destruction but still
    // there, since no frame has run. P and C2 remain.
    r.at("C1").set_active(false);
    r.at("Q").get<Text>()->set_enabled(false);
    r.world.destroy(*t.kept);
    EXPECT_EQ(owners(r.world.view<Text>()), (Lines{"P", "C2"})) << "hidden, disabled and doomed ones are skipped";
    EXPECT_EQ(owners(r.world.view_all<Text>()), (Lines{"K", "P", "C1", "G", "C2", "Q"})) << "view_all sees them all";
}

TEST(View, YieldsDerivedTypesAndSeveralComponentsOfOneObjectInTheOrderTheyWereAdded) {
    Rig r;
    GameObject& a = r.world.create("A");
    // A Text sits between the two colliders of A, so the query has to pass over it and still go on
    // to the second one.
    a.add<engine::SphereCollider>();
    a.add<Text>();
    a.add<engine::BoxCollider>();
    r.world.create("B").add<engine::BoxCollider>();
    Lines kinds;
    for (Collider* c : r.world.view<Collider>())
        kinds.push_back(c->object().name() + ":" + std::string(c->type_name()));
    EXPECT_EQ(kinds, (Lines{"A:SphereCollider", "A:BoxCollider", "B:BoxCollider"}));
}

TEST(View, IsEmptyWhenNoComponentOfTheTypeIsActive) {
    Rig r;
    EXPECT_TRUE(r.world.view<Text>().empty());
    // One Text exists but is disabled, so view is empty while view_all is not.
    r.world.create("A").add<Text>().set_enabled(false);
    EXPECT_TRUE(r.world.view<Text>().empty());
    EXPECT_FALSE(r.world.view_all<Text>().empty());
}

TEST(View, SkipsAComponentThatAnEarlierOneHidesDuringTheWalk) {
    Rig r;
    Tree t(r);
    Lines seen;
    for (Text* text : r.world.view<Text>()) {
        seen.push_back(text->object().name());
        // C1 comes right after P, so it is hidden just before the walk would reach it. Whether a
        // component is active is therefore judged on arrival, not when the view is made; G goes
        // with its parent.
        if (text->object().name() == "P") r.at("C1").set_active(false);
    }
    EXPECT_EQ(seen, (Lines{"K", "P", "C2", "Q"}));
}

TEST(View, DoesNotVisitWhatTheWalkCreatesButTheNextViewDoes) {
    Rig r;
    Tree t(r);
    Lines seen;
    for (Text* text : r.world.view<Text>()) {
        seen.push_back(text->object().name());
        // New becomes the last child of P, which puts it directly after C2, where the walk now
        // stands. The walk still goes on to Q, and New appears in its place with the next view.
        if (text->object().name() == "C2") r.world.create("New", t.scene_p).add<Text>();
    }
    EXPECT_EQ(seen, (Lines{"K", "P", "C1", "G", "C2", "Q"}));
    EXPECT_EQ(owners(r.world.view<Text>()), (Lines{"K", "P", "C1", "G", "C2", "New", "Q"}));
}

TEST(View, ANestedViewAfterAChangeSeesTheWorldAsItIsNow) {
    Rig r;
    Tree t(r);
    Lines inner;
    for (Text* text : r.world.view<Text>()) {
        // K comes first, so the changes below are made once, at the start of the outer walk, with
        // the rest of its list still ahead.
        if (text->object().name() != "K") continue;
        r.world.create("New").add<Text>();
        // P leaves the scene's roots and hangs below Q with its whole subtree. The roots are then
        // Q and New, which gives K, Q, P, C1, G, C2, New.
        t.scene_p->set_parent(&r.at("Q"));
        // The inner view is made while the outer walk is still under way. It must show the new
        // order without upsetting the outer one.
        inner = owners(r.world.view<Text>());
    }
    EXPECT_EQ(inner, (Lines{"K", "Q", "P", "C1", "G", "C2", "New"}));
    EXPECT_EQ(owners(r.world.view<Text>()), inner) << "and the next one, rebuilt, agrees";
}

TEST(FindComponent, SeesAnObjectCreatedEarlierInTheSameUpdate) {
    Rig r;
    r.recorded("A");
    r.recorded("B");
    r.frames(1);
    Text* found = nullptr;
    r.journal.hook = [&](Recorder& rec, std::string_view e) {
        if (e != "update") return;
        // A updates before B, so the Label made here exists when B asks later in the same step.
        // The object needs no further frame to be found.
        if (rec.object().name() == "A") r.world.create("Label").add<Text>();
        if (rec.object().name() == "B") found = r.world.find_component<Text>();
    };
    r.frames(1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->object().name(), "Label");
}

TEST(FindComponent, IsTheFirstActiveEnabledOneInVisitingOrder) {
    Rig r;
    Tree t(r);
    EXPECT_EQ(r.world.find_component<Text>()->object().name(), "K");
    // With K's Text disabled the search moves on to the next in visiting order, P. A type that
    // nothing carries gives null.
    t.kept->get<Text>()->set_enabled(false);
    EXPECT_EQ(r.world.find_component<Text>()->object().name(), "P");
    EXPECT_EQ(r.world.find_component<engine::Button>(), nullptr);
}

TEST(View, AskedAgainWithNothingChangedRebuildsNothingAndAllocatesNothing) {
    Rig r;
    Tree t(r);
    (void)owners(r.world.view<Text>());  // first query of the type after the change
    (void)r.world.find_component<Text>();
    // Taken after the warm-up queries, because the first ones after a change may still rebuild and
    // allocate.
    const std::uint64_t generation = WorldTestAccess::order_generation(r.world);
    int count = 0;
    EXPECT_EQ(allocations_during([&] {
                  for (int i = 0; i < 10; ++i) {
                      for (Text* text : r.world.view<Text>()) count += text != nullptr;
                      for (Text* text : r.world.view_all<Text>()) count += text != nullptr;
                      count += r.world.find_component<Text>() != nullptr;
                      for (GameObject* root : r.world.roots()) count += root != nullptr;
                  }
              }),
              0);
    // Each round counts 6 Texts from view, 6 from view_all, 1 from find_component and the 3 roots
    // K, P and Q: 16, so 160 in ten rounds. This shows that the measured loops really walked
    // something.
    EXPECT_EQ(count, 10 * (6 + 6 + 1 + 3));
    EXPECT_EQ(WorldTestAccess::order_generation(r.world), generation);
    // Creating the object and adding its Text are two changes, yet the generation moves by one
    // over both and the query after them.
    r.world.create("Later").add<Text>();
    (void)r.world.find_component<Text>();
    EXPECT_EQ(WorldTestAccess::order_generation(r.world), generation + 1) << "a change rebuilds once";
}

TEST(View, TheUpdateStepOfAQuietFrameAllocatesNothingWithQueries) {
    Rig r;
    Tree t(r);
    r.recorded("Asker");
    // These frames take Asker through its start, so the frames measured later hold a plain update.
    r.frames(2);
    int seen = 0;
    r.journal.hook = [&](Recorder&, std::string_view e) {
        if (e != "update") return;
        for (Text* text : r.world.view<Text>()) seen += text != nullptr;
        seen += r.world.find_component<Text>() != nullptr;
    };
    r.frames(1);  // the first query of a type after a change fills its list
    seen = 0;
    r.journal.take();
    const std::uint64_t generation = WorldTestAccess::order_generation(r.world);
    // The journal's lines allocate; only the queries are measured, against a frame without them.
    std::function<void(Recorder&, std::string_view)> quiet = [](Recorder&, std::string_view) {};
    // Swapping parks the querying hook in quiet and puts a hook that does nothing in its place;
    // the second swap brings it back. Both happen outside the measured stretches.
    std::swap(quiet, r.journal.hook);
    const long without = allocations_during([&] { r.frames(1); });
    std::swap(quiet, r.journal.hook);
    const long with = allocations_during([&] { r.frames(1); });
    EXPECT_EQ(with, without);
    // Asker has the one Recorder, so the hook asks once in the measured frame: 6 Texts from the
    // view and 1 from find_component. The frame without queries adds nothing.
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(WorldTestAccess::order_generation(r.world), generation);
}

// ---- roots() ----

// Both ranges work with the standard range algorithms.
static_assert(std::ranges::forward_range<engine::RootRange>);
// A component view is held to a single pass here, while the root range must also allow several.
static_assert(std::ranges::input_range<engine::ComponentView<Text>>);

TEST(Roots, CopyIntoAVectorWithTheStandardAlgorithms) {
    Rig r;
    Tree t(r);
    std::vector<GameObject*> copy;
    std::ranges::copy(r.world.roots(), std::back_inserter(copy));
    // The copy is compared with the fixture's own list of roots, so order counts as well as
    // number.
    EXPECT_EQ(copy, engine_test::roots_of(r.world));
    std::vector<Text*> texts;
    std::ranges::copy(r.world.view<Text>(), std::back_inserter(texts));
    EXPECT_EQ(texts.size(), 6u);
}

TEST(Roots, AreKeptObjectsFirstThenTheScenesAndStaySafeWhileRootsComeAndGo) {
    Rig r;
    Tree t(r);
    // The roots are K, P and Q; the children C1, G and C2 are not among them.
    EXPECT_EQ(r.world.roots().size(), 3u);
    EXPECT_EQ(r.world.roots()[0], t.kept);
    EXPECT_EQ(r.world.roots()[1], t.scene_p);
    Lines seen;
    for (GameObject* root : r.world.roots()) {
        seen.push_back(root->name());
        // The list of roots grows while the walk stands on P, so the walk must cope with that and
        // notice the new end. A view differs: it leaves what is created on the way to the next
        // view.
        if (root->name() == "P") r.world.create("Appended");
    }
    EXPECT_EQ(seen, (Lines{"K", "P", "Q", "Appended"})) << "a root made during the walk is reached";
}

}  // namespace
