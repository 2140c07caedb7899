// The per-world context: typed values that are not components, and when they die.

#include "engine/context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/fixtures/world_rig.h"

namespace {

using engine::Context;
using engine::World;
using engine_test::Rig;
using Lines = std::vector<std::string>;

// Exercises engine::Context, first alone as a store holding one value per type, then as part of a
// World. Plain structs serve as the values, and addresses are compared to show that a value stays
// in place. For lifetimes, values and components write to a shared journal as they end, so one
// list of lines shows the order in which a world takes itself apart.
struct Table {
    int rows = 0;
    std::string title;
};

struct Hooks {
    // There is no default constructor, so a context can make this type only by passing its
    // arguments on.
    explicit Hooks(int first) : calls(first) {}
    int calls;
};

TEST(Context, EmplaceThenFindGetAndContainsAnswerByType) {
    Context c;
    EXPECT_FALSE(c.contains<Table>());
    EXPECT_EQ(c.find<Table>(), nullptr);

    Table& t = c.emplace<Table>(3, "levels");
    EXPECT_EQ(t.rows, 3);
    EXPECT_EQ(t.title, "levels");
    EXPECT_TRUE(c.contains<Table>());
    EXPECT_EQ(c.find<Table>(), &t);
    EXPECT_EQ(&c.get<Table>(), &t);
    EXPECT_FALSE(c.contains<Hooks>()) << "one value per type, each type apart";

    c.emplace<Hooks>(7);
    EXPECT_EQ(c.get<Hooks>().calls, 7);
    EXPECT_EQ(c.find<Table>(), &t) << "adding a value moves no other";
}

TEST(Context, GetOrEmplaceMakesOnceAndThenReturnsTheSameValue) {
    Context c;
    Hooks& made = c.get_or_emplace<Hooks>(1);
    // The 99 is dropped: the value exists already, so calls stays 1.
    Hooks& again = c.get_or_emplace<Hooks>(99);
    EXPECT_EQ(&made, &again);
    EXPECT_EQ(again.calls, 1);
}

TEST(Context, EraseDestroysTheValueAndSaysWhetherThereWasOne) {
    Context c;
    c.emplace<Table>();
    EXPECT_TRUE(c.erase<Table>());
    EXPECT_FALSE(c.contains<Table>());
    EXPECT_FALSE(c.erase<Table>());
    c.emplace<Table>(1, "again");  // the type may be emplaced anew
    EXPECT_EQ(c.get<Table>().rows, 1);
}

TEST(ContextDeathTest, EmplacingATypeTwiceBreaksTheContract) {
    Context c;
    c.emplace<Table>();
    EXPECT_DEATH(c.emplace<Table>(), "Context::emplace: a value of this type exists already");
}

TEST(ContextDeathTest, GettingAMissingTypeBreaksTheContract) {
    Context c;
    EXPECT_DEATH((void)c.get<Table>(), "Context::get: no value of this type");
}

// Notes its own end in a journal.
struct Noted {
    // The journal is borrowed and written to from the destructor, so it must outlive the value.
    Noted(Lines* journal, std::string name) : journal(journal), name(std::move(name)) {}
    ~Noted() { journal->push_back(name + " gone"); }
    Lines* journal;
    std::string name;
};
// A context holds one value per type, so two journalled values need two distinct types, even with
// identical contents.
struct First : Noted {
    using Noted::Noted;
};
struct Second : Noted {
    using Noted::Noted;
};

// Reads a context value in on_destroy.
class UsesContext final : public engine::Component {
public:
    static constexpr std::string_view kType = "UsesContext";
    Lines* journal = nullptr;
    // Looks the value up only at the moment of destruction, so the line tells whether the context
    // was still filled by then.
    void on_destroy() override {
        const First* f = world().context().find<First>();
        journal->push_back(f != nullptr ? "on_destroy read " + f->name : "on_destroy found nothing");
    }
};

TEST(Context, DiesWithItsWorldAfterEveryObjectLastEmplacedFirst) {
    Rig r;
    Lines journal;
    {
        World world(r.registry, r.store, r.log, engine::WorldOptions{.assets = r.assets.root()});
        world.context().emplace<First>(&journal, "first");
        world.context().emplace<Second>(&journal, "second");
        world.create("User").add<UsesContext>().journal = &journal;
        // A kept object and an ordinary one are both covered, since both must go before the
        // context does.
        world.keep(world.create("Kept"));
        world.find("Kept")->add<UsesContext>().journal = &journal;
    }
    // Both objects still read "first", so the context outlived them; then Second, emplaced last,
    // goes before First.
    EXPECT_EQ(journal, (Lines{"on_destroy read first", "on_destroy read first", "second gone", "first gone"}));
}

TEST(Context, TwoWorldsShareNothing) {
    Rig r;
    // The two worlds share registry, store and log, so only their contexts are expected to be
    // apart.
    World other(r.registry, r.store, r.log, engine::WorldOptions{.assets = r.assets.root()});
    r.world.context().emplace<Hooks>(1);
    EXPECT_FALSE(other.context().contains<Hooks>());
    other.context().emplace<Hooks>(2);
    EXPECT_EQ(r.world.context().get<Hooks>().calls, 1);
    EXPECT_EQ(other.context().get<Hooks>().calls, 2);
}

TEST(Context, OutlivesSceneLoads) {
    Rig r;
    r.scene("Empty", R"({"objects": []})");
    Hooks& h = r.world.context().emplace<Hooks>(5);
    ASSERT_EQ(r.world.load_scene_now("Empty"), "");
    r.frames(2);
    // The same address, not just an equal value: a reference taken before the load stays usable
    // after it.
    EXPECT_EQ(&r.world.context().get<Hooks>(), &h);
}

}  // namespace
