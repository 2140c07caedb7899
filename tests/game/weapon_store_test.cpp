// The weapon store in the menu scene and on the mission's weapon screen: the opening step, browsing
// with wrap-around, buying and its ownership keys, upgrading, the level bar, the not-enough-cash
// screens, the hand-over to the player during a mission, and what a broken mission scene or a
// store at the 32-bit limits leads to.
//
// Fixture (fixtures/store): "StoreBoot" registers a catalogue of two levels (the second without
// weapons). "MainMenu" holds "Menu" with two cash labels and a more-cash screen, and the hidden
// "Canvas/StoreScreen" with the store; "StoreShownAtLoad" is the same with the store shown from
// the start. "Game" is a mission of two empty layouts with the hidden "Canvas/WeaponScreen"
// carrying the store, its "Cash"/"Text" label and its not-enough-cash screen "NotEnoughCash".
// Both stores hold the same six weapons: indices 3, 4, 5, 6, 7 at prices 100 to 500, then 9 (a
// weapon the mission does not carry) at 50; active colour green, inactive colour red.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/app/AudioClipFiles.h"
#include "game/app/LangMgr.h"
#include "game/frontend/WeaponSystem.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/output.h"
#include "platform/fps/fps.h"
#include "support/session_rig.h"

namespace game {
namespace {

// The ends of the stored integer range. They serve as stored positions, levels, cash and damage,
// where plain 32-bit arithmetic would overflow.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// Compared exactly with the colours of the level bar, so they have to match the fixture's active
// and inactive colours.
constexpr engine::Color kActive{0, 1, 0, 1};
constexpr engine::Color kInactive{1, 0, 0, 1};

// Positions in the fixture's list.
constexpr std::int32_t kShotgun = 0, kMp5 = 1, kAk47 = 2, kRifle = 3, kSniper = 4, kCrossbow = 5;
constexpr std::int32_t kLast = kCrossbow;
// Listed by position, not by weapon index. Position 1 costs 200 and is weapon index 4, so its keys
// end in 4, as in "HaseWeapon4".
constexpr std::array<std::int32_t, 6> kPrices{100, 200, 300, 400, 500, 50};
// The names as the store writes them to the log, before the dictionary turns them into label text.
constexpr std::array<const char*, 6> kNames{"Shotgun", "MP5", "AK47", "M4", "Sniper", "Crossbow"};
// Four keys for six weapons: the rifle and the crossbow have none, and buying them must leave all
// four unset.
constexpr std::array<const char*, 4> kProductKeys{"Product_ShootGun", "Product_MP5", "Product_AK47", "Product_Sniper"};

class Rig : public sortie_test::SessionRig {
public:
    Rig() : SessionRig(game::modules(), options()) {
        LangMgr::Instance(world).init();
    }

    /// The menu scene, its first frame run; the store is still hidden.
    void menu(std::string_view scene = "MainMenu") {
        ASSERT_EQ(world.load_scene_now(scene), "");
        driver.frame(0);
        screen_path = "Canvas/StoreScreen";
    }
    /// The mission of `level` ("01", or "02" without weapons), set up; the store is still hidden.
    void mission(std::string_view level = "01") {
        ASSERT_EQ(world.load_scene_now("StoreBoot"), "");
        driver.frame(0);
        store.set_string("LevelToPlay", level);
        ASSERT_EQ(world.load_scene_now("Game"), "");
        driver.frame(0);
        ASSERT_NE(find_mission(world), nullptr);
        screen_path = "Canvas/WeaponScreen";
    }
    /// Shows the store screen as its scene's button does: the menu's screen directly, the
    /// mission's through the controller (which also stops the game's time).
    void open() {
        if (screen_path == "Canvas/WeaponScreen") {
            find_mission(world)->WeaponScreen();
        } else {
            must(screen_path).set_active(true);
        }
    }
    void close() { must(screen_path).set_active(false); }

    // Also finds the store while its screen is hidden, so handlers can be called without opening
    // it.
    WeaponSystem& shop() { return *must(screen_path).get<WeaponSystem>(); }

