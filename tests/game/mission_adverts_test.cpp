// The advertising side of a mission: the requests at its start, its end, its pause and its ways
// out (what the advert package is asked for, and what the bridge lets through to the host), the
// health pack button, and the three video offers played through both videos to their payment.
//
// The mission fixture ("Game") carries the offer buttons: "GameUI/HealthPackButton" (hidden at
// load), "WeaponScreen/FreeCashButton" and "LevelCompleteScreen/DoubleRewardButton". Each rig
// keeps an advert wrapper and a command bridge across loads, as the game's first scene does; the
// host is the simulated one, which answers a video request as watched three frames later.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui.h"
#include "game/ads/Const.h"
#include "game/app/label_text.h"
#include "game/data/StaticKey.h"
#include "mission_harness.h"
#include "platform/android/host.h"
#include "platform/mediation/package.h"

namespace game {
namespace {

using testing::Harness;
using RewardType = AdvertisementManager::RewardType;
using mediation::AdRequest;

constexpr int kEndFrames = 120;  // the 2 s between an end call and its screen
// Enough frames for the host's answer (3 frames), the wrapper's video (1 frame) and its payment.
constexpr int kTwoVideos = 10;
constexpr std::string_view kFreeCashLog = "游戏中看视频获得现金----------------------";
constexpr std::string_view kDoubleLog = "看视频获得翻倍现金=======================";

struct Rig : Harness {
    Rig() {
        boot();
        wrapper = &add_wrapper();
        bridge = &add_bridge();
        // Pinned, so that settings in the environment cannot change a case.
        package().ad_policies() = mediation::AdPolicies{};
        package().record_requests(true);
        driver.frame(0);
        (void)sent();  // the bridge's own init command
        (void)requests();
    }

    GameManager& play_level(int level) {
        store.set_string("LevelToPlay", std::string(two_digits(level).view()));
        return start_mission();
    }

    mediation::Package& package() { return mediation::Package::get(world); }
    android::HostApplication& host() { return android::HostApplication::of(world); }

    /// The requests the advert package received since the last call, oldest first.
    std::vector<AdRequest> requests() {
        std::vector<AdRequest> out;
        while (std::optional<AdRequest> r = package().take_request()) out.push_back(*r);
        return out;
    }
    /// The command messages the host received since the last call, oldest first.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        while (std::optional<std::string> m = host().take_received()) out.push_back(*m);
        return out;
    }

    void tap(std::string_view path) {
        engine::Button* button = must(path).get<engine::Button>();
        ASSERT_NE(button, nullptr) << path;
        ASSERT_TRUE(button->click()) << path << " is not shown or not interactable";
    }

    /// Wins the mission at once and runs on to its complete screen.
    void win(GameManager& m) {
        m.LevelComplete();
        frames(kEndFrames);
        ASSERT_TRUE(active("LevelCompleteScreen"));
    }
    void lose(GameManager& m) {
        m.LevelFaild();
        frames(kEndFrames);
        ASSERT_TRUE(active("LevelFaildScreen"));
    }

    std::int32_t cash() const { return store.get(StaticKey::GameCash); }
    std::map<std::string, std::optional<engine::StoreValue>> snapshot() const {
        std::map<std::string, std::optional<engine::StoreValue>> out;
        for (const engine::KeyDeclaration& d : StaticKey::all()) {
            for (int i = 0; i <= (d.indexed ? 7 : 0); ++i) {
                const std::string key = std::string(d.name) + (d.indexed ? std::to_string(i) : "");
                out[key] = store.find(key);
            }
        }
        return out;
    }

