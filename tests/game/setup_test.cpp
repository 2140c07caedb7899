// Mission set-up: the level read from the store, the layout, the loadout flags, the spawns, and
// what a broken store or scene leads to.

#include <cmath>
#include <functional>
#include <map>

#include "mission_harness.h"

namespace game {
namespace {

using LevelDataType::LevelInformation;
using testing::Harness;

// The weapons carried according to what the store says was bought. The rifle M4 is not among them,
// because a mission hands it out itself.
constexpr const char* kBoughtWeapons[] = {"MP5", "ShootGun", "AK47", "Sniper"};

// Tells whether two unit quaternions turn the same way. Their dot product is the cosine of half
// the angle between them, so the inner absolute value folds -1 onto 1 and the outer one measures
// the distance from 1. The tolerance of 0.00001 lets through a difference of about half a degree.
bool near(engine::Quat a, engine::Quat b) {
    // q and -q are the same rotation.
    const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-5f;
}

// Lists the mission's spawned objects in spawn order. A destroyed one keeps its place as "<gone>",
// so positions in the list still match positions in levelResources.
std::vector<std::string> resource_names(const GameManager& m) {
    std::vector<std::string> names;
    for (const engine::ObjectRef& r : m.levelResources) names.push_back(r ? r->name() : "<gone>");
    return names;
}

TEST(MissionSetUpTest, EmptyStorePlaysLevelOneWithTheRifleAndEverythingPlaced) {
    Harness h;
    h.boot();
    h.world.time().scale = 0.0f;  // as a restart from an end screen leaves it
    GameManager& m = h.start_mission();

    EXPECT_EQ(m.levelNo, "01");
    EXPECT_EQ(h.world.time().scale, 1.0f);
    EXPECT_EQ(h.count_log("游戏开始================="), 1);
    EXPECT_TRUE(h.active("LevelObjective"));
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "05");
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "01:30 ");
    EXPECT_FALSE(m.pauseButtonClick);
    EXPECT_EQ(m.enemyKill, 0);
    EXPECT_FLOAT_EQ(m.timeLeft, 90.0f);

    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(h.active("AllLevels/Level" + std::string(k < 10 ? "0" : "") + std::to_string(k)), k == 1) << k;
    }
    engine::GameObject& root = h.must("Player");
    engine::GameObject& start = h.must("AllLevels/Level01/Player");
    EXPECT_EQ(root.position(), start.position());
    EXPECT_TRUE(near(root.rotation(), start.rotation()));

    EXPECT_TRUE(h.weapon("M4").hasWeapon);
    EXPECT_EQ(h.weapon("M4").ammo, 121);
    EXPECT_EQ(h.weapon("Grenade").ammo, 1);
    for (const char* w : kBoughtWeapons) EXPECT_FALSE(h.weapon(w).hasWeapon) << w;
    EXPECT_EQ(h.weapon_set().firstWeaponIndex, 6);
    EXPECT_EQ(h.weapon_set().current(), &h.weapon("M4"));
    EXPECT_FALSE(h.controller().autoFire);  // the scene sets it; a mission starts without it
    EXPECT_FALSE(h.active("GameUI/GunSwitchButton"));

    ASSERT_EQ(m.soundReceivers.size(), 2u);
    for (const auto& r : m.soundReceivers) EXPECT_TRUE(r->enabled());

    const std::vector<std::string> expected = {"Enemy_?",
                                               "Enemy_?",
                                               "Enemy_?",
                                               "Enemy_?",
                                               "Enemy_?",
                                               "Pickup_Health(Clone)",
                                               "Pickup_Health(Clone)",
                                               "Pickup_M4(Clone)",
                                               "Pickup_Ammo(Clone)",
                                               "Pickup_Grenade(Clone)",
                                               "Mine(Clone)",
                                               "ExplosiveBarrel(Clone)"};
    const std::vector<std::string> names = resource_names(m);
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (expected[i] == "Enemy_?") {
            EXPECT_EQ(names[i].rfind("Enemy_", 0), 0u) << names[i];
        } else {
            EXPECT_EQ(names[i], expected[i]);
        }
    }
    // Each spawn stands on its marker.
    EXPECT_EQ(m.levelResources[0]->position(), h.must("AllLevels/Level01/Enemies/Enemy1").position());
    EXPECT_EQ(m.levelResources[4]->position(), h.must("AllLevels/Level01/Enemies/Enemy5").position());
    EXPECT_EQ(m.levelResources[11]->position(), h.must("AllLevels/Level01/Objects/ExplosiveBarrel/B1").position());
}