    engine::GameObject& must(std::string_view path) const {
        engine::GameObject* o = at(path);
        if (o == nullptr) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    std::string text(std::string_view path) const {
        auto* t = must(path).get<engine::Text>();
        return t != nullptr ? t->text : "<no text>";
    }
    /// A label of the store screen ("Name", "Price", "Cash/Text").
    std::string label(std::string_view child) const { return text(screen_path + "/" + std::string(child)); }
    bool shown(std::string_view path) const {
        engine::GameObject* o = at(path);
        return o != nullptr && o->active_in_hierarchy();
    }
    bool shown_here(std::string_view child) const { return shown(screen_path + "/" + std::string(child)); }
    std::array<engine::Color, 3> indicators() const {
        engine::GameObject& bar = must(screen_path + "/LevelBar");
        return {bar.child(std::size_t{0})->get<engine::Image>()->color, bar.child(1)->get<engine::Image>()->color,
                bar.child(2)->get<engine::Image>()->color};
    }

    // Empty when nothing is stored, which lets a test tell a key that was not written from one
    // that holds 0.
    std::optional<std::int32_t> key(std::string_view name) const { return store.find_int(name); }
    // Counts whole lines that match exactly, so a test can check that something was logged once.
    // logged_with() accepts a part of a line and tells only whether it occurred.
    [[nodiscard]] long count_log(std::string_view line) const {
        return std::count(log.lines().begin(), log.lines().end(), line);
    }
    [[nodiscard]] bool logged_with(std::string_view part) const {
        return std::any_of(log.lines().begin(), log.lines().end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    /// Redraw lines so far.
    [[nodiscard]] long redraws() const {
        // Each redraw of the store logs a line that begins with this marker. Counting them shows
        // redraws that leave the labels unchanged.
        return std::count_if(log.lines().begin(), log.lines().end(),
                             [](const std::string& l) { return l.starts_with(WeaponSystem::kRedrawMarker); });
    }

    static engine::SessionOptions options() {
        engine::SessionOptions so;
        so.assets = SORTIE_TEST_DIR "/game/fixtures/store";
        so.record_log = true;
        return so;
    }

    // Empty until menu() or mission() has finished loading its scene.
    std::string screen_path;
};

enum class Scene { menu, mission };
const char* SceneWord(Scene s) { return s == Scene::menu ? "menu" : "mission"; }

// Leaves the store hidden in both scenes, so that cash and ownership keys can be written before
// the opening reads them.
void Enter(Rig& rig, Scene scene) {
    if (scene == Scene::menu) {
        rig.menu();
    } else {
        rig.mission();
    }
}

// ---- Opening ----

TEST(WeaponStoreTest, FirstOpeningWithAnEmptyStoreShowsTheFirstWeaponAndOwnsTheStandardRifle) {
    for (Scene scene : {Scene::menu, Scene::mission}) {
        SCOPED_TRACE(SceneWord(scene));
        Rig rig;
        Enter(rig, scene);
        rig.store.set_int("GameCash", 70);
        // Checked before the opening, so that the 1 found afterwards must come from the opening
        // itself. The 6 is the weapon index of the rifle, which sits at position 3.
        EXPECT_FALSE(rig.key("HaseWeapon6").has_value());
        rig.open();

        EXPECT_EQ(rig.key("HaseWeapon6"), 1);
        EXPECT_EQ(rig.label("Name"), "散弹枪");  // through the dictionary
        EXPECT_EQ(rig.count_log("this.name.text ==========Shotgun"), 1);
        EXPECT_EQ(rig.label("Detail"), "Pump action");
        EXPECT_EQ(rig.must(rig.screen_path + "/Picture").get<engine::Image>()->sprite, "weapon_shotgun");
        EXPECT_EQ(rig.label("Price"), "100");
        EXPECT_TRUE(rig.shown_here("BuyButton"));
        EXPECT_FALSE(rig.shown_here("UpgradeButton"));
        // A weapon without a stored level is at level 1, so the first indicator has the inactive
        // colour and the other two the active one.
        EXPECT_EQ(rig.indicators(), (std::array{kInactive, kActive, kActive}));
        // A position that is in the list is read, not written.
        EXPECT_FALSE(rig.key("LastWeaponSelected").has_value());
        if (scene == Scene::menu) {
            // The menu's labels show the cash; the store's own label waits for a short upgrade.
            EXPECT_EQ(rig.label("Cash"), "");
            EXPECT_EQ(rig.text("Canvas/MenuScreen/Cash"), "70");
            EXPECT_EQ(rig.text("Canvas/MoreCashScreen/Cash"), "70");
        } else {
            EXPECT_EQ(rig.label("Cash/Text"), "70");
        }
    }
}

TEST(WeaponStoreTest, OpeningRunsOncePerShowingAndForAScreenShownAtLoad) {
    Rig rig;
    rig.menu();
    EXPECT_EQ(rig.redraws(), 0);  // hidden at load: nothing yet
    rig.open();
    EXPECT_EQ(rig.redraws(), 1);
    rig.driver.frame();
    EXPECT_EQ(rig.redraws(), 1);  // no redraw per frame
    rig.close();
    rig.store.set_int("LastWeaponSelected", kSniper);
    rig.open();
    EXPECT_EQ(rig.redraws(), 2);
    EXPECT_EQ(rig.label("Name"), "狙击步枪");

    Rig shown;
    shown.store.set_int("GameCash", 5);
    shown.menu("StoreShownAtLoad");
    EXPECT_EQ(shown.redraws(), 1);
    EXPECT_EQ(shown.key("HaseWeapon6"), 1);
    EXPECT_EQ(shown.text("Canvas/MenuScreen/Cash"), "5");
}

TEST(WeaponStoreTest, AStoredPositionOutsideTheListShowsTheFirstWeaponAndStoresZero) {
    // With six weapons the last position is 5, so 6 is the first one past the end. A position
    // outside the list is replaced by a stored 0, while one inside the list is not written back.
    for (std::int32_t stored : {6, 99, -1, kMin, kMax}) {
        SCOPED_TRACE(stored);
        Rig rig;
        rig.menu();
        rig.store.set_int("LastWeaponSelected", stored);
        rig.open();
        EXPECT_EQ(rig.label("Price"), "100");
        EXPECT_EQ(rig.count_log("this.name.text ==========Shotgun"), 1);
        EXPECT_EQ(rig.key("LastWeaponSelected"), 0);
    }
}

TEST(WeaponStoreTest, AnEmptyWeaponListIsLoggedAndNothingIsShownOrStored) {
    Rig rig;
    rig.menu();
    // Cleared before the first showing, so the opening and all three handlers meet a list with no
    // valid position, not even 0.
    rig.shop().WeaponOrder.clear();
    rig.store.set_int("GameCash", 1000);
    rig.open();
    rig.shop().NextWeapon();
    rig.shop().BuyWeapon();
    rig.shop().UpgradeWeapon();
    EXPECT_TRUE(rig.logged_with("the weapon list (WeaponOrder) is empty"));
    EXPECT_EQ(rig.redraws(), 0);
    // An unchanged amount shows that neither buying nor upgrading got as far as the payment.
    EXPECT_EQ(rig.key("GameCash"), 1000);
    EXPECT_FALSE(rig.key("LastWeaponSelected").has_value());
}

// ---- Browsing ----

TEST(WeaponStoreTest, BrowsingWrapsAroundBothWays) {
    // The stored position before the step, the direction, and the stored position expected after
    // it.
    struct Case {
        std::int32_t from;
        bool next;
        std::int32_t to;
    };
    // An outside position counts as 0 before the step is taken: 42 then next gives 1, and -7 then
    // previous goes from 0 round to 5.
    const Case cases[] = {
        {kShotgun, true, kMp5},  {kMp5, true, kAk47},      {kLast, true, kShotgun},
        {kMp5, false, kShotgun}, {kShotgun, false, kLast}, {kLast, false, kSniper},
        {42, true, kMp5},        {-7, false, kLast},  // outside: from the first weapon shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.next ? " next" : " previous"));
        Rig rig;
        rig.menu();
        rig.store.set_int("LastWeaponSelected", c.from);
        if (c.next) {
            // Called with the screen hidden and no opening before it. The step has to correct the
            // position, store the new one and redraw by itself.
            rig.shop().NextWeapon();
        } else {
            rig.shop().PreviousWeapon();
        }
        EXPECT_EQ(rig.key("LastWeaponSelected"), c.to);
        EXPECT_EQ(rig.label("Price"), std::to_string(kPrices[static_cast<std::size_t>(c.to)]));
        // Exactly one line for the target weapon: the step redraws once.
        EXPECT_EQ(rig.count_log(std::string("this.name.text ==========") + kNames[static_cast<std::size_t>(c.to)]), 1);
    }
}

TEST(WeaponStoreTest, TheBrowseButtonsStepThroughTheWholeListAndBack) {
    Rig rig;
    rig.menu();
    rig.open();
    // Presses the button bound to the named handler, so the fixture's wiring is tested too. Six
    // steps over six weapons lead from 0 through 5 and back to 0.
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/StoreScreen.NextWeapon"));
    EXPECT_EQ(rig.key("LastWeaponSelected"), kShotgun);
    ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/StoreScreen.PreviousWeapon"));
    EXPECT_EQ(rig.key("LastWeaponSelected"), kLast);
    EXPECT_EQ(rig.label("Name"), "Crossbow");  // no dictionary entry: as written
}

// ---- Buying ----

TEST(WeaponStoreTest, BuyingWithTheExactPriceLeavesNoCashAndOneShortStoresNothing) {
    // The price of the AK47 is 300. With 300 in cash the purchase goes through and leaves 0; with
    // 299 no key may change. Each half has its own Rig, so the first purchase cannot affect the
    // second.
    for (Scene scene : {Scene::menu, Scene::mission}) {
        SCOPED_TRACE(SceneWord(scene));
        {
            Rig rig;
            Enter(rig, scene);
            rig.store.set_int("LastWeaponSelected", kAk47);
            rig.store.set_int("GameCash", 300);
            rig.open();
            rig.shop().BuyWeapon();
            EXPECT_EQ(rig.key("GameCash"), 0);
            // A purchase writes two keys: the product key that the mission reads and the store's
            // own flag, which swaps the buy button for the upgrade button.
            EXPECT_EQ(rig.key("Product_AK47"), 1);
            EXPECT_EQ(rig.key("HaseWeapon5"), 1);
            EXPECT_FALSE(rig.shown_here("BuyButton"));
            EXPECT_TRUE(rig.shown_here("UpgradeButton"));
            EXPECT_FALSE(rig.shown("Canvas/MoreCashScreen"));
            EXPECT_FALSE(rig.shown_here("NotEnoughCash"));
            EXPECT_EQ(scene == Scene::menu ? rig.text("Canvas/MenuScreen/Cash") : rig.label("Cash/Text"), "0");
        }
        {
            Rig rig;
            Enter(rig, scene);
            rig.store.set_int("LastWeaponSelected", kAk47);
            rig.store.set_int("GameCash", 299);
            rig.open();
            rig.shop().BuyWeapon();
            EXPECT_EQ(rig.key("GameCash"), 299);
            EXPECT_FALSE(rig.key("Product_AK47").has_value());
            EXPECT_FALSE(rig.key("HaseWeapon5").has_value());
            EXPECT_TRUE(rig.shown_here("BuyButton"));
            EXPECT_FALSE(rig.shown_here("UpgradeButton"));
            // The not-enough-cash screen of the scene, and only that one.
            EXPECT_EQ(rig.shown("Canvas/MoreCashScreen"), scene == Scene::menu);
            EXPECT_EQ(rig.shown("Canvas/WeaponScreen/NotEnoughCash"), scene == Scene::mission);
        }
    }
}

TEST(WeaponStoreTest, APurchaseSetsTheOwnershipKeyOfItsIndex) {
    // The flag's number is the weapon's index, not its position in the list: position 0 gives
    // "HaseWeapon3" and position 5 gives "HaseWeapon9".
    struct Case {
        std::int32_t position;
        const char* flag;     ///< the store's own flag
        const char* product;  ///< the mission's key, or null
    };
    const Case cases[] = {
        {kShotgun, "HaseWeapon3", "Product_ShootGun"}, {kMp5, "HaseWeapon4", "Product_MP5"},
        {kAk47, "HaseWeapon5", "Product_AK47"},        {kRifle, "HaseWeapon6", nullptr},
        {kSniper, "HaseWeapon7", "Product_Sniper"},    {kCrossbow, "HaseWeapon9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kNames[static_cast<std::size_t>(c.position)]);
        Rig rig;
        rig.menu();
        rig.store.set_int("LastWeaponSelected", c.position);
        rig.store.set_int("GameCash", 1000);
        rig.shop().BuyWeapon();  // the rifle's buy button is hidden; the handler itself does not ask
        EXPECT_EQ(rig.key(c.flag), 1);
        // All four product keys are checked for each weapon, so a purchase that also set a
        // neighbour's key would fail.
        for (const char* product : kProductKeys) {
            const bool expected = c.product != nullptr && std::string_view(product) == c.product;
            EXPECT_EQ(rig.key(product), expected ? std::optional<std::int32_t>(1) : std::nullopt) << product;
        }
        EXPECT_EQ(rig.key("GameCash"), 1000 - kPrices[static_cast<std::size_t>(c.position)]);
    }
}

TEST(WeaponStoreTest, APurchaseDuringAMissionArmsThePlayerAtOnce) {
    Rig rig;
    rig.mission();
    rig.store.set_int("GameCash", 250);
    rig.store.set_int("LastWeaponSelected", kMp5);
    rig.open();
    EXPECT_EQ(rig.world.time().scale, 0.0f);
    fps::Weapon& mp5 = *rig.must("Player/FPS Weapons/MP5").get<fps::Weapon>();
    // The weapon is not yet carried and the switch button is hidden, so both changes after the
    // purchase are due to it.
    ASSERT_FALSE(mp5.hasWeapon);
    ASSERT_FALSE(rig.shown("Canvas/GunSwitchButton"));

    ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/WeaponScreen.BuyWeapon"));
    EXPECT_TRUE(mp5.hasWeapon);
    EXPECT_TRUE(rig.shown("Canvas/GunSwitchButton"));
    // 250 in cash less the MP5's price of 200.
    EXPECT_EQ(rig.label("Cash/Text"), "50");
    EXPECT_EQ(rig.world.time().scale, 0.0f);  // the store leaves the time alone

    // The next mission reads the same keys.
    Rig next;
    // The second mission has a store of its own and gets this single key. The key alone must be
    // enough to arm the player.
    next.store.set_int("Product_MP5", rig.store.get_int("Product_MP5", 0));
    next.mission();
    EXPECT_TRUE(next.must("Player/FPS Weapons/MP5").get<fps::Weapon>()->hasWeapon);
}

TEST(WeaponStoreTest, APurchaseInALevelWithoutWeaponsIsKeptForLaterAndArmsNothingNow) {
    Rig rig;
    rig.mission("02");
    rig.store.set_int("GameCash", 500);
    rig.store.set_int("LastWeaponSelected", kSniper);
    rig.open();
    rig.shop().BuyWeapon();
    // The product key is written although this level has no weapons. Nothing in the running
    // mission changes, and a later one can read the key.
    EXPECT_EQ(rig.key("Product_Sniper"), 1);
    EXPECT_FALSE(rig.must("Player/FPS Weapons/Sniper").get<fps::Weapon>()->hasWeapon);
    EXPECT_FALSE(rig.shown("Canvas/GunSwitchButton"));
}

// ---- Upgrading ----

TEST(WeaponStoreTest, TwoUpgradesReachLevelThreeEachForTheFullPrice) {
    Rig rig;
    rig.menu();
    rig.store.set_int("LastWeaponSelected", kMp5);
    rig.store.set_int("HaseWeapon4", 1);
    // 407 in all: two upgrades at 200 each, with 7 left over to show that no more than the price
    // is taken.
    rig.store.set_int("GameCash", 2 * 200 + 7);
    rig.open();
    EXPECT_TRUE(rig.shown_here("UpgradeButton"));
    EXPECT_FALSE(rig.shown_here("BuyButton"));

    ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/StoreScreen.UpgradeWeapon"));
    EXPECT_EQ(rig.key("GameCash"), 207);
    EXPECT_EQ(rig.key("TAVN_Weapon_Level4"), 2);
    // Each upgrade adds the weapon's own figure once more. With no stored damage, 11 becomes 22
    // and then 33; force goes from 5 to 10 and then 15.
    EXPECT_EQ(rig.key("TAVN_Weapon_Damage4"), 2 * 11);
    EXPECT_EQ(rig.key("TAVN_Weapon_Force4"), 2 * 5);
    EXPECT_TRUE(rig.shown_here("UpgradeButton"));

    ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/StoreScreen.UpgradeWeapon"));
    EXPECT_EQ(rig.key("GameCash"), 7);
    EXPECT_EQ(rig.key("TAVN_Weapon_Level4"), 3);
    EXPECT_EQ(rig.key("TAVN_Weapon_Damage4"), 3 * 11);
    EXPECT_EQ(rig.key("TAVN_Weapon_Force4"), 3 * 5);
    // Level 3 is the top: the weapon is owned, so it cannot be bought, and there is no further
    // level to sell.
    EXPECT_FALSE(rig.shown_here("UpgradeButton"));
    EXPECT_FALSE(rig.shown_here("BuyButton"));
    EXPECT_EQ(rig.text("Canvas/MenuScreen/Cash"), "7");
}

TEST(WeaponStoreTest, AnUpgradeWithTooLittleCashChangesNothingButTheCashLabel) {
    for (Scene scene : {Scene::menu, Scene::mission}) {
        SCOPED_TRACE(SceneWord(scene));
        Rig rig;
        Enter(rig, scene);
        rig.store.set_int("LastWeaponSelected", kSniper);
        rig.store.set_int("HaseWeapon7", 1);
        rig.store.set_int("TAVN_Weapon_Level7", 2);
        // One short of the sniper rifle's 500. The stored level 2 still allows an upgrade, so cash
        // is the sole reason for the refusal.
        rig.store.set_int("GameCash", 499);
        rig.open();
        // Overwritten after the opening, so that the 499 read below must have been written by the
        // refused upgrade. In the menu the label is "Cash" itself, in the mission its child
        // "Text".
        rig.must(rig.screen_path + "/Cash" + (scene == Scene::menu ? "" : "/Text")).get<engine::Text>()->text = "?";
        rig.shop().UpgradeWeapon();
        EXPECT_EQ(rig.key("GameCash"), 499);
        EXPECT_EQ(rig.key("TAVN_Weapon_Level7"), 2);
        EXPECT_FALSE(rig.key("TAVN_Weapon_Damage7").has_value());
        EXPECT_FALSE(rig.key("TAVN_Weapon_Force7").has_value());
        EXPECT_EQ(rig.label(scene == Scene::menu ? "Cash" : "Cash/Text"), "499");
        // A refused upgrade opens no cash screen in either scene, in contrast to a refused
        // purchase.
        EXPECT_FALSE(rig.shown("Canvas/MoreCashScreen"));
        EXPECT_FALSE(rig.shown("Canvas/WeaponScreen/NotEnoughCash"));
    }
}

// ---- The level bar ----

TEST(WeaponStoreTest, TheLevelBarLeavesTheIndicatorOfTheLevelInTheInactiveColour) {
    // A stored level and the colours expected from left to right. Level n marks position n - 1, so
    // level 2 gives active, inactive, active.
    struct Case {
        std::int32_t level;
        std::array<engine::Color, 3> colours;
    };
    const Case cases[] = {
        {1, {kInactive, kActive, kActive}},
        {2, {kActive, kInactive, kActive}},
        {3, {kActive, kActive, kInactive}},
        // Levels the store never writes: no indicator is at their position.
        {0, {kActive, kActive, kActive}},
        {4, {kActive, kActive, kActive}},
        {kMin, {kActive, kActive, kActive}},
        {kMax, {kActive, kActive, kActive}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Rig rig;
        rig.menu();
        rig.store.set_int("LastWeaponSelected", kAk47);
        rig.store.set_int("HaseWeapon5", 1);
        rig.store.set_int("TAVN_Weapon_Level5", c.level);
        rig.open();
        EXPECT_EQ(rig.indicators(), c.colours);
        // The button depends on a plain comparison with 2, so it also shows for level 0 and for
        // the lowest integer, while 4 and the highest hide it.
        EXPECT_EQ(rig.shown_here("UpgradeButton"), c.level <= 2);
    }
}

// ---- Not enough cash in the mission ----

TEST(WeaponStoreTest, TheMissionsNotEnoughCashScreenClosesWithItsButton) {
    Rig rig;
    rig.mission();
    rig.store.set_int("GameCash", 10);
    rig.open();
    ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/WeaponScreen.BuyWeapon"));
    ASSERT_TRUE(rig.shown("Canvas/WeaponScreen/NotEnoughCash"));
    ASSERT_TRUE(engine::press_bound(rig.world, "Canvas/WeaponScreen.closecashscreen"));
    EXPECT_FALSE(rig.shown("Canvas/WeaponScreen/NotEnoughCash"));
    // Closing the notice leaves the store beneath it open.
    EXPECT_TRUE(rig.shown("Canvas/WeaponScreen"));
}

TEST(WeaponStoreTest, AMissingCashLabelOrCashScreenInTheMissionIsLoggedAndSkipped) {
    // Each case breaks one step of the path "WeaponScreen/Cash/Text" by a rename and names the log
    // line that step must produce.
    struct Case {
        const char* what;
        const char* rename_from;  ///< an object renamed before the screen opens, or null
        const char* rename_to;
        const char* logged;
    };
    const Case cases[] = {
        {"no WeaponScreen", "Canvas/WeaponScreen", "Armoury", "no active object \"WeaponScreen\""},
        {"no Cash", "Canvas/WeaponScreen/Cash", "Purse", "\"WeaponScreen\" has no child \"Cash\""},
        {"no Text", "Canvas/WeaponScreen/Cash/Text", "Label", "\"WeaponScreen/Cash\" has no child \"Text\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.mission();
        rig.store.set_int("GameCash", 300);
        rig.store.set_int("LastWeaponSelected", kShotgun);
        // Taken before the rename, since shop() looks the screen up by path and would no longer
        // find it in the first case.
        WeaponSystem& shop = rig.shop();
        rig.must(c.rename_from).set_name(c.rename_to);
        // Works even when the screen itself was renamed, as in the mission it goes through the
        // controller and not through the path.
        rig.open();
        EXPECT_TRUE(rig.logged_with(c.logged));
        // The rest of the redraw ran, and so does a purchase with its hand-over.
        EXPECT_EQ(shop.price->text, "100");
        shop.BuyWeapon();
        // 300 less the shotgun's 100. The broken label stops neither the payment nor the hand-over
        // to the player.
        EXPECT_EQ(rig.key("GameCash"), 200);
        EXPECT_TRUE(rig.must("Player/FPS Weapons/ShootGun").get<fps::Weapon>()->hasWeapon);
    }

    Rig rig;
    rig.mission();
    rig.store.set_int("GameCash", 10);
    WeaponSystem& shop = rig.shop();
    // Clears the store's own references while the scene's objects stay in place. The label found
    // by path and the one held by reference are thus tested apart.
    shop.CashScreenGame = engine::ObjectRef();
    shop.gamecash = engine::Ref<engine::Text>();
    rig.open();
    EXPECT_TRUE(rig.logged_with("no cash label (gamecash)"));
    EXPECT_EQ(rig.label("Cash/Text"), "10");  // the path's label still shows it
    shop.BuyWeapon();
    EXPECT_TRUE(rig.logged_with("no not-enough-cash screen (CashScreenGame); it is not shown"));
    EXPECT_FALSE(rig.shown("Canvas/WeaponScreen/NotEnoughCash"));
    // A purchase that fails for lack of cash still redraws: 10 is less than 100, yet a second
    // redraw line appears.
    EXPECT_EQ(rig.redraws(), 2);  // opening, then the purchase's redraw
    shop.closecashscreen();
    EXPECT_TRUE(rig.logged_with("no not-enough-cash screen (CashScreenGame); nothing to close"));
}

TEST(WeaponStoreTest, AMenuWithoutItsControllerIsLoggedAndTheStoreStillWorks) {
    Rig rig;
    rig.menu();
    // The store looks for the menu's controller by object name, so a rename is enough to make it
    // unreachable.
    rig.must("Menu").set_name("Lobby");
    rig.store.set_int("GameCash", 20);
    rig.open();
    // 20 is less than the shotgun's 100, so the handler looks for the more-cash screen, which also
    // hangs on the missing controller. Cash and store stay as they were.
    rig.shop().BuyWeapon();
    EXPECT_TRUE(rig.logged_with("no active object \"Menu\" with the menu controller"));
    EXPECT_TRUE(rig.logged_with("no active object \"Menu\" with a more-cash screen"));
    EXPECT_EQ(rig.label("Cash"), "") << "nothing but a short upgrade writes the store's own label in the menu";
    EXPECT_EQ(rig.key("GameCash"), 20);
}

// ---- Cash and figures at the 32-bit limits ----

TEST(WeaponStoreTest, CashAndUpgradeFiguresStopAtTheThirtyTwoBitLimits) {
    // The cash and the weapon's price and damage, then the stored figures, where an empty one
    // leaves its key unset, and last the three values expected after one upgrade.
    struct Case {
        const char* what;
        std::int32_t cash, price, damage;
        std::optional<std::int32_t> storedDamage, storedLevel;
        std::int32_t cashAfter, damageAfter, levelAfter;
    };
    // Sums stop at the limit instead of wrapping round. In the second case kMax - 5 less a price
    // of -10 would be kMax + 5, so kMax is stored. In the third, kMax - 3 plus 10 stops at kMax as
    // well. The last case shows that the handler itself does not refuse at the top level: it takes
    // the 100 and adds the damage, and the level stays at kMax.
    const Case cases[] = {
        {"all the cash there is", kMax, 100, 10, std::nullopt, std::nullopt, kMax - 100, 20, 2},
        {"a price below zero pays out, up to the limit", kMax - 5, -10, 10, std::nullopt, std::nullopt, kMax, 20, 2},
        {"damage near the top", 100, 100, 10, kMax - 3, std::nullopt, 0, kMax, 2},
        {"damage near the bottom with a negative step", 100, 100, -10, kMin + 3, std::nullopt, 0, kMin, 2},
        {"a level at the top", 100, 100, 10, std::nullopt, kMax, 0, 20, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.menu();
        WeaponSystem& shop = rig.shop();
        // Changes the list of this session's store alone; the next case starts a new session with
        // the fixture's values.
        shop.WeaponOrder.at(kShotgun).price = c.price;
        shop.WeaponOrder.at(kShotgun).damage = c.damage;
        rig.store.set_int("HaseWeapon3", 1);
        rig.store.set_int("GameCash", c.cash);
        if (c.storedDamage) rig.store.set_int("TAVN_Weapon_Damage3", *c.storedDamage);
        if (c.storedLevel) rig.store.set_int("TAVN_Weapon_Level3", *c.storedLevel);
        shop.UpgradeWeapon();
        EXPECT_EQ(rig.key("GameCash"), c.cashAfter);
        EXPECT_EQ(rig.key("TAVN_Weapon_Damage3"), c.damageAfter);
        EXPECT_EQ(rig.key("TAVN_Weapon_Level3"), c.levelAfter);
    }

    // A purchase: all the cash there is, and cash at the bottom, which buys nothing.
    Rig rig;
    rig.menu();
    rig.store.set_int("GameCash", kMax);
    rig.shop().BuyWeapon();
    EXPECT_EQ(rig.key("GameCash"), kMax - 100);
    // The lowest integer less a price of 200 would overflow. The cash must therefore be found too
    // small before anything is subtracted, which leaves the amount and the flag untouched.
    rig.store.set_int("GameCash", kMin);
    rig.store.set_int("LastWeaponSelected", kMp5);
    rig.shop().BuyWeapon();
    EXPECT_EQ(rig.key("GameCash"), kMin);
    EXPECT_FALSE(rig.key("HaseWeapon4").has_value());
    // The same limit for a purchase: a price of -10 on top of kMax - 5 pays out 5 and stops at
    // kMax.
    rig.shop().WeaponOrder.at(kMp5).price = -10;
    rig.store.set_int("GameCash", kMax - 5);
    rig.shop().BuyWeapon();
    EXPECT_EQ(rig.key("GameCash"), kMax);
}

// ---- Button sound ----

/// Counts the interface clicks the audio manager starts.
class Clicks final : public audio::AudioOutput {
public:
    // The count belongs to the test and is held by reference, because the output object itself is
    // handed over to the audio manager.
    explicit Clicks(int& count) : count_(count) {}
    void start(const audio::PlayingClip& clip, const audio::ClipInfo&) override {
        // A clip started at zero volume is not counted, as nobody would hear it. Clips of other
        // categories, such as music, are left out too.
        if (clip.category == audio::Category::ui && clip.clip == "click" && clip.volume > 0.0f) ++count_;
    }
    // Volume changes and stops do not matter here, as the test counts starts.
    void set_volume(int, float) override {}
    void stop(int) override {}

private:
    int& count_;
};

TEST(WeaponStoreTest, EveryButtonClicksOnceAndOpeningOrRedrawingIsSilent) {
    for (Scene scene : {Scene::menu, Scene::mission}) {
        SCOPED_TRACE(SceneWord(scene));
        Rig rig;
        int clicks = 0;
        audio::AudioManager::get(rig.world).set_output(std::make_unique<Clicks>(clicks));
        engine::GameObject& holder = rig.world.create("AudioClipFiles");
        rig.world.keep(holder);
        holder.add<game::AudioClipFiles>().uiButtonClickAudioClip = "click";
        rig.driver.frame(0);
        Enter(rig, scene);
        rig.store.set_int("GameCash", 1000000);

        struct Step {
            const char* what;
            void (*run)(WeaponSystem&);
            int clicks;
        };
        const Step steps[] = {
            {"opening", nullptr, 0},
            {"redraw", [](WeaponSystem& s) { s.UpdateWeaponInformation(); }, 0},
            {"next", [](WeaponSystem& s) { s.NextWeapon(); }, 1},
            {"previous", [](WeaponSystem& s) { s.PreviousWeapon(); }, 1},
            {"buy", [](WeaponSystem& s) { s.BuyWeapon(); }, 1},
            {"upgrade", [](WeaponSystem& s) { s.UpgradeWeapon(); }, 1},
            {"close the cash screen", [](WeaponSystem& s) { s.closecashscreen(); }, 1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int before = clicks;
            if (step.run == nullptr) {
                rig.open();
            } else {
                step.run(rig.shop());
            }
            EXPECT_EQ(clicks - before, step.clicks);
        }
    }
}

}  // namespace
}  // namespace game
