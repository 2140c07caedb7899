// Contacts: enter events between colliders, once per entry.

#include "engine/physics.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::GameObject;
using engine::SphereCollider;
using engine::Vec3;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Places recorded objects with colliders, runs frames and reads from the journal which contact
// events both sides received. One test sweeps a ball through a zone, a table covers pairs by
// shape, trigger and dynamic flags, and the rest cover colliders that are switched off and
// contacts queued by hand. Journals are filtered or emptied before comparing, since recorders also
// log their starts and updates.
struct Shape {
    bool sphere;
    bool trigger;
    bool dynamic;
    Vec3 position;
};

// A recorded object with a unit collider (sphere of radius 0.5 or box of side 1).
Collider& body(Rig& r, std::string name, Shape s) {
    GameObject& o = r.recorded(std::move(name));
    o.set_local_position(s.position);
    // The cast gives both branches the type Collider&; two unrelated derived types would not
    // compile in one conditional.
    Collider& c = s.sphere ? static_cast<Collider&>(o.add<SphereCollider>()) : o.add<BoxCollider>();
    c.is_trigger = s.trigger;
    c.dynamic = s.dynamic;
    return c;
}

TEST(Contacts, DynamicSphereMovingThroughATriggerBoxEntersOncePerEntry) {
    Rig r;
    Collider& ball = body(r, "Ball", {true, false, true, {-4, 0, 0}});
    static_cast<SphereCollider&>(ball).radius = 0.5f;
    static_cast<BoxCollider&>(body(r, "Zone", {false, true, false, {}})).size = {2, 2, 2};
    r.frames(1);
    r.journal.take();

    // Across and back in half steps: the box spans -1..1, so the ball touches it from |x| = 1.5.
    std::vector<std::pair<float, Lines>> events;
    // Moves the ball, runs one frame and notes the position only if something other than an update
    // was logged, so a repeated or a leaving event would show up as an extra entry.
    auto step = [&](float x) {
        ball.object().set_local_position({x, 0, 0});
        r.frames(1);
        Lines contacts;
        for (const std::string& l : r.journal.take()) {
            if (l.rfind("update", 0) != 0) contacts.push_back(l);
        }
        if (!contacts.empty()) events.emplace_back(x, contacts);
    };
    // Seventeen positions from -4 to 4. Half steps are exact in a float, so the positions can be
    // compared for equality below.
    for (int i = 0; i <= 16; ++i) step(-4.0f + 0.5f * static_cast<float>(i));
    for (int i = 0; i <= 16; ++i) step(4.0f - 0.5f * static_cast<float>(i));

    const Lines both{"trigger Ball Zone", "trigger Zone Ball"};
    // At -1.5 the ball's edge is at -1.5 + 0.5 = -1, the box's face: touching counts as entering.
    // On the way back the same happens at 1.5.
    EXPECT_EQ(events, (std::vector<std::pair<float, Lines>>{{-1.5f, both}, {1.5f, both}}));
}

struct PairCase {
    const char* name;
    Shape a;
    Shape b;
    Lines expected;
};

class ContactPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(ContactPair, OverlapReportsTheRightEventOnceToBothSides) {
    const PairCase& c = GetParam();
    Rig r;
    body(r, "A", c.a);
    body(r, "B", c.b);
    // Several frames with the overlap unchanged, so an event sent on each frame would appear more
    // than once.
    r.frames(3);
    std::erase_if(r.journal.lines,
                  [](const std::string& l) { return l.rfind("trigger", 0) != 0 && l.rfind("collision", 0) != 0; });
    EXPECT_EQ(r.journal.lines, c.expected);
}

// The order matters: A's line comes before B's for each contact.
const Lines kTriggers{"trigger A B", "trigger B A"};
const Lines kCollisions{"collision A B", "collision B A"};

// A contact needs at least one dynamic side, and a trigger on either side makes it a trigger
// event. Two spheres of radius 0.5 meet up to a distance of 1: 0.9 overlaps, 1 just touches and
// still counts, 1.01 does not.
const PairCase kPairs[] = {
    {"DynamicSphereInStaticTriggerBox", {true, false, true, {}}, {false, true, false, {0.5f, 0, 0}}, kTriggers},
    {"DynamicSphereOnStaticSolidBox", {true, false, true, {}}, {false, false, false, {0.5f, 0, 0}}, kCollisions},
    {"DynamicTriggerSphereOnStaticSphere", {true, true, true, {}}, {true, false, false, {0.9f, 0, 0}}, kTriggers},
    {"TwoDynamicSpheres", {true, false, true, {}}, {true, false, true, {0, 0.9f, 0}}, kCollisions},
    {"TouchingSpheres", {true, false, true, {}}, {true, false, false, {1, 0, 0}}, kCollisions},
    {"SpheresApart", {true, false, true, {}}, {true, false, false, {1.01f, 0, 0}}, {}},
    {"DynamicBoxesOverlapping", {false, false, true, {}}, {false, false, true, {0, 0, 0.99f}}, kCollisions},
    {"StaticSphereInStaticTriggerBox", {true, false, false, {}}, {false, true, false, {}}, {}},
    {"StaticBoxesOverlapping", {false, false, false, {}}, {false, false, false, {0.2f, 0, 0}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Contacts, ContactPair, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Contacts, HiddenColliderNeitherFiresNorKeepsItsOverlap) {
    Rig r;
    Collider& ball = body(r, "A", {true, false, true, {}});
    body(r, "B", {false, true, false, {}});
    auto contacts = [&] {
        Lines out;
        // Taking the journal empties it, so each call sees only what was logged since the one
        // before.
        for (const std::string& l : r.journal.take()) {
            if (l.rfind("trigger", 0) == 0) out.push_back(l);
        }
        return out;
    };
    r.frames(2);
    EXPECT_EQ(contacts(), kTriggers);
    ball.set_enabled(false);
    r.frames(2);
    EXPECT_EQ(contacts(), Lines{});
    ball.set_enabled(true);
    r.frames(2);
    EXPECT_EQ(contacts(), kTriggers) << "coming back while overlapping is a new entry";
    ball.object().set_active(false);
    // One frame while hidden is enough for the old overlap to be forgotten.
    r.frames(1);
    ball.object().set_active(true);
    r.frames(1);
    EXPECT_EQ(contacts(), kTriggers);
}

TEST(Contacts, QueuedContactIsDeliveredOnceInTheNextTriggerStep) {
    Rig r;
    Collider& a = body(r, "A", {true, false, false, {}});
    // Neither body is dynamic and they are 100 apart, so only the queue can bring about a contact
    // between them.
    Collider& b = body(r, "B", {false, true, false, {100, 0, 0}});
    r.frames(1);
    r.journal.take();
    r.world.queue_contact(a, b);
    EXPECT_TRUE(r.journal.lines.empty());
    r.frames(1);
    // Contacts are delivered ahead of the updates of the same frame.
    EXPECT_EQ(r.journal.take(), (Lines{"trigger A B", "trigger B A", "update A", "update B"}));
    r.frames(1);
    // The queue was emptied by the delivery, so a second frame brings only updates.
    EXPECT_EQ(r.journal.take(), (Lines{"update A", "update B"}));
}

}  // namespace