    AdvertisementManager* wrapper = nullptr;
    AdsManagerInfo* bridge = nullptr;
};

const std::string kVideoCommand = R"({"cmd":"6"})";
const std::string kInterstitialOne = R"({"cmd":"7","name":"1"})";
const std::string kInterstitialNative = R"({"cmd":"7","name":"native"})";

// ---- The interstitials of a mission's start and end ----

TEST(MissionAdverts, TheStartHidesTheBannerAndAsksTheBridgeForANativeInterstitial) {
    for (const bool nativeOn : {false, true}) {
        SCOPED_TRACE(nativeOn ? "native interstitials switched on" : "switches at their start values");
        Rig rig;
        if (nativeOn) {
            Const::switches(rig.world).table_screen = true;
            Const::switches(rig.world).table_screen_rate1 = 99;  // every draw from 0 to 99 passes
        }
        rig.play_level(3);
        const std::vector<AdRequest> first{AdRequest::banner_hide};
        EXPECT_EQ(rig.requests(), first);
        // The bridge lets "native" through only when the switches allow it.
        EXPECT_EQ(rig.sent(), nativeOn ? std::vector<std::string>{kInterstitialNative} : std::vector<std::string>{});
        EXPECT_EQ(rig.count_log("游戏开始================="), 1);
    }
}

TEST(MissionAdverts, AWinAsksForTheInterstitialNamedOneAndALossForANativeOne) {
    struct Case {
        const char* name;
        bool win;
        bool nativeOn;
        std::vector<std::string> sent;  ///< what reaches the host between the end call and the screen
    };
    const Case cases[] = {
        {"won, switches at their start values", true, false, {kInterstitialOne}},
        {"lost, switches at their start values", false, false, {}},
        {"won, native switched on", true, true, {kInterstitialOne}},
        {"lost, native switched on", false, true, {kInterstitialNative}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.nativeOn) {
            Const::switches(rig.world).table_screen = true;
            Const::switches(rig.world).table_screen_rate1 = 99;
        }
        GameManager& m = rig.play_level(2);
        (void)rig.sent();
        if (c.win) {
            m.LevelComplete();
        } else {
            m.LevelFaild();
        }
        rig.frames(kEndFrames - 1);
        EXPECT_EQ(rig.sent(), std::vector<std::string>{}) << "nothing is asked for during the 2 s of play";
        rig.frames(1);
        EXPECT_TRUE(rig.active(c.win ? "LevelCompleteScreen" : "LevelFaildScreen"));
        EXPECT_EQ(rig.sent(), c.sent);
        // The interstitial comes after the end's log line.
        const auto& lines = rig.log.lines();
        const std::string marker(c.win ? GameManager::kCompleteMarker : GameManager::kFaildMarker);
        const auto at = std::find(lines.begin(), lines.end(), marker);
        ASSERT_NE(at, lines.end());
        if (c.nativeOn && !c.win) {
            EXPECT_NE(std::find(at, lines.end(), "==================================22222 "), lines.end());
        }
        EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::banner_hide}) << "the wrapper is not asked";
    }
}

// ---- The ways out ----

