// The persisted keys, the cash arithmetic, the level catalogue and the analytics stub.

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "game/data/StaticKey.h"
#include "game/data/saturating.h"
#include "mission_harness.h"

namespace game {
namespace {

using testing::Harness;
using testing::HarnessOptions;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The third argument of indexed is a figure for the default and leaves the name alone: index 0
// with figure 10 still ends in "0", and index 12 with figure 3 ends in "12".
TEST(StaticKeyTest, PerWeaponKeysAppendTheIndexWithoutLeadingZeros) {
    EXPECT_EQ(StaticKey::indexed(StaticKey::HaseWeapon, 6).name(), "HaseWeapon6");
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Level, 5).name(), "TAVN_Weapon_Level5");
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Damage, 0, 10).name(), "TAVN_Weapon_Damage0");
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Force, 12, 3).name(), "TAVN_Weapon_Force12");
}

// Holds for an entry type when indexed accepts it with an index and nothing more. The call inside
// is checked for being well formed at compile time and is not run, so the 3 is just an index of
// the right type.
template <class Entry>
concept FormsAKeyWithoutAFigure = requires(Entry entry) {
    StaticKey::indexed(entry, 3);
};
// Holds when a const Store can be read with a K, which lets the assertions below state at compile
// time what may be passed to get.
template <class K>
concept ReadableKey = requires(const engine::Store& store, K key) {
    store.get(key);
};

// The damage and force keys have no default of their own, and an entry alone is no key.
static_assert(FormsAKeyWithoutAFigure<PerWeaponKey>);
// The negated assertions turn misuse into a build error. Should indexed gain an overload that
// drops the figure for damage and force, or get start accepting a bare entry, this file stops
// compiling.
static_assert(!FormsAKeyWithoutAFigure<PerWeaponRecordKey>);
static_assert(!ReadableKey<PerWeaponKey>);
static_assert(!ReadableKey<PerWeaponRecordKey>);
static_assert(ReadableKey<engine::OwnedKey<std::int32_t>>);

// Follows three keys for weapon 3 from unset to stored. While nothing is stored, get falls back on
// the default carried by the key itself: 1 and 0 come from the entries, 25 from the figure passed
// to indexed.
TEST(StaticKeyTest, PerWeaponKeysReadTheirEntrysDefaultOrTheRecordsFigure) {
    engine::Store store;
    const engine::OwnedKey<std::int32_t> level = StaticKey::indexed(StaticKey::TAVN_Weapon_Level, 3);
    const engine::OwnedKey<std::int32_t> owned = StaticKey::indexed(StaticKey::HaseWeapon, 3);
    const engine::OwnedKey<std::int32_t> damage = StaticKey::indexed(StaticKey::TAVN_Weapon_Damage, 3, 25);
    EXPECT_EQ(store.get(level), 1);
    EXPECT_EQ(store.get(owned), 0);
    EXPECT_EQ(store.get(damage), 25);

    store.set(level, 2);
    // The inner get finds nothing stored and gives 25, so 25 + 25 = 50 is written. An upgrade made
    // this way starts from the record's figure although that figure was not in the store.
    store.set(damage, store.get(damage) + 25);
    // Reading by the literal name checks where the typed write landed. The fallback -1 differs
    // from both the stored value and the key's default, so a write under a wrong name cannot pass.
    EXPECT_EQ(store.get_int("TAVN_Weapon_Level3", -1), 2);
    EXPECT_EQ(store.get_int("TAVN_Weapon_Damage3", -1), 50);
    // Another weapon's keys are other keys.
    EXPECT_EQ(store.get(StaticKey::indexed(StaticKey::TAVN_Weapon_Level, 4)), 1);
    // Weapon 4 is still unset, so its own figure 7 comes back, not weapon 3's figure 25 or its
    // stored 50.
    EXPECT_EQ(store.get(StaticKey::indexed(StaticKey::TAVN_Weapon_Damage, 4, 7)), 7);
}

