// Objects: lookups by name and path, component lookups, the hierarchy and the transform.

#include "engine/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;
using engine_test::Recorder;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Checks objects in a live world: which lookups see hidden objects, in which order matches are
// found, what a change of parent does to a component's life, and how local and world transforms
// convert into each other. Trees come from scene text or are built by hand, and pointers are
// compared so that objects of the same name can be told apart. Vectors are compared per axis
// within a tolerance, since rotations leave rounding errors.
void expect_near(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Find, ByNameSeesOnlyActiveObjectsWhileChildAndPathLookupsSeeHiddenOnes) {
    Rig r;
    r.scene("Tree", R"({"objects": [
        {"name": "Root", "children": [
            {"name": "Hidden", "active": false, "children": [{"name": "Deep"}]},
            {"name": "Shown", "children": [{"name": "Target"}]}]},
        {"name": "Deep"}]})");
    ASSERT_EQ(r.world.load_scene_now("Tree"), "");
    GameObject& root = r.at("Root");
    // The second root, also named Deep, can't be told from the hidden one by name, so it is taken
    // by its position.
    const std::vector<GameObject*> roots = engine_test::roots_of(r.world);

    EXPECT_EQ(r.world.find("Hidden"), nullptr);
    EXPECT_EQ(r.world.find("Deep"), roots.at(1)) << "the hidden Deep is skipped, the later active one found";
    EXPECT_EQ(r.world.find("Target"), root.find_path("Shown/Target"));
    EXPECT_EQ(r.world.find("Nobody"), nullptr);

    GameObject* hidden = root.child("Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->active_in_hierarchy());
    EXPECT_EQ(root.child(0), hidden);
    // Root has two children, at 0 and 1; an index past the end gives null.
    EXPECT_EQ(root.child(2), nullptr);
    GameObject* deep = root.find_path("Hidden/Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->parent(), hidden);
    EXPECT_EQ(deep->path(), "Root/Hidden/Deep");
    EXPECT_EQ(root.find_path("Hidden/Nope"), nullptr);
    EXPECT_EQ(root.find_path("Deep"), nullptr) << "a path starts below the object";

    hidden->set_active(true);
    EXPECT_EQ(r.world.find("Deep"), deep) << "depth first: the child comes before a later root";
}

TEST(Find, KeptObjectsAreFoundFirst) {
    Rig r;
    GameObject& in_scene = r.world.create("Same");
    GameObject& kept = r.world.create("Same");
    EXPECT_EQ(r.world.find("Same"), &in_scene);
    // Keeping an object moves it ahead of the scene's roots, so the same name now finds the
    // later-made object.
    r.world.keep(kept);
    EXPECT_EQ(r.world.find("Same"), &kept);
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&kept, &in_scene}));
    // Being kept doesn't make up for being inactive: the search goes on to the scene's object.
    kept.set_active(false);
    EXPECT_EQ(r.world.find("Same"), &in_scene);
}

TEST(Components, LookupsOnAnObjectAndBelowIt) {
    Rig r;
    GameObject& root = r.world.create("Root");
    GameObject& hidden = r.world.create("Hidden", &root);
    hidden.set_active(false);
    // Deep is active itself but sits under a hidden parent, which is what the lookups below differ
    // on.
    engine::Text& deep_text = r.world.create("Deep", &hidden).add<engine::Text>();
    engine::Text& shown_text = r.world.create("Shown", &root).add<engine::Text>();
    engine::Image& image = root.add<engine::Image>();

    EXPECT_EQ(root.get<engine::Text>(), nullptr);
    EXPECT_EQ(root.get<engine::Image>(), &image);
    EXPECT_EQ(root.get_in_children<engine::Text>(), &deep_text) << "hidden children count";
    // The flag includes hidden objects; matches come depth first, so the one under Hidden precedes
    // Shown's.
    EXPECT_EQ(root.get_all_in_children<engine::Text>(true), (std::vector<engine::Text*>{&deep_text, &shown_text}));
    EXPECT_EQ(root.get_all_in_children<engine::Text>(false), (std::vector<engine::Text*>{&shown_text}));
    EXPECT_EQ(root.find_component("Image"), &image);
    EXPECT_EQ(root.find_component("Text"), nullptr);

    EXPECT_EQ(r.world.find_component<engine::Text>(), &shown_text);
    shown_text.set_enabled(false);
    EXPECT_EQ(r.world.find_component<engine::Text>(), nullptr) << "disabled and hidden components are not found";
}