TEST(MissionSetUpTest, StartPointGivesThePlayerItsPositionRotationAndScale) {
    Harness h;
    GameManager& m = h.play("02");
    EXPECT_EQ(m.levelNo, "02");
    engine::GameObject& root = h.must("Player");
    engine::GameObject& start = h.must("AllLevels/Level02/Player");
    EXPECT_EQ(root.position(), start.position());
    EXPECT_TRUE(near(root.rotation(), start.rotation()));
    // Level 2's start point is scaled to twice the normal size, so a set-up that copied position
    // and rotation alone would fail here.
    EXPECT_EQ(root.local_scale(), (engine::Vec3{2, 2, 2}));
}

// The levels have 5, 12 and 7 markers: two that need a leading zero and one that fills both
// digits. The number shown, the stored count and the enemies really spawned must agree.
TEST(MissionSetUpTest, EnemyCountIsTheNumberOfMarkersWithAtLeastTwoDigits) {
    const std::pair<const char*, const char*> cases[] = {{"01", "05"}, {"02", "12"}, {"04", "07"}};
    for (const auto& [level, shown] : cases) {
        Harness h;
        GameManager& m = h.play(level);
        EXPECT_EQ(h.text("GameUI/EnemyCountText"), shown) << level;
        EXPECT_EQ(static_cast<std::size_t>(m.levelEnemyCount), h.enemies(m).size()) << level;
    }
}

TEST(MissionSetUpTest, SoundOffDisablesEveryActiveSoundReceiverUnderThePlayer) {
    Harness h;
    h.boot();
    // Written before the mission starts, since the set-up is what reads the setting.
    h.store.set_int("SoundOnOff", 0);
    GameManager& m = h.start_mission();
    // Receivers are still gathered when the sound is off; the setting decides whether they are
    // enabled, not whether they are listed.
    ASSERT_EQ(m.soundReceivers.size(), 2u);
    EXPECT_FALSE(h.must("Player/FPS Player").get<engine::SoundReceiver>()->enabled());
    EXPECT_FALSE(h.must("Player/FPS Player/MainCamera").get<engine::SoundReceiver>()->enabled());
    // An inactive receiver is not gathered.
    EXPECT_TRUE(h.must("Player/FPS Player/SpareListener").get<engine::SoundReceiver>()->enabled());
    // Thirty frames later the receiver must still be off, so nothing in the running mission may
    // switch it back on.
    h.frames(30);
    EXPECT_FALSE(h.must("Player/FPS Player").get<engine::SoundReceiver>()->enabled());
}

// Minutes are not carried over into hours, so 6000 seconds read "100:00 ", and fractions are cut
// off, so 59.5 reads "00:59 ". The text is checked straight after the start, before the test lets
// any further time pass.
TEST(MissionSetUpTest, TimeLimitIsShownBeforeTheFirstFrame) {
    const std::pair<float, const char*> cases[] = {
        {90.0f, "01:30 "},    {59.5f, "00:59 "}, {3600.0f, "60:00 "},
        {6000.0f, "100:00 "}, {61.0f, "01:01 "}, {1.0f, "00:01 "},
    };
    for (const auto& [limit, shown] : cases) {
        Harness h;
        h.boot();
        h.record(1).LevelTime = limit;
        h.start_mission();
        EXPECT_EQ(h.text("GameUI/LevelTimeText"), shown) << limit;
    }
}