// Compares the declarations with a hand-written table in both directions, so adding, removing or
// renaming a stored key means changing the table too.
TEST(StaticKeyTest, EveryKeyIsDeclaredOnceWithItsKind) {
    using engine::StoreKind;
    struct Case {
        std::string_view name;
        // Empty for names that are declared without a kind.
        std::optional<StoreKind> kind;
        bool indexed;
    };
    constexpr auto kInt = StoreKind::integer;
    const Case expected[] = {
        {"GameCash", kInt, false},
        {"LevelToPlay", StoreKind::text, false},
        {"LevelCompleteByUser", kInt, false},
        {"LastLevelSelected", kInt, false},
        {"UserHealthPack", kInt, false},
        {"Gernade", kInt, false},
        {"Product_MP5", kInt, false},
        {"Product_ShootGun", kInt, false},
        {"Product_AK47", kInt, false},
        {"Product_Sniper", kInt, false},
        {"HaseWeapon", kInt, true},
        {"TAVN_Weapon_Level", kInt, true},
        {"TAVN_Weapon_Damage", kInt, true},
        {"TAVN_Weapon_Force", kInt, true},
        {"AK47RewardedButton", kInt, false},
        {"Rewarded_Video_AK47", kInt, false},
        {"LastWeaponSelected", kInt, false},
        {"SoundOnOff", kInt, false},
        {"TotalLevel", std::nullopt, false},
        {"GameVolumeSlider", std::nullopt, false},
        {"GameMusicToggle", std::nullopt, false},
        {"GameSoundToggle", std::nullopt, false},
        {"LevelScore", std::nullopt, false},
        {"LevelHighScoer", std::nullopt, false},
        {"UserCurrency", std::nullopt, false},
    };
    const auto all = StaticKey::all();
    // Equal sizes, together with one match per distinct expected name below, rule out an extra or
    // repeated declaration. Without this check an undeclared addition would go unnoticed by the
    // loop.
    ASSERT_EQ(all.size(), std::size(expected));
    for (const Case& c : expected) {
        SCOPED_TRACE(c.name);
        const auto named = [&](const engine::KeyDeclaration& each) { return each.name == c.name; };
        ASSERT_EQ(std::count_if(all.begin(), all.end(), named), 1);
        // The count of exactly one asserted above guarantees that find_if does not return end
        // here.
        const engine::KeyDeclaration& d = *std::find_if(all.begin(), all.end(), named);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.indexed, c.indexed);
    }
}

TEST(StaticKeyTest, DeclaredFindsTheDeclarationThatCoversAStoredKey) {
    // Pairs a stored key with the name of the declaration expected to cover it, or with nothing
    // where declared must return null. "HaseWeapon06" is refused because indexed writes no leading
    // zeros and so cannot produce it.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"GameCash", "GameCash"},
        {"LevelToPlay", "LevelToPlay"},
        {"HaseWeapon6", "HaseWeapon"},
        {"HaseWeapon0", "HaseWeapon"},
        {"TAVN_Weapon_Level12", "TAVN_Weapon_Level"},
        {"TAVN_Weapon_Damage5", "TAVN_Weapon_Damage"},
        {"LevelHighScoer", "LevelHighScoer"},
        // An indexed entry alone, a leading zero or a sign is no per-weapon key.
        {"HaseWeapon", std::nullopt},
        {"HaseWeapon06", std::nullopt},
        {"HaseWeapon-1", std::nullopt},
        {"HaseWeapon6x", std::nullopt},
        // A plain key takes no index, and names differ by case.
        {"GameCash2", std::nullopt},
        {"gamecash", std::nullopt},
        // A platform package's own key is not the game's.
        {"UserConsent", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [key, entry] : cases) {
        SCOPED_TRACE(key);
        const engine::KeyDeclaration* d = StaticKey::declared(key);
        // A mismatch ends the test here, so inside the block below a found declaration implies
        // that entry holds a value to dereference.
        ASSERT_EQ(d != nullptr, entry.has_value());
        if (d != nullptr) {
            EXPECT_EQ(d->name, *entry);
        }
    }
}