TEST(MissionAdverts, LeavingFromThePauseScreenAsksForNoInterstitialAndFromAnEndScreenForOne) {
    enum class From { pause, complete, faild };
    struct Case {
        const char* name;
        From from;
        const char* button;  ///< tapped to leave; a path, or a handler called directly
        bool interstitial;
    };
    const Case cases[] = {
        {"NextLevel from the pause screen", From::pause, "NextLevel", false},
        {"LevelRestart from the pause screen", From::pause, "PauseScreen/RestartButton", false},
        {"GoToMainMenu from the pause screen", From::pause, "PauseScreen/MenuButton", false},
        {"NextLevel from the complete screen", From::complete, "LevelCompleteScreen/NextButton", true},
        {"LevelRestart from the complete screen", From::complete, "LevelCompleteScreen/RestartButton", true},
        {"GoToMainMenu from the complete screen", From::complete, "LevelCompleteScreen/MenuButton", true},
        {"LevelRestart from the failed screen", From::faild, "LevelFaildScreen/RestartButton", true},
        {"GoToMainMenu from the failed screen", From::faild, "LevelFaildScreen/MenuButton", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        GameManager& m = rig.play_level(4);
        if (c.from == From::pause) {
            rig.tap("GameUI/PauseButton");
            ASSERT_TRUE(m.pauseButtonClick);
        } else if (c.from == From::complete) {
            rig.win(m);
        } else {
            rig.lose(m);
        }
        (void)rig.requests();
        if (std::string_view(c.button) == "NextLevel") {
            m.NextLevel();  // no pause screen has a Next button; the rule holds for the handler
        } else {
            rig.tap(c.button);
        }
        EXPECT_TRUE(rig.active("LoadingScreen"));
        EXPECT_EQ(rig.requests(),
                  c.interstitial ? std::vector<AdRequest>{AdRequest::interstitial} : std::vector<AdRequest>{});
    }
}

TEST(MissionAdverts, PausingAsksForAVideoThatPaysNothing) {
    Rig rig;
    GameManager& m = rig.play_level(1);
    rig.frames(1);
    rig.controller().hitPoints = 50;
    rig.store.set(StaticKey::UserHealthPack, 0);
    rig.frames(1);
    (void)rig.requests();
    const auto before = rig.snapshot();
    const int shown = rig.package().videos_shown();

    rig.tap("GameUI/PauseButton");
    EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
    EXPECT_EQ(rig.wrapper->currentRewardType, RewardType::NoReward);
    EXPECT_EQ(rig.wrapper->rewardScreen.get(), nullptr);
    EXPECT_EQ(rig.world.time().scale, 0.0f);
    EXPECT_TRUE(rig.active("PauseScreen"));
    EXPECT_TRUE(m.pauseButtonClick);

    // The video is watched to the end over the frozen game.
    rig.frames(kTwoVideos);
    EXPECT_EQ(rig.package().videos_shown(), shown + 1);
    EXPECT_FALSE(rig.package().advert_on_screen());
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_EQ(rig.controller().hitPoints, 50.0f);
    EXPECT_TRUE(rig.sent().empty()) << "the host is not involved";
}

// ---- The health pack button ----

TEST(MissionAdverts, TheHealthPackButtonComesUpWithAReadyVideoAndGoesAtFourHundredHitPoints) {
    Rig rig;
    rig.package().ad_policies().rewarded = mediation::RewardedPolicy::none;
    rig.play_level(1);
    fps::PlayerController& player = rig.controller();
    struct Step {
        const char* what;
        float hitPoints;
        bool ready;
        bool shown;  ///< after a few frames
    };
    const Step steps[] = {
        {"100 hit points, no video: left as the scene has it", 100, false, false},
        {"a video becomes ready", 100, true, true},
        {"the video stops being ready: the button stays", 100, false, true},
        {"399 hit points, still no video", 399, false, true},
        {"400 hit points", 400, false, false},
        {"400 hit points and a video", 400, true, false},
        {"2000 hit points", 2000, true, false},
        {"back below 400 with a video", 399.5f, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        rig.package().ad_policies().rewarded =
            s.ready ? mediation::RewardedPolicy::ready : mediation::RewardedPolicy::none;
        player.hitPoints = s.hitPoints;
        rig.frames(2);
        player.hitPoints = s.hitPoints;  // regeneration and the like must not decide the step
        rig.frames(1);
        EXPECT_EQ(rig.wrapper->RewardedVideoReady, s.ready);
        EXPECT_EQ(rig.must("GameUI/HealthPackButton").active_self(), s.shown);
    }
}

TEST(MissionAdverts, StoredHealthPacksHealFirstAndTheFourthTapAsksForAVideo) {
    Rig rig;
    rig.play_level(1);
    rig.store.set(StaticKey::UserHealthPack, 3);
    (void)rig.requests();
    fps::PlayerController& player = rig.controller();
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        player.hitPoints = 50;
        rig.frames(1);  // below 400 with a ready video: the button is up
        rig.tap("GameUI/HealthPackButton");
        EXPECT_EQ(player.hitPoints, 1050.0f);
        EXPECT_EQ(rig.store.get(StaticKey::UserHealthPack), left);
        EXPECT_TRUE(rig.requests().empty()) << "a stored pack needs no video";
    }
    rig.frames(1);
    EXPECT_EQ(rig.text("GameUI/HealthpackText"), "0");
    (void)rig.requests();

    player.hitPoints = 50;
    rig.frames(1);
    rig.tap("GameUI/HealthPackButton");
    EXPECT_EQ(player.hitPoints, 50.0f) << "no pack left: the heal waits for the video";
    EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
    EXPECT_EQ(rig.wrapper->currentRewardType, RewardType::HealthPack);
    EXPECT_TRUE(rig.sent().empty()) << "the health pack video goes to the wrapper alone";
    rig.frames(kTwoVideos);
    EXPECT_EQ(player.hitPoints, 1050.0f) << "the video watched to the end heals";
    EXPECT_EQ(rig.store.get(StaticKey::UserHealthPack), 0);
    EXPECT_EQ(rig.count_log("Rewarded Ad Completed Handler For Health Up"), 1);
}

TEST(MissionAdverts, AStoredHealthPackIsKeptWhenThereIsNoPlayerToHeal) {
    Rig rig;
    GameManager& m = rig.play_level(1);
    rig.store.set(StaticKey::UserHealthPack, 2);
    (void)rig.requests();
    rig.must("Player").set_active(false);
    m.HealthPackAds();
    EXPECT_EQ(rig.store.get(StaticKey::UserHealthPack), 2);
    EXPECT_TRUE(rig.logged_with({"GameManager: no shown \"Player\"", "the health pack is kept"}));
    EXPECT_TRUE(rig.requests().empty()) << "holding packs, no video is asked for";
}

// ---- Free cash and the doubled reward ----

TEST(MissionAdverts, FreeCashDuringAMissionPaysOnceForTwoVideosAndShowsOnTheWeaponScreen) {
    for (const int taps : {1, 2}) {
        SCOPED_TRACE(std::to_string(taps) + " taps before the host answers");
        Rig rig;
        rig.play_level(1);
        rig.store.set(StaticKey::GameCash, 700);
        rig.tap("GameUI/WeaponButton");
        ASSERT_TRUE(rig.active("WeaponScreen"));
        (void)rig.requests();

        for (int i = 0; i < taps; ++i) rig.tap("WeaponScreen/FreeCashButton");
        EXPECT_EQ(rig.count_log(kFreeCashLog), taps);
        EXPECT_EQ(rig.sent(), std::vector<std::string>(static_cast<std::size_t>(taps), kVideoCommand));
        EXPECT_EQ(rig.bridge->onRewardedSuccessful.size(), 1u) << "one pending action, however many taps";
        EXPECT_TRUE(rig.requests().empty()) << "the wrapper's video waits for the host's";

        rig.frames(kTwoVideos);
        EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
        EXPECT_EQ(rig.cash(), 800);
        EXPECT_EQ(rig.text("WeaponScreen/Cash/Text"), "800");
        EXPECT_TRUE(rig.bridge->onRewardedSuccessful.empty());
    }
}

TEST(MissionAdverts, TheDoubledRewardPaysTheShownTotalAgainEachTime) {
    Rig rig;
    rig.store.set(StaticKey::GameCash, 1000);
    GameManager& m = rig.play_level(3);  // bonus 500
    rig.frames(1);
    std::vector<fps::Enemy*> enemies = rig.enemies(m);
    ASSERT_EQ(enemies.size(), 2u);
    Harness::kill(*enemies[0], "Head");
    rig.world.random().seed(Harness::seed_for_body_points(45));
    Harness::kill(*enemies[1], "Body");
    rig.frames(kEndFrames);
    ASSERT_EQ(rig.text("LevelCompleteScreen/TotleScoreText"), "645");
    ASSERT_EQ(rig.cash(), 1645);
    (void)rig.sent();

    struct Round {
        std::int32_t before, after;
        const char* shown;
    };
    for (const Round& r : {Round{1645, 2290, "1290"}, Round{2290, 3580, "2580"}}) {
        SCOPED_TRACE(r.shown);
        rig.tap("LevelCompleteScreen/DoubleRewardButton");
        EXPECT_EQ(rig.sent(), std::vector<std::string>{kVideoCommand});
        EXPECT_EQ(rig.cash(), r.before) << "nothing is paid before both videos";
        rig.frames(kTwoVideos);
        EXPECT_EQ(rig.cash(), r.after);
        EXPECT_EQ(rig.text("LevelCompleteScreen/TotleScoreText"), r.shown);
    }
    EXPECT_EQ(rig.count_log(kDoubleLog), 2);
}

TEST(MissionAdverts, AVideoTheHostReportsSkippedPaysNothing) {
    Rig rig;
    rig.play_level(1);
    rig.host().simulated()->set_video_answer(android::VideoAnswer::skipped);
    rig.store.set(StaticKey::GameCash, 300);
    rig.tap("GameUI/WeaponButton");
    (void)rig.requests();
    rig.tap("WeaponScreen/FreeCashButton");
    rig.frames(kTwoVideos);
    EXPECT_TRUE(rig.requests().empty()) << "no second video after a skipped first one";
    EXPECT_EQ(rig.cash(), 300);
}

TEST(MissionAdverts, AFreeCashVideoAnsweredAfterTheMissionIsLeftStillPays) {
    // The host may answer after the mission has been left: the action parked in the bridge still
    // asks the wrapper for its video, and the payment lands in the menu's world.
    Rig rig;
    rig.play_level(1);
    rig.store.set(StaticKey::GameCash, 100);
    rig.tap("GameUI/WeaponButton");
    rig.tap("WeaponScreen/FreeCashButton");
    ASSERT_EQ(rig.load("MainMenu"), "");
    (void)rig.requests();
    rig.frames(kTwoVideos);
    EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
    EXPECT_EQ(rig.cash(), 200);
}

}  // namespace
}  // namespace game
