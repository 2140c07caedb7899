// What a rewarded video watched to the end grants, kind by kind: the cash, the counters and the
// flags stored, the read-outs refreshed by name in the scene where the video ended, the reward
// screen shown, the log lines and the analytics events; and what each kind does when the objects
// it reaches for are missing.
//
// The mission fixture ("Game") has "GameManager" with its total-score text, "Player"/"FPS Player"
// and a hidden "WeaponScreen"/"Cash"/"Text"; the menu fixture ("MainMenu") has an empty "Menu"
// object, to which a case adds the menu controller and its two cash labels.

#include "game/ads/RewardDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_driver.h"
#include "engine/module.h"
#include "engine/ui.h"
#include "game/ads/AdvertisementManager.h"
#include "game/ads/module.h"
#include "game/app/module.h"
#include "game/data/StaticKey.h"
#include "game/data/module.h"
#include "game/frontend/Menu.h"
#include "mission_harness.h"
#include "platform/android/module.h"
#include "platform/audio/module.h"
#include "platform/fps/module.h"
#include "platform/mediation/module.h"
#include "platform/net/module.h"

namespace {

using game::AdvertisementManager;
using RewardType = AdvertisementManager::RewardType;
using game::testing::Harness;
using game::testing::HarnessOptions;

// The largest 32-bit value, used both as the ceiling where the cash additions are expected to stop
// and as the upper bound in the number-parsing cases.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Rig : Harness {
    explicit Rig(HarnessOptions options = {}) : Harness(options) {
        boot();
        engine::GameObject& holder = world.create("AdvertisementManager");
        world.keep(holder);
        wrapper = &holder.add<AdvertisementManager>();
        driver.frame(0);
        EXPECT_EQ(AdvertisementManager::instance(world), wrapper);
        screen = &world.create("RewardScreen");
        world.keep(*screen);
        screen->set_active(false);
    }

    /// A video of `kind` watched to the end, with the reward screen given or not.
    void complete(RewardType kind, bool with_screen = true) {
        // Kind and screen are written before every completion, so a case can run several videos in
        // a row without depending on what the previous one left in the wrapper.
        wrapper->currentRewardType = kind;
        wrapper->rewardScreen = with_screen ? engine::ObjectRef(screen) : engine::ObjectRef();
        wrapper->CompleteMethod(true);
    }

    /// Loads the menu fixture and puts a menu controller with its two cash labels on "Menu".
    game::Menu& menu_scene() {
        EXPECT_EQ(load("MainMenu"), "");
        engine::GameObject& holder = must("Menu");
        for (const char* name : {"Cash1", "Cash2"}) world.create(name, &holder).add<engine::Text>();
        game::Menu& menu = holder.add<game::Menu>();
        menu.cashText1.bind(holder.child("Cash1"));
        menu.cashText2.bind(holder.child("Cash2"));
        driver.frame(0);
        return menu;
    }

    std::int32_t cash() const { return store.get(game::StaticKey::GameCash); }
    // Gives an empty list when the harness holds no analytics recorder, so the call also works in
    // a rig built without one.
    std::vector<std::string> events() const {
        return analytics != nullptr ? analytics->events : std::vector<std::string>{};
    }
    // Copies the stored value of every declared key so that two moments can be compared as a
    // whole. find() keeps an absent key apart from one that holds its default, so a reward that
    // merely wrote a default would still show up as a difference.
    std::map<std::string, std::optional<engine::StoreValue>> snapshot() const {
        std::map<std::string, std::optional<engine::StoreValue>> out;
        for (const engine::KeyDeclaration& d : game::StaticKey::all()) {
            // An indexed key stands for a family of entries. The snapshot looks at index 5 of
            // each, the one under which the AK47 reward marks its weapon.
            const std::string key = std::string(d.name) + (d.indexed ? "5" : "");
            out[key] = store.find(key);
        }
        return out;
    }

    // Both pointers are borrowed: the objects belong to the world and stay valid across scene
    // loads because the constructor asked for them to be kept.
    AdvertisementManager* wrapper = nullptr;
    engine::GameObject* screen = nullptr;
};

// ---- Doubled reward ----

struct DoubleCase {
    // Becomes the last part of the generated test's name, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    const char* total;        ///< the total-score text before
    std::int32_t cash;        ///< stored before
    std::int32_t cash_after;  ///< stored after
    const char* total_after;  ///< the text after
    bool paid;                ///< the four log lines are written
};

class DoubleRewardTest : public ::testing::TestWithParam<DoubleCase> {};