// Starts a mission with nothing stored and compares what it shows with the default_value of the
// keys, not with literals. The literals are checked separately in
// EveryDefaultIsTheOneTheKeyTableGives.
TEST(StaticKeyTest, AMissionOnAFreshStoreReadsTheDeclaredDefaults) {
    Harness h;
    h.boot();
    GameManager& m = h.start_mission();
    EXPECT_EQ(m.levelNo, StaticKey::LevelToPlay.default_value);
    // Without this the loop over the receivers would pass on an empty list.
    ASSERT_FALSE(m.soundReceivers.empty());
    for (const auto& r : m.soundReceivers) EXPECT_EQ(r->enabled(), StaticKey::SoundOnOff.default_value != 0);
    const std::pair<const char*, engine::IntKey> bought[] = {{"MP5", StaticKey::Product_MP5},
                                                             {"ShootGun", StaticKey::Product_ShootGun},
                                                             {"AK47", StaticKey::Product_AK47},
                                                             {"Sniper", StaticKey::Product_Sniper}};
    for (const auto& [weapon, key] : bought) EXPECT_EQ(h.weapon(weapon).hasWeapon, key.default_value != 0) << weapon;
    // The health pack text is compared after a frame has run, not straight after the mission
    // starts.
    h.frames(1);
    EXPECT_EQ(h.text("GameUI/HealthpackText"), std::to_string(StaticKey::UserHealthPack.default_value));
    // Reading a default writes nothing.
    for (const engine::KeyDeclaration& d : StaticKey::all()) EXPECT_FALSE(h.store.has_key(d.name)) << d.name;

    for (fps::Enemy* e : h.enemies(m)) Harness::kill(*e, "Head");
    // The complete screen comes two seconds after the last kill, so 2.1 seconds is just past it.
    h.wait(2.1);
    ASSERT_TRUE(h.active("LevelCompleteScreen"));
    // The payment is added to the default cash because no cash was stored. The fallback -1 makes a
    // missing key show up as a wrong amount.
    EXPECT_EQ(h.store.get_int("GameCash", -1),
              StaticKey::GameCash.default_value + h.record(1).levelCompleteBounes + m.enemyKill);
}

