// SORTIE_CHECK: on in every build type, aborting with its message when a contract is broken.

#include "engine/check.h"

#include <gtest/gtest.h>

#include "engine/fixtures/world_rig.h"
#include "engine/random.h"
#include "engine/registry.h"
#include "engine/ui.h"

namespace {

int checked_half(int even) {
    SORTIE_CHECK(even % 2 == 0, "checked_half needs an even number");
    return even / 2;
}

TEST(Check, AHeldConditionCostsNothingVisible) { EXPECT_EQ(checked_half(8), 4); }

TEST(CheckDeathTest, ABrokenConditionAbortsWithItsMessageInEveryBuildType) {
    // The default preset builds with NDEBUG, where assert is compiled out; this check is not.
    EXPECT_DEATH(checked_half(3), "check failed: checked_half needs an even number \\[even % 2 == 0\\]");
}

TEST(CheckDeathTest, RandomRangeWithBoundsTheWrongWayRoundBreaksItsContract) {
    engine::Random random(1);
    EXPECT_DEATH((void)random.range(3, 1), "Random::range needs lo <= hi");
}

TEST(CheckDeathTest, RegisteringAComponentTypeTwiceBreaksItsContract) {
    engine::ComponentRegistry registry;
    engine::register_engine_components(registry);
    EXPECT_DEATH(registry.add<engine::Text>(), "component type registered twice");
}

TEST(CheckDeathTest, DestroyingAnObjectOfAnotherWorldBreaksItsContract) {
    engine_test::Rig r;
    engine::World other(r.registry, r.store, r.log, engine::WorldOptions{.assets = r.assets.root()});
    engine::GameObject& stranger = other.create("Stranger");
    r.world.create("Local");
    EXPECT_DEATH(r.world.destroy(stranger), "World::destroy: the object belongs to another world");
}

}  // namespace
