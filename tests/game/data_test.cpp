// The persisted keys, the cash arithmetic, the level catalogue and the analytics stub.

#include <limits>

#include "game/data/StaticKey.h"
#include "game/data/saturating.h"
#include "mission_harness.h"

namespace game {
namespace {

using testing::Harness;
using testing::HarnessOptions;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(StaticKeyTest, PerWeaponKeysAppendTheIndexWithoutLeadingZeros) {
    EXPECT_EQ(StaticKey::indexed(StaticKey::HaseWeapon, 6), "HaseWeapon6");
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Level, 5), "TAVN_Weapon_Level5");
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Damage, 0), "TAVN_Weapon_Damage0");
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Force, 12), "TAVN_Weapon_Force12");
}

TEST(SaturatingTest, SumsStopAtTheLimitsOfA32BitInteger) {
    struct Case {
        std::int32_t a, b, sum;
    };
    const Case cases[] = {
        {500, 145, 645},    {kMax - 10, 645, kMax}, {kMax, kMax, kMax}, {kMin, -1, kMin},
        {kMin, kMin, kMin}, {kMax, kMin, -1},        {-5, 3, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

TEST(LevelCatalogueTest, FirstCatalogueRegistersAndSurvivesSceneLoads) {
    Harness h;
    h.boot();
    GameData* first = GameData::instance(*h.world);
    ASSERT_EQ(first->allLevelInformation.size(), 10u);
    ASSERT_EQ(h.load("Game"), "");
    h.frames(2);
    EXPECT_EQ(GameData::instance(*h.world), first);
    EXPECT_EQ(GameData::instance(*h.world)->getSelectedLevelInformation(0).getLevelNo(), "01");
    EXPECT_EQ(GameData::instance(*h.world)->getSelectedLevelInformation(9).getLevelNo(), "10");
}

TEST(LevelCatalogueTest, LaterCatalogueRemovesItselfAndKeepsTheRegisteredRecords) {
    Harness h;
    h.boot();
    GameData* first = GameData::instance(*h.world);
    ASSERT_EQ(h.load("MainMenu"), "");
    h.frames(1);
    EXPECT_EQ(GameData::instance(*h.world), first);
    EXPECT_EQ(GameData::instance(*h.world)->allLevelInformation.size(), 10u);
    int catalogues = 0;
    for (engine::GameObject* root : h.world->roots()) catalogues += root->get<GameData>() != nullptr ? 1 : 0;
    EXPECT_EQ(catalogues, 1);
}

TEST(LevelCatalogueTest, DestroyingTheRegisteredCatalogueClearsTheInstance) {
    {
        Harness h;
        h.boot();
        engine::GameObject& holder = GameData::instance(*h.world)->object();
        h.world->destroy(holder);
        h.frames(1);
        EXPECT_EQ(GameData::instance(*h.world), nullptr);
    }
    // Each world registers its own catalogue: one world's catalogue is no other's.
    Harness one;
    one.boot();
    Harness two;
    two.boot();
    ASSERT_NE(GameData::instance(*one.world), nullptr);
    EXPECT_NE(GameData::instance(*one.world), GameData::instance(*two.world));
    EXPECT_EQ(&GameData::instance(*two.world)->world(), two.world);
}

TEST(LevelCatalogueTest, AccessorsReturnTheirFieldsAndLookupsOutsideGiveNothing) {
    Harness h;
    h.boot();
    LevelDataType::LevelInformation& r = h.record(4);
    r.noWeapons = true;
    r.sniperMode = true;
    const auto& read = GameData::instance(*h.world)->getSelectedLevelInformation(3);
    EXPECT_TRUE(read.getWeaponStatus());
    EXPECT_TRUE(read.getSniperStatus());
    EXPECT_EQ(read.getLevelM4Ammo(), 124);
    EXPECT_EQ(read.getLevelGrenadeAmmo(), 4);
    EXPECT_EQ(read.getLevelDescription(), "Kill every enemy");
    EXPECT_EQ(GameData::instance(*h.world)->findLevelInformation(10), nullptr);
    EXPECT_EQ(GameData::instance(*h.world)->findLevelInformation(-1), nullptr);
}

TEST(AnalyticsStubTest, FirstStubRegistersAtCreationAndALaterOneRemovesItself) {
    HarnessOptions o;
    o.record_analytics = false;
    Harness h(o);
    ASSERT_EQ(h.load("Boot"), "");
    // Registered at creation: before any frame ran.
    GameAnalyticsWithFirebase* first = GameAnalyticsWithFirebase::instance(*h.world);
    ASSERT_NE(first, nullptr);
    h.world->tick(0);
    ASSERT_EQ(h.load("MainMenu"), "");
    h.frames(1);
    EXPECT_EQ(GameAnalyticsWithFirebase::instance(*h.world), first);
    int stubs = 0;
    for (engine::GameObject* root : h.world->roots()) stubs += root->get<GameAnalyticsWithFirebase>() != nullptr;
    EXPECT_EQ(stubs, 1);
}

}  // namespace
}  // namespace game