TEST(SaturatingTest, SumsStopAtTheLimitsOfA32BitInteger) {
    struct Case {
        std::int32_t a, b, sum;
    };
    // kMax - 10 + 645 would pass the limit by 635 and stops at kMax. kMax + kMin is -1 and stays
    // unclamped, since operands at the limits matter only when their sum leaves the range.
    const Case cases[] = {
        {500, 145, 645},    {kMax - 10, 645, kMax}, {kMax, kMax, kMax}, {kMin, -1, kMin},
        {kMin, kMin, kMin}, {kMax, kMin, -1},       {-5, 3, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

TEST(LevelCatalogueTest, FirstCatalogueRegistersAndSurvivesSceneLoads) {
    Harness h;
    h.boot();
    GameData* first = GameData::instance(h.world);
    ASSERT_EQ(first->allLevelInformation.size(), 10u);
    ASSERT_EQ(h.load("Game"), "");
    h.frames(2);
    EXPECT_EQ(GameData::instance(h.world), first);
    EXPECT_EQ(GameData::instance(h.world)->getSelectedLevelInformation(0).getLevelNo(), "01");
    EXPECT_EQ(GameData::instance(h.world)->getSelectedLevelInformation(9).getLevelNo(), "10");
}

TEST(LevelCatalogueTest, LaterCatalogueRemovesItselfAndKeepsTheRegisteredRecords) {
    Harness h;
    h.boot();
    GameData* first = GameData::instance(h.world);
    ASSERT_EQ(h.load("MainMenu"), "");
    h.frames(1);
    EXPECT_EQ(GameData::instance(h.world), first);
    EXPECT_EQ(GameData::instance(h.world)->allLevelInformation.size(), 10u);
    int catalogues = 0;
    for (engine::GameObject* root : h.world.roots()) catalogues += root->get<GameData>() != nullptr ? 1 : 0;
    EXPECT_EQ(catalogues, 1);
}

TEST(LevelCatalogueTest, DestroyingTheRegisteredCatalogueClearsTheInstance) {
    {
        Harness h;
        h.boot();
        engine::GameObject& holder = GameData::instance(h.world)->object();
        h.world.destroy(holder);
        h.frames(1);
        EXPECT_EQ(GameData::instance(h.world), nullptr);
    }
    // Each world registers its own catalogue: one world's catalogue is no other's.
    Harness one;
    one.boot();
    Harness two;
    two.boot();
    ASSERT_NE(GameData::instance(one.world), nullptr);
    EXPECT_NE(GameData::instance(one.world), GameData::instance(two.world));
    EXPECT_EQ(&GameData::instance(two.world)->world(), &two.world);
}

TEST(LevelCatalogueTest, AccessorsReturnTheirFieldsAndLookupsOutsideGiveNothing) {
    Harness h;
    h.boot();
    LevelDataType::LevelInformation& r = h.record(4);
    r.noWeapons = true;
    r.sniperMode = true;
    const auto& read = GameData::instance(h.world)->getSelectedLevelInformation(3);
    EXPECT_TRUE(read.getWeaponStatus());
    EXPECT_TRUE(read.getSniperStatus());
    EXPECT_EQ(read.getLevelM4Ammo(), 124);
    EXPECT_EQ(read.getLevelGrenadeAmmo(), 4);
    EXPECT_EQ(read.getLevelDescription(), "Kill every enemy");
    EXPECT_EQ(GameData::instance(h.world)->findLevelInformation(10), nullptr);
    EXPECT_EQ(GameData::instance(h.world)->findLevelInformation(-1), nullptr);
}

TEST(AnalyticsStubTest, FirstStubRegistersAtCreationAndALaterOneRemovesItself) {
    HarnessOptions o;
    o.record_analytics = false;
    Harness h(o);
    ASSERT_EQ(h.load("Boot"), "");
    // Registered at creation: before any frame ran.
    GameAnalyticsWithFirebase* first = GameAnalyticsWithFirebase::instance(h.world);
    ASSERT_NE(first, nullptr);
    h.driver.frame(0);
    ASSERT_EQ(h.load("MainMenu"), "");
    h.frames(1);
    EXPECT_EQ(GameAnalyticsWithFirebase::instance(h.world), first);
    int stubs = 0;
    for (engine::GameObject* root : h.world.roots()) stubs += root->get<GameAnalyticsWithFirebase>() != nullptr;
    EXPECT_EQ(stubs, 1);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// Each key's default as the stored-keys table gives it, written here independently of the
// declarations, so that a changed default in StaticKey fails a test.
TEST(StaticKeyTest, EveryDefaultIsTheOneTheKeyTableGives) {
    // Some entries differ from a similarly named key in their default, such as 3 for
    // Rewarded_Video_AK47 and 0 for Rewarded_Video_AK47ForCounter, so both are listed.
    const struct {
        engine::IntKey key;
        std::int32_t value;
    } ints[] = {
        {StaticKey::GameCash, 0},
        {StaticKey::LevelCompleteByUser, 0},
        {StaticKey::LevelCompleteByUserForFocus, 1},
        {StaticKey::LastLevelSelected, 1},
        {StaticKey::UserHealthPack, 0},
        {StaticKey::Product_MP5, 0},
        {StaticKey::Product_ShootGun, 0},
        {StaticKey::Product_AK47, 0},
        {StaticKey::Product_Sniper, 0},
        {StaticKey::AK47RewardedButton, 0},
        {StaticKey::Rewarded_Video_AK47, 3},
        {StaticKey::Rewarded_Video_AK47ForCounter, 0},
        {StaticKey::LastWeaponSelected, 0},
        {StaticKey::SoundOnOff, 1},
    };
    for (const auto& c : ints) EXPECT_EQ(c.key.default_value, c.value) << c.key.name;
    // Going through string_view compares the characters, not a pointer.
    EXPECT_EQ(std::string_view(StaticKey::LevelToPlay.default_value), "01");
    // Index 4 stands for any weapon here. Damage and force are left out because their default is
    // whatever figure the caller passes.
    EXPECT_EQ(StaticKey::indexed(StaticKey::HaseWeapon, 4).default_value(), 0);
    EXPECT_EQ(StaticKey::indexed(StaticKey::TAVN_Weapon_Level, 4).default_value(), 1);
}

}  // namespace
}  // namespace game