// One row gives a change to level 1's record and the complete state expected from it, so a flag
// that touches something it should leave alone is noticed as well.
struct FlagCase {
    const char* name;
    std::function<void(LevelInformation&)> set;
    bool m4;
    // Position in the weapon set: 6 is the rifle, 7 the sniper rifle, and 0 is what a level
    // without weapons ends up with.
    int firstWeapon;
    float hitPoints;
    int grenades;
    bool joystick;
    bool fireButton;
    float camFar;
    float weaponCamFar;
    bool sniper;
    bool destination;
};

// The rows with two flags pin down the order of application. With noWeapons and sniperMode the
// rifle is gone, yet the sniper rifle is carried and comes first, so sniperMode has to be applied
// after noWeapons. The far distances, 200 for both cameras in sniper mode, follow the same flag.
TEST(MissionSetUpTest, LevelFlagsShapeTheLoadoutInOrder) {
    // Level 1's record: 121 rifle rounds, 1 grenade. The weapon camera's scene value is 50.
    const FlagCase cases[] = {
        {"no flags", [](LevelInformation&) {}, true, 6, 100, 1, true, false, 1000, 50, false, false},
        {"noWeapons", [](LevelInformation& r) { r.noWeapons = true; }, false, 0, 100, 1, true, false, 1000, 50, false,
         false},
        {"sniperMode", [](LevelInformation& r) { r.sniperMode = true; }, true, 7, 100, 1, false, true, 200, 200, true,
         false},
        {"lowHealth", [](LevelInformation& r) { r.lowHealth = true; }, true, 6, 10, 1, true, false, 1000, 50, false,
         false},
        {"grenadeMode", [](LevelInformation& r) { r.grenadeMode = true; }, false, 6, 100, 100, true, false, 1000, 50,
         false, false},
        {"grenadeMode with its own count",
         [](LevelInformation& r) {
             r.grenadeMode = true;
             // The mode's own 100 grenades replace the record's figure, so this 7 must not come
             // through.
             r.levelGrenadeAmmo = 7;
         },
         false, 6, 100, 100, true, false, 1000, 50, false, false},
        {"escapeMode", [](LevelInformation& r) { r.escapeMode = true; }, true, 6, 100, 1, true, false, 1000, 50, false,
         true},
        {"sniperMode and premiumWeapon",
         [](LevelInformation& r) {
             r.sniperMode = true;
             // Each flag leaves its mark: premiumWeapon takes the rifle away, while sniperMode,
             // applied later, decides the first weapon. The weapon drawn by premiumWeapon is
             // random and therefore not compared in this table.
             r.premiumWeapon = true;
         },
         false, 7, 100, 1, false, true, 200, 200, true, false},
        {"noWeapons and sniperMode",
         [](LevelInformation& r) {
             r.noWeapons = true;
             r.sniperMode = true;
         },
         false, 7, 100, 1, false, true, 200, 200, true, false},
        {"lowHealth and grenadeMode",
         [](LevelInformation& r) {
             r.lowHealth = true;
             r.grenadeMode = true;
         },
         false, 6, 10, 100, true, false, 1000, 50, false, false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.boot();
        // The record has to be edited after boot(), which brings the game data up, and before
        // start_mission(), which reads it.
        c.set(h.record(1));
        GameManager& m = h.start_mission();
        EXPECT_EQ(h.weapon("M4").hasWeapon, c.m4);
        // The rounds are set from the record whether or not the rifle is carried, so this holds
        // for the rows where the rifle is taken away too.
        EXPECT_EQ(h.weapon("M4").ammo, 121);
        EXPECT_EQ(h.weapon_set().firstWeaponIndex, c.firstWeapon);
        EXPECT_FLOAT_EQ(h.controller().hitPoints, c.hitPoints);
        EXPECT_EQ(h.weapon("Grenade").ammo, c.grenades);
        EXPECT_FALSE(h.controller().autoFire);
        EXPECT_EQ(h.active("GameUI/Joystick"), c.joystick);
        EXPECT_EQ(h.active("GameUI/FireButton"), c.fireButton);
        EXPECT_FLOAT_EQ(h.must("Player/FPS Player/MainCamera").get<engine::Camera>()->farClip, c.camFar);
        EXPECT_FLOAT_EQ(h.must("Player/FPS Player/WeaponCamera").get<engine::Camera>()->farClip, c.weaponCamFar);
        EXPECT_EQ(h.weapon("Sniper").hasWeapon, c.sniper);
        // The destination is added last, so looking at the end of the list is enough. The tests
        // for an empty list and for a destroyed object come first because back() and name() need
        // something to work on.
        const bool hasDestination = !m.levelResources.empty() && m.levelResources.back() &&
                                    m.levelResources.back()->name() == "DestinationPoint(Clone)";
        EXPECT_EQ(hasDestination, c.destination);
        if (hasDestination) {
            EXPECT_EQ(m.levelResources.back()->position(), h.must("AllLevels/Level01/DestinationPoint").position());
        }
    }
}

TEST(MissionSetUpTest, PremiumWeaponDrawsShotgunMp5OrAk47AboutEquallyAndDropsTheRifle) {
    Harness h;
    h.boot();
    h.record(1).premiumWeapon = true;
    std::map<int, int> chosen;
    const std::map<int, std::string> weaponAt = {{3, "ShootGun"}, {4, "MP5"}, {5, "AK47"}};
    constexpr int kStarts = 300;
    for (int s = 1; s <= kStarts; ++s) {
        h.world.random().seed(static_cast<std::uint64_t>(s));
        h.start_mission();
        const int index = h.weapon_set().firstWeaponIndex;
        ASSERT_TRUE(weaponAt.count(index)) << "first weapon " << index;
        ++chosen[index];
        EXPECT_FALSE(h.weapon("M4").hasWeapon);
        for (const auto& [i, name] : weaponAt) EXPECT_EQ(h.weapon(name).hasWeapon, i == index) << name;
    }
    for (const auto& [index, name] : weaponAt) {
        EXPECT_GT(chosen[index], kStarts / 3 - 30) << name;
        EXPECT_LT(chosen[index], kStarts / 3 + 30) << name;
    }
}

TEST(MissionSetUpTest, EnemiesAreDrawnFromTheFirstTwoTemplatesOnly) {
    Harness h;
    h.boot();
    h.store.set_string("LevelToPlay", "02");
    std::map<std::string, int> seen;
    for (int s = 1; s <= 10; ++s) {
        h.world.random().seed(static_cast<std::uint64_t>(s));
        GameManager& m = h.start_mission();
        for (fps::Enemy* e : h.enemies(m)) ++seen[e->object().name()];
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen["Enemy_A(Clone)"], 0);
    EXPECT_GT(seen["Enemy_B(Clone)"], 0);
    EXPECT_EQ(seen.count("Enemy_C(Clone)"), 0u);
}

struct OwnedCase {
    const char* name;
    bool mp5, shotgun, ak47, sniper;
};

// Each product key gives its own weapon, and owning at least one shows the switch button. The
// rifle is carried in every case and stays the first weapon, so buying something does not change
// what the player starts with.
TEST(CheckPlayerWeaponTest, OwnedWeaponsAreCarriedAndShowTheSwitchButton) {
    const OwnedCase cases[] = {
        {"none", false, false, false, false},       {"sniper only", false, false, false, true},
        {"mp5 and ak47", true, false, true, false}, {"shotgun only", false, true, false, false},
        {"all four", true, true, true, true},
    };
    for (const OwnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.boot();
        h.store.set_int("Product_MP5", c.mp5 ? 1 : 0);
        h.store.set_int("Product_ShootGun", c.shotgun ? 1 : 0);
        h.store.set_int("Product_AK47", c.ak47 ? 1 : 0);
        h.store.set_int("Product_Sniper", c.sniper ? 7 : 0);  // any non-zero value counts
        h.start_mission();
        EXPECT_EQ(h.weapon("MP5").hasWeapon, c.mp5);
        EXPECT_EQ(h.weapon("ShootGun").hasWeapon, c.shotgun);
        EXPECT_EQ(h.weapon("AK47").hasWeapon, c.ak47);
        EXPECT_EQ(h.weapon("Sniper").hasWeapon, c.sniper);
        EXPECT_EQ(h.active("GameUI/GunSwitchButton"), c.mp5 || c.shotgun || c.ak47 || c.sniper);
        EXPECT_TRUE(h.weapon("M4").hasWeapon);
        EXPECT_EQ(h.weapon_set().firstWeaponIndex, 6);
    }
}

TEST(CheckPlayerWeaponTest, LevelWithoutWeaponsLeavesBoughtWeaponsAndTheButtonAsTheSceneHasThem) {
    Harness h;
    h.boot();
    // The record says no weapons while the store says that all four are owned, so the case shows
    // which of the two wins.
    h.record(1).noWeapons = true;
    for (const char* key : {"Product_MP5", "Product_ShootGun", "Product_AK47", "Product_Sniper"})
        h.store.set_int(key, 1);
    GameManager& m = h.start_mission();
    for (const char* w : kBoughtWeapons) EXPECT_FALSE(h.weapon(w).hasWeapon) << w;
    EXPECT_FALSE(h.active("GameUI/GunSwitchButton"));
    // Running the check again by hand must leave everything as it is, because the level's flag
    // still holds after the set-up.
    m.CheckPlayerWeapon();
    for (const char* w : kBoughtWeapons) EXPECT_FALSE(h.weapon(w).hasWeapon) << w;
    EXPECT_EQ(h.weapon_set().firstWeaponIndex, 0);
}

// The check works from the store and not from what the level handed out. Run again after the
// start, it therefore takes back a weapon that was lent by a flag, while one that was bought stays
// or is added.
TEST(CheckPlayerWeaponTest, ReRunDuringAMissionTakesBackASpecialWeaponThePlayerDoesNotOwn) {
    {
        SCOPED_TRACE("premiumWeapon");
        Harness h;
        h.boot();
        h.record(1).premiumWeapon = true;
        GameManager& m = h.start_mission();
        const int drawn = h.weapon_set().firstWeaponIndex;
        const char* drawnName = drawn == 3 ? "ShootGun" : (drawn == 4 ? "MP5" : "AK47");
        // Picks a weapon other than the one drawn, so that the purchase cannot be mistaken for the
        // loan: MP5 in general, and AK47 when MP5 itself was drawn.
        const char* boughtKey = drawn == 4 ? "Product_AK47" : "Product_MP5";
        const char* boughtName = drawn == 4 ? "AK47" : "MP5";
        ASSERT_TRUE(h.weapon(drawnName).hasWeapon);
        h.store.set_int(boughtKey, 1);  // a purchase in the in-mission store
        m.CheckPlayerWeapon();
        EXPECT_FALSE(h.weapon(drawnName).hasWeapon);
        EXPECT_TRUE(h.weapon(boughtName).hasWeapon);
        EXPECT_TRUE(h.active("GameUI/GunSwitchButton"));
        EXPECT_EQ(h.weapon_set().firstWeaponIndex, drawn);  // the index is not touched
    }
    {
        SCOPED_TRACE("sniperMode");
        Harness h;
        h.boot();
        h.record(1).sniperMode = true;
        GameManager& m = h.start_mission();
        ASSERT_TRUE(h.weapon("Sniper").hasWeapon);
        // A figure unlike the 121 of the record shows that the second run neither refills nor
        // resets the rifle's rounds.
        h.weapon("M4").ammo = 5;
        m.CheckPlayerWeapon();
        EXPECT_FALSE(h.weapon("Sniper").hasWeapon);
        EXPECT_TRUE(h.weapon("M4").hasWeapon);
        EXPECT_EQ(h.weapon("M4").ammo, 5);
    }
}

// Leading zeros do not matter: "3", "03" and "003" all mean level 3, and "0010" means 10. Inside
// the mission the level is held in two digits, which is the form the layout names use.
TEST(MissionSetUpTest, StoredLevelIsReadAsADecimalInteger) {
    const std::pair<const char*, const char*> cases[] = {
        {"3", "03"}, {"003", "03"}, {"03", "03"}, {"1", "01"}, {"001", "01"}, {"10", "10"}, {"0010", "10"},
    };
    for (const auto& [stored, levelNo] : cases) {
        SCOPED_TRACE(stored);
        Harness h;
        GameManager& m = h.play(stored);
        EXPECT_EQ(m.levelNo, levelNo);
        EXPECT_EQ(m.levelNumber(), std::stoi(levelNo));
        for (int k = 1; k <= 10; ++k) {
            EXPECT_EQ(h.active("AllLevels/Level" + std::string(k < 10 ? "0" : "") + std::to_string(k)),
                      k == m.levelNumber())
                << k;
        }
        // A readable level gives no complaint in the log, even when it is written in an unusual
        // way.
        EXPECT_FALSE(h.logged_with({"LevelToPlay"}));
    }
}

// The stored text is "3", but everything derived from it uses the mission's own two-digit form:
// the event ends in 03, the completed level is stored as the integer 3 and the next level is
// stored as "04".
TEST(MissionSetUpTest, LevelStoredWithoutItsLeadingZeroIsReportedAndFollowedInTwoDigits) {
    Harness h;
    GameManager& m = h.play("3");
    m.LevelComplete();
    h.wait(2.1);
    ASSERT_TRUE(h.active("LevelCompleteScreen"));
    EXPECT_EQ(h.count_events("Level_Complete_03"), 1);
    // The fallback of -1 is no possible level, so a value that was never written cannot pass for a
    // result.
    EXPECT_EQ(h.store.get_int("LevelCompleteByUser", -1), 3);
    h.must("LevelCompleteScreen/NextButton").get<engine::Button>()->click();
    EXPECT_EQ(h.store.get_string("LevelToPlay", ""), "04");
}

TEST(MissionSetUpTest, StoredLevelThatIsNoLevelNumberPlaysLevelOneWithALogLine) {
    // The fixture has ten layouts, so 11 and 12 name no level.
    const char* bad[] = {"11", "12", "0", "00", "", "abc", " 3", "3 ", "-1", "+3", "99999999999", "3.0", "0x3", "０３"};
    // Each text breaks one rule: out of range, empty, not a number, spaces, a sign, too large for
    // an integer, a fraction, a hex prefix, or digits that are not ASCII. Several contain a 3,
    // which is why layout 3 is checked to be hidden: a lenient reader would have picked it.
    for (const char* stored : bad) {
        SCOPED_TRACE(stored);
        Harness h;
        GameManager& m = h.play(stored);
        EXPECT_EQ(m.levelNo, "01");
        EXPECT_TRUE(h.active("AllLevels/Level01"));
        EXPECT_FALSE(h.active("AllLevels/Level03"));
        EXPECT_EQ(h.count_log("GameManager: stored LevelToPlay \"" + std::string(stored) +
                              "\" is not the number of a level (01 to 10); playing level 01"),
                  1);
    }
    {
        SCOPED_TRACE("an integer under the key shows as the number found");
        Harness h;
        h.boot();
        // The key is expected to hold text. A stored integer is refused although 3 is a level, and
        // the log line shows it without quotation marks, which tells the two situations apart.
        h.store.set_int("LevelToPlay", 3);
        GameManager& m = h.start_mission();
        EXPECT_EQ(m.levelNo, "01");
        EXPECT_EQ(
            h.count_log("GameManager: stored LevelToPlay 3 is not the number of a level (01 to 10); playing level 01"),
            1);
    }
    {
        SCOPED_TRACE("the last level");
        Harness h;
        GameManager& m = h.play("10");
        EXPECT_EQ(m.levelNo, "10");
        EXPECT_TRUE(h.active("AllLevels/Level10"));
        EXPECT_FALSE(h.logged_with({"LevelToPlay"}));
    }
}

// Three groups are absent from level 5's layout. Each gets its own log line with the layout and
// the group, and the set-up carries on with the next one, so five objects are left: one enemy and
// four pickups.
TEST(MissionSetUpTest, LayoutMissingGroupsLogsThemAndPlacesTheRest) {
    Harness h;
    GameManager& m = h.play("05");
    for (const char* child : {"PickUp/Gun", "Objects/Mine", "Objects/ExplosiveBarrel"}) {
        EXPECT_TRUE(h.logged_with({"AllLevels/Level05", std::string("\"") + child + "\""})) << child;
    }
    const std::vector<std::string> names = resource_names(m);
    // Guards the fixed positions read below. Position 0 is the enemy and position 2 is a second
    // pickup, neither of which is compared.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[1], "Pickup_Health(Clone)");
    EXPECT_EQ(names[3], "Pickup_Ammo(Clone)");
    EXPECT_EQ(names[4], "Pickup_Grenade(Clone)");
    h.frames(10);
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "01");
}