// The amount paid comes from the text on the screen. With "250" shown and 1000 stored, the cash
// becomes 1000 + 250 = 1250 and the text becomes "500". If the text does not parse as a whole
// number, the text, the store and the log are all left as they were.
TEST_P(DoubleRewardTest, PaysTheShownTotalAgainAndShowsItDoubled) {
    const DoubleCase& c = GetParam();
    Rig rig;
    game::GameManager& mission = rig.start_mission();
    mission.totleScoreText->text = c.total;
    rig.store.set(game::StaticKey::GameCash, c.cash);
    // Taken after the starting cash is stored, so that a later difference can come from the reward
    // alone.
    const auto before = rig.snapshot();

    rig.complete(RewardType::DoubleReward);

    EXPECT_EQ(rig.cash(), c.cash_after);
    EXPECT_EQ(mission.totleScoreText->text, c.total_after);
    // The four lines trace the sum step by step. For the first case they read reward_ 250,
    // tempCash_ 1000, finalCash_ 1250 and finalRewarded_ 500, so the first one carries the text
    // from before the doubling and the last one the text after it.
    EXPECT_EQ(rig.count_log("reward_ " + std::string(c.total)), c.paid ? 1 : 0);
    EXPECT_EQ(rig.count_log("tempCash_ " + std::to_string(c.cash)), c.paid ? 1 : 0);
    EXPECT_EQ(rig.count_log("finalCash_ " + std::to_string(c.cash_after)), c.paid ? 1 : 0);
    EXPECT_EQ(rig.count_log("finalRewarded_ " + std::string(c.total_after)), c.paid ? 1 : 0);
    if (!c.paid) {
        EXPECT_EQ(rig.snapshot(), before) << "a refused doubling stores nothing";
    }
    EXPECT_FALSE(rig.screen->active_self()) << "the doubled reward shows no reward screen";
}