TEST(Hierarchy, MovingUnderAHiddenParentDisablesAndMovingBackEnables) {
    Rig r;
    GameObject& shelf = r.world.create("Shelf");
    shelf.set_active(false);
    GameObject& a = r.recorded("A");
    r.journal.take();

    a.set_parent(&shelf);
    EXPECT_FALSE(a.active_in_hierarchy());
    EXPECT_EQ(r.world.find("A"), nullptr);
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&shelf}));
    // A frame under the hidden shelf must write nothing: A hasn't started yet and may not start
    // while hidden.
    r.frames(1);
    a.set_parent(nullptr);
    EXPECT_TRUE(a.active_in_hierarchy());
    // A comes back as the last root.
    EXPECT_EQ(engine_test::roots_of(r.world), (std::vector<GameObject*>{&shelf, &a}));
    r.frames(1);

    // Start waits for the first frame in which A is active, so it follows the enable and comes
    // just before the first update.
    EXPECT_EQ(r.journal.lines, (Lines{"disable A", "enable A", "start A", "update A"}));
}

TEST(Transform, ChildFollowsItsParentsPositionRotationAndScale) {
    Rig r;
    GameObject& parent = r.world.create("Parent");
    parent.set_local_position({10, 0, 0});
    parent.set_local_rotation(Quat::euler({0, 90, 0}));
    parent.set_local_scale({2, 2, 2});
    GameObject& child = r.world.create("Child", &parent);
    // The parent's scale makes this (2, 0, 0), its quarter turn (0, 0, -2), and its position (10,
    // 0, -2).
    child.set_local_position({1, 0, 0});
    child.set_local_rotation(Quat::euler({0, 90, 0}));

    // A quarter turn about +y takes +x to -z.
    expect_near(child.position(), {10, 0, -2});
    // The two quarter turns add up to a half turn, which takes +z to -z.
    expect_near(child.forward(), {0, 0, -1});
    expect_near(child.lossy_scale(), {2, 2, 2});
    expect_near(parent.world_to_local(child.position()), {1, 0, 0});

    // World values set on a child must be converted through the parent's turn and scale, or they
    // wouldn't read back the same.
    child.set_position({3, 4, 5});
    expect_near(child.position(), {3, 4, 5});
    const Quat turn = Quat::euler({20, -30, 40});
    child.set_rotation(turn);
    const Quat got = child.rotation();
    // Compares what the rotations do to a vector, because a quaternion and its negative are the
    // same rotation with different numbers.
    expect_near(got.rotate({1, 2, 3}), turn.rotate({1, 2, 3}));
}

class EulerRoundTrip : public ::testing::TestWithParam<Vec3> {};

TEST_P(EulerRoundTrip, AnglesComeBackFromTheRotation) {
    const Vec3 angles = GetParam();
    expect_near(Quat::euler(angles).to_euler(), angles, 1e-3f);
}

// Several sets of angles can describe one rotation, and only one can come back. The values keep
// the first angle within 80 degrees of zero and the others within 179, where the round trip is
// expected to return what went in.
INSTANTIATE_TEST_SUITE_P(Transform, EulerRoundTrip,
                         ::testing::Values(Vec3{0, 0, 0}, Vec3{10, 20, 30}, Vec3{-45, 170, 5}, Vec3{80, -90, -120},
                                           Vec3{0, -179, 0}, Vec3{-30, 0, 179}));

}  // namespace