TEST(MissionSetUpTest, LayoutWithoutEnemiesOrStartPointLogsAndGoesOn) {
    Harness h;
    GameManager& m = h.play("06");
    EXPECT_TRUE(h.logged_with({"AllLevels/Level06", "\"Enemies\""}));
    EXPECT_TRUE(h.logged_with({"AllLevels/Level06", "\"Player\""}));
    EXPECT_EQ(m.levelEnemyCount, 0);
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "00");
    // Without a start point the player is not moved and stays at the origin, where the scene has
    // it.
    EXPECT_EQ(h.must("Player").position(), (engine::Vec3{0, 0, 0}));
    EXPECT_EQ(resource_names(m).size(), 7u);  // the pickups and objects are still placed
    h.frames(10);
    // Having no enemies must not count as having killed them all, or this level would be won in
    // its first frames.
    EXPECT_FALSE(m.missionEnded());
}

// The flag asks for a destination and level 7's layout has no marker for one. The gap is logged,
// and no destination is spawned at some other place instead.
TEST(MissionSetUpTest, EscapeLevelWithoutDestinationLogsIt) {
    Harness h;
    h.boot();
    h.record(7).escapeMode = true;
    h.store.set_string("LevelToPlay", "07");
    GameManager& m = h.start_mission();
    EXPECT_TRUE(h.logged_with({"AllLevels/Level07", "\"DestinationPoint\""}));
    for (const std::string& n : resource_names(m)) EXPECT_NE(n, "DestinationPoint(Clone)");
}

TEST(MissionSetUpTest, LevelWithoutRecordPlaysWithoutFlagsAndRunsOutOfTime) {
    Harness h;
    h.boot();
    GameData::instance(h.world)->allLevelInformation.resize(3);
    h.store.set_string("LevelToPlay", "05");
    GameManager& m = h.start_mission();
    EXPECT_EQ(m.levelNo, "05");
    long recordLines = 0;
    for (const std::string& l : h.log.lines()) recordLines += l.find("none for level 05") != std::string::npos;
    EXPECT_EQ(recordLines, 1);
    EXPECT_TRUE(h.weapon("M4").hasWeapon);
    EXPECT_EQ(h.weapon("M4").ammo, 0);
    EXPECT_EQ(h.enemies(m).size(), 1u);
    // Time 0: the set-up frame's clock step already finds the time up.
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "00");
    EXPECT_TRUE(m.missionEnded());
    h.wait(2.0);
    EXPECT_TRUE(h.active("LevelFaildScreen"));
}

}  // namespace
}  // namespace game