// Zero is a valid total: nothing is added, yet the four lines are written. In the saturating case,
// 2000000000 twice would be 4000000000, so cash and text both stop at 2147483647. "250 cash" is
// refused outright and not read as 250, and a number too large for 32 bits is refused, not
// clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleRewardTest,
    ::testing::Values(DoubleCase{"total_250_cash_1000", "250", 1000, 1250, "500", true},
                      DoubleCase{"twice_in_a_row_from_645", "645", 645, 1290, "1290", true},
                      DoubleCase{"zero_total", "0", 40, 40, "0", true},
                      DoubleCase{"cash_saturates_at_the_top", "2000000000", 2000000000, kMax, "2147483647", true},
                      DoubleCase{"text_not_a_number", "250 cash", 1000, 1000, "250 cash", false},
                      DoubleCase{"empty_text", "", 1000, 1000, "", false},
                      DoubleCase{"number_past_32_bits", "99999999999", 1000, 1000, "99999999999", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu fixture has no mission object, so there is no total to read. The missing tempCash_ line
// shows that the payment was not even begun.
TEST(DoubleReward, WithoutAShownGameManagerNothingIsPaid) {
    Rig rig;
    (void)rig.menu_scene();
    rig.store.set(game::StaticKey::GameCash, 1000);
    const auto before = rig.snapshot();
    rig.complete(RewardType::DoubleReward);
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_EQ(rig.count_log("tempCash_ 1000"), 0);
}

// ---- Free cash ----

TEST(FreeCash, InTheMenuRaisesCashByAHundredRefreshesBothLabelsAndShowsTheScreen) {
    Rig rig;
    game::Menu& menu = rig.menu_scene();
    // Stored after the menu has come up, so labels reading 600 (500 + 100) must have been
    // refreshed by the reward itself.
    rig.store.set(game::StaticKey::GameCash, 500);
    rig.complete(RewardType::FreeCash);
    EXPECT_EQ(rig.cash(), 600);
    EXPECT_EQ(menu.cashText1->text, "600");
    EXPECT_EQ(menu.cashText2->text, "600");
    EXPECT_TRUE(rig.screen->active_self());
    EXPECT_EQ(rig.events(), std::vector<std::string>{"Rewarded_Free_Cash"});
}

TEST(FreeCash, OutsideAMissionWithoutAMenuStoresTheCashAndStillCompletes) {
    Rig rig;
    ASSERT_EQ(rig.load("MainMenu"), "");
    rig.must("Menu").set_active(false);  // not found: only shown objects are
    rig.driver.frame(0);
    rig.complete(RewardType::FreeCash);
    EXPECT_EQ(rig.cash(), 100) << "no cash stored counts as 0";
    EXPECT_TRUE(rig.logged_with({"RewardDispatch: no shown \"Menu\""}));
    EXPECT_TRUE(rig.screen->active_self());
    EXPECT_EQ(rig.events(), std::vector<std::string>{"Rewarded_Free_Cash"});
}

TEST(FreeCash, InAMissionTheWeaponScreensCashFollowsWhileItIsShown) {
    Rig rig;
    (void)rig.start_mission();
    rig.store.set(game::StaticKey::GameCash, 250);

    // Hidden: the lookup fails, the failure is logged and the reward still completes.
    rig.complete(RewardType::FreeCash, /*with_screen=*/false);
    EXPECT_EQ(rig.cash(), 350);
    EXPECT_EQ(rig.text("WeaponScreen/Cash/Text"), "0");
    EXPECT_TRUE(rig.logged_with({"RewardDispatch: no active object \"WeaponScreen\""}));
    EXPECT_FALSE(rig.screen->active_self()) << "no screen was given";

    rig.must("WeaponScreen").set_active(true);
    rig.complete(RewardType::FreeCash, /*with_screen=*/false);
    EXPECT_EQ(rig.cash(), 450);
    EXPECT_EQ(rig.text("WeaponScreen/Cash/Text"), "450");
    EXPECT_EQ(rig.events(), (std::vector<std::string>{"Rewarded_Free_Cash", "Rewarded_Free_Cash"}));
}

TEST(FreeCash, InAMissionAWeaponScreenWithoutItsLabelIsLoggedAndSkipped) {
    Rig rig;
    (void)rig.start_mission();
    engine::GameObject& screen = rig.must("WeaponScreen");
    screen.set_active(true);
    rig.world.destroy(*screen.child("Cash")->child("Text"));
    rig.driver.frame(0);
    rig.complete(RewardType::FreeCash);
    EXPECT_EQ(rig.cash(), 100);
    EXPECT_TRUE(rig.logged_with({"\"WeaponScreen/Cash\" has no child \"Text\""}));
    EXPECT_TRUE(rig.screen->active_self());
}

TEST(FreeCash, CashAtTheTopStaysThere) {
    Rig rig;
    (void)rig.menu_scene();
    // Forty below the top, a hundred more would overflow by sixty, so the sum has to be clamped
    // and must not wrap to a negative amount.
    rig.store.set(game::StaticKey::GameCash, kMax - 40);
    rig.complete(RewardType::FreeCash);
    EXPECT_EQ(rig.cash(), kMax);
}

// ---- Health pack ----

TEST(HealthPack, HealsThePlayerByAThousandThroughTheOrdinaryHeal) {
    Rig rig;
    (void)rig.start_mission();
    fps::PlayerController& player = rig.controller();
    // A mission normally starts with 100 points. The result of 1100 shows that this heal is not
    // capped at that starting value.
    player.hitPoints = 100.0f;
    const auto before = rig.snapshot();
    rig.complete(RewardType::HealthPack);
    EXPECT_FLOAT_EQ(player.hitPoints, 1100.0f);
    EXPECT_EQ(rig.count_log("Rewarded Ad Completed Handler For Health Up"), 1);
    EXPECT_EQ(rig.events(), std::vector<std::string>{"Rewarded_Video_HealthPack"});
    EXPECT_EQ(rig.snapshot(), before) << "a heal stores nothing";
    // A screen was given to the wrapper, so its staying hidden shows that this kind does not use
    // it.
    EXPECT_FALSE(rig.screen->active_self());
}

// The log line and the event both belong to a heal that happened, so without a player neither
// appears.
TEST(HealthPack, WithoutAPlayerNobodyIsHealedAndNothingIsStored) {
    Rig rig;
    (void)rig.menu_scene();
    const auto before = rig.snapshot();
    rig.complete(RewardType::HealthPack);
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_EQ(rig.count_log("Rewarded Ad Completed Handler For Health Up"), 0);
    EXPECT_TRUE(rig.events().empty());
}

// ---- AK47 ----

TEST(AK47, ThreeVideosFromAFreshInstallGrantTheWeaponAndEveryLaterOneGrantsAgain) {
    Rig rig;
    (void)rig.menu_scene();
    rig.store.delete_key(game::StaticKey::Rewarded_Video_AK47);  // a fresh install, before the wrapper's first value
    struct Step {
        std::int32_t counter_before_log;  ///< the figure in "Rewarded Ak_47 N"
        std::int32_t counter_after;
        bool granted;
    };
    // With nothing stored the counter reads as 3. Each video logs the current figure first. Above
    // 1 it is then lowered and nothing is granted, so the figures go 3, 2, 1. At 1 the weapon is
    // granted and the counter stays, which is why the fourth video grants again.
    const Step steps[] = {{3, 2, false}, {2, 1, false}, {1, 1, true}, {1, 1, true}};
    int grants = 0;
    for (const Step& s : steps) {
        rig.screen->set_active(false);
        // Remembers how long the log was, so that the first and last line checked below belong to
        // this video and not to an earlier one.
        const std::size_t from = rig.log.lines().size();
        rig.complete(RewardType::AK47);
        const std::vector<std::string> lines(rig.log.lines().begin() + static_cast<std::ptrdiff_t>(from),
                                             rig.log.lines().end());
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(lines.front(), "Rewarded Ak_47 " + std::to_string(s.counter_before_log));
        EXPECT_EQ(lines.back(), "Rewarded Ad Completed Handler For Ak_47");
        EXPECT_EQ(rig.store.get(game::StaticKey::Rewarded_Video_AK47), s.counter_after);
        // The conditional covers the whole "or" expression. The grant count is raised at the end
        // of the step, so the third step counts as owned through its own flag and the fourth
        // through both.
        const std::int32_t owned = s.granted || grants > 0 ? 1 : 0;
        EXPECT_EQ(rig.store.get(game::StaticKey::Product_AK47), owned);
        EXPECT_EQ(rig.store.get(game::StaticKey::AK47RewardedButton), owned);
        EXPECT_EQ(rig.store.get(game::StaticKey::indexed(game::StaticKey::HaseWeapon, 5)), owned);
        EXPECT_EQ(rig.screen->active_self(), s.granted);
        if (s.granted) ++grants;
    }
    EXPECT_EQ(rig.events(), (std::vector<std::string>{"Rewarded_Video_AK47", "Rewarded_Video_AK47"}));
}

// The grant is decided by the counter being 1 or less, not exactly 1. The smallest 32-bit value is
// included because lowering it would overflow. A new rig for each value keeps one grant from
// hiding a missing one.
TEST(AK47, ACounterAtZeroOrBelowGrantsWithoutLoweringIt) {
    for (const std::int32_t counter : {0, -5, std::numeric_limits<std::int32_t>::min()}) {
        Rig rig;
        rig.store.set(game::StaticKey::Rewarded_Video_AK47, counter);
        rig.complete(RewardType::AK47);
        EXPECT_EQ(rig.store.get(game::StaticKey::Rewarded_Video_AK47), counter);
        EXPECT_EQ(rig.store.get(game::StaticKey::Product_AK47), 1) << counter;
    }
}

// ---- Level ----

struct LevelCase {
    // An empty optional means that the key is left unwritten, which is expected to act like a
    // stored 0.
    std::optional<std::int32_t> stored;
    std::int32_t after;
    bool granted;
};

class LevelRewardTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelRewardTest, OpensOneMoreLevelUpToTwenty) {
    const LevelCase& c = GetParam();
    Rig rig;
    (void)rig.menu_scene();
    if (c.stored) rig.store.set(game::StaticKey::LevelCompleteByUser, *c.stored);
    rig.complete(RewardType::Level);
    // This line is written for each finished video, also when the level limit means that nothing
    // is opened.
    EXPECT_EQ(rig.count_log("Rewarded Ad Completed Handler For Level Complete"), 1);
    EXPECT_EQ(rig.store.get(game::StaticKey::LevelCompleteByUser), c.after);
    EXPECT_EQ(rig.screen->active_self(), c.granted);
    EXPECT_EQ(rig.events(),
              c.granted ? std::vector<std::string>{"Rewarded_Video_LevelUnlock"} : std::vector<std::string>{});
}

// The limit lies between 19, which still moves to 20, and 20, which stays and grants nothing. A
// stored 57 is left alone and not pulled down to 20.
INSTANTIATE_TEST_SUITE_P(Cases, LevelRewardTest,
                         ::testing::Values(LevelCase{std::nullopt, 1, true}, LevelCase{0, 1, true},
                                           LevelCase{19, 20, true}, LevelCase{20, 20, false},
                                           LevelCase{57, 57, false}));

// ---- Across the kinds ----

TEST(RewardDispatch, NoRewardAndAnUncompletedVideoGrantNothing) {
    Rig rig;
    (void)rig.start_mission();
    rig.must("WeaponScreen").set_active(true);
    rig.controller().hitPoints = 100.0f;
    const auto before = rig.snapshot();
    // Two ways to earn nothing: here the video is finished but has no reward kind, and in the loop
    // a real kind is set but the video is reported as not finished. The loop calls the wrapper
    // directly because complete() always reports a finished video.
    rig.complete(RewardType::NoReward);
    for (RewardType kind : {RewardType::FreeCash, RewardType::AK47, RewardType::Level, RewardType::HealthPack}) {
        rig.wrapper->currentRewardType = kind;
        rig.wrapper->rewardScreen = rig.screen;
        rig.wrapper->CompleteMethod(false);
    }
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_FLOAT_EQ(rig.controller().hitPoints, 100.0f);
    EXPECT_FALSE(rig.screen->active_self());
    EXPECT_TRUE(rig.events().empty());
}

TEST(RewardDispatch, WithoutAnAnalyticsStubTheRewardsStillLand) {
    Rig rig(HarnessOptions{.record_analytics = false});
    // The boot scene registers a stub of its own; take it away.
    game::GameAnalyticsWithFirebase* stub = game::GameAnalyticsWithFirebase::instance(rig.world);
    ASSERT_NE(stub, nullptr);
    rig.world.destroy(stub->object());
    rig.driver.frame(0);
    ASSERT_EQ(game::GameAnalyticsWithFirebase::instance(rig.world), nullptr);
    (void)rig.menu_scene();
    // The menu fixture brings a stub of its own too.
    if (auto* again = game::GameAnalyticsWithFirebase::instance(rig.world)) {
        rig.world.destroy(again->object());
        rig.driver.frame(0);
    }
    ASSERT_EQ(game::GameAnalyticsWithFirebase::instance(rig.world), nullptr);
    rig.complete(RewardType::FreeCash);
    rig.complete(RewardType::Level);
    EXPECT_EQ(rig.cash(), 100);
    EXPECT_EQ(rig.store.get(game::StaticKey::LevelCompleteByUser), 1);
}

// ---- The adverts without the modules above them ----

// The dispatch reaches the mission and the menu only through the steps those modules install, so
// a world made of the modules up to the adverts grants what it can and logs the rest.
TEST(RewardReceivers, AWorldWithoutTheMissionAndTheMenuPaysWhatItCanAndLogsTheRest) {
    static const std::array list{
        engine::engine_module(), fps::module(),       audio::module(),    mediation::module(), android::module(),
        net::module(),           game::data_module(), game::app_module(), game::ads_module(),
    };
    engine::SessionOptions options;
    options.record_log = true;
    engine::Session session(list, options);
    engine::World& world = session.world();
    engine::GameObject& holder = world.create("AdvertisementManager");
    world.keep(holder);
    auto& wrapper = holder.add<AdvertisementManager>();
    engine::FrameDriver(world).frame();
    const auto logged = [&](std::string_view line) {
        const std::vector<std::string>& lines = session.log().lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    session.store().set(game::StaticKey::GameCash, 40);
    wrapper.currentRewardType = RewardType::DoubleReward;
    wrapper.CompleteMethod(true);
    EXPECT_EQ(session.store().get(game::StaticKey::GameCash), 40);
    EXPECT_TRUE(
        logged("RewardDispatch: no shown \"GameManager\" with a total-score text; the doubled reward is not paid"));

    wrapper.currentRewardType = RewardType::FreeCash;
    wrapper.CompleteMethod(true);
    EXPECT_EQ(session.store().get(game::StaticKey::GameCash), 140);
    EXPECT_TRUE(logged("RewardDispatch: no shown \"Menu\" with a menu controller; the cash labels are not refreshed"));
}

// The whole text must be an optional single sign followed by decimal digits, with no spaces,
// fraction, exponent or hex prefix. Leading zeros are accepted, so "007" is 7. The range is not
// symmetric: -2147483648 fits, while 2147483648 is one too many and gives no value.
TEST(ParseDecimalInt32, TakesOnlyWholeDecimalNumbersInRange) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"250", 250},
        {"-17", -17},
        {"+8", 8},
        {"007", 7},
        {"2147483647", kMax},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", {}},
        {"", {}},
        {" 5", {}},
        {"5 ", {}},
        {"+", {}},
        {"-", {}},
        {"++5", {}},
        {"+-5", {}},
        {"1e3", {}},
        {"12.0", {}},
        {"0x10", {}},
    };
    // The text is quoted in the failure message so that the empty text and stray spaces can be
    // seen.
    for (const Case& c : cases) EXPECT_EQ(game::ParseDecimalInt32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
