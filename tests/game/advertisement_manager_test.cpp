// The advert wrapper: the first value of the AK47 counter, one registered wrapper across scene
// loads, the availability it refreshes every frame, the requests it hands to the package, and
// what a video's end hands to the reward dispatch (and what it does not), read when the callback
// arrives.
//
// Fixture (fixtures/ads): "AdsBoot" holds the wrapper and two hidden reward screens; "AdsNext"
// holds a second wrapper (a copy that must remove itself) and another screen; "AdsKinds" holds
// wrappers whose scene data names a reward kind by number.

#include "game/ads/AdvertisementManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/data/StaticKey.h"
#include "game/modules.h"
#include "platform/mediation/package.h"
#include "support/session_rig.h"

namespace {

using game::AdvertisementManager;
using RewardType = AdvertisementManager::RewardType;
using mediation::AdRequest;

// The store key that the first-start test seeds, reads and deletes. It has to be the key the
// wrapper writes, or the fresh-install case finds nothing after the first frame.
constexpr std::string_view kCounter = "Rewarded_Video_AK47";

/// What the dispatch was handed, read from the wrapper when the callback arrived.
struct Grant {
    // A copy of the kind rather than a look at the wrapper later: a new request overwrites the
    // wrapper's field, and the tests compare what one callback saw.
    RewardType kind;
    engine::GameObject* screen;
};

struct Rig : sortie_test::SessionRig {
    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = std::string(SORTIE_TEST_DIR) + "/game/fixtures/ads";
        o.record_log = true;
        return o;
    }
    Rig() : SessionRig(game::modules(), options()) {
        // Pinned, so that settings in the environment cannot change a case.
        package().ad_policies() = mediation::AdPolicies{};
        package().record_requests(true);
    }

    /// Builds the first scene and runs its first frame, so the wrapper has started.
    AdvertisementManager& boot() {
        EXPECT_EQ(world.load_scene_now("AdsBoot"), "");
        driver.frame();
        AdvertisementManager* w = AdvertisementManager::instance(world);
        EXPECT_NE(w, nullptr);
        return *w;
    }
    /// Installs a dispatch that keeps what it is handed and logs "granted".
    void record_grants() {
        AdvertisementManager::SetRewardDispatch(world, [this](AdvertisementManager& w) {
            grants.push_back({w.currentRewardType, w.rewardScreen.get()});
            w.world().log().write("granted");
        });
    }
    mediation::Package& package() { return mediation::Package::get(world); }
    std::vector<AdRequest> take_all() {
        std::vector<AdRequest> out;
        while (const auto r = package().take_request()) out.push_back(*r);
        return out;
    }
    /// The lines logged from `from` on.
    std::vector<std::string> lines_from(std::size_t from) {
        const auto& all = session.log().lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    bool logged_with(std::string_view part) {
        for (const std::string& l : session.log().lines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    /// Every key the game declares (one weapon's ownership flag for the indexed families), with
    /// what it holds.
    std::map<std::string, std::optional<engine::StoreValue>> snapshot() const {
        std::map<std::string, std::optional<engine::StoreValue>> out;
        for (const engine::KeyDeclaration& d : game::StaticKey::all()) {
            const std::string key = std::string(d.name) + (d.indexed ? "5" : "");
            out[key] = store.find(key);
        }
        out[std::string(mediation::kConsentKey)] = store.find(mediation::kConsentKey);
        return out;
    }

    std::vector<Grant> grants;
};

// ---- Start of life ----

TEST(AdvertisementManager, TheFirstStartGivesTheAK47CounterItsFirstValueOnly) {
    struct Case {
        const char* name;
        std::optional<engine::StoreValue> before;
        engine::StoreValue after;
    };
    const std::vector<Case> cases = {
        {"a fresh install", std::nullopt, std::int32_t{3}},
        {"one video left", std::int32_t{1}, std::int32_t{1}},
        {"a stored 0 is a value", std::int32_t{0}, std::int32_t{0}},
        {"a stored negative", std::int32_t{-4}, std::int32_t{-4}},
        {"a text is present too", std::string("two"), std::string("two")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.before) {
            if (const auto* n = std::get_if<std::int32_t>(&*c.before)) rig.store.set_int(kCounter, *n);
            if (const auto* t = std::get_if<std::string>(&*c.before)) rig.store.set_string(kCounter, *t);
        }
        ASSERT_EQ(rig.world.load_scene_now("AdsBoot"), "");
        EXPECT_EQ(rig.store.find(kCounter), c.before) << "the wrapper starts on its first frame";
        rig.driver.frame();
        EXPECT_EQ(rig.store.find(kCounter), std::optional<engine::StoreValue>(c.after));
        // Later frames and scene loads do not give it again.
        rig.store.delete_key(kCounter);
        ASSERT_EQ(rig.world.load_scene_now("AdsNext"), "");
        rig.frames(2);
        EXPECT_EQ(rig.store.find(kCounter), std::nullopt);
    }
}

TEST(AdvertisementManager, ALaterCopyRemovesItselfAndTheFirstStaysRegistered) {
    Rig rig;
    AdvertisementManager& first = rig.boot();
    first.currentRewardType = RewardType::Level;
    ASSERT_EQ(rig.world.load_scene_now("AdsNext"), "");
    rig.driver.frame();
    EXPECT_EQ(AdvertisementManager::instance(rig.world), &first);
    std::vector<AdvertisementManager*> all;
    for (AdvertisementManager* w : rig.world.view_all<AdvertisementManager>()) all.push_back(w);
    EXPECT_EQ(all, std::vector<AdvertisementManager*>{&first}) << "the copy's object is gone";
    EXPECT_EQ(first.currentRewardType, RewardType::Level) << "the copy's scene data changes nothing";
    EXPECT_NE(rig.at("Canvas/WeaponRewardScreen"), nullptr) << "the rest of the later scene stays";
}

TEST(AdvertisementManager, TheWrapperSurvivesSceneLoadsAndKeepsItsState) {
    Rig rig;
    AdvertisementManager& w = rig.boot();
    // The two frames after this request let the video end, so what is checked at the close of the
    // test is the kind left over from a finished video, carried through two scene loads.
    w.ShowRewardedVideo(nullptr, RewardType::HealthPack);
    rig.frames(2);
    ASSERT_EQ(rig.world.load_scene_now("AdsNext"), "");
    // Unlike load_scene_now, this only asks for the scene and the frame loop makes the change,
    // which is why the active scene is checked after the frames. Going back to AdsBoot also builds
    // that scene's own wrapper again, and it has to give way to the kept one.
    rig.world.load_scene("AdsBoot");
    rig.frames(2);
    ASSERT_EQ(rig.world.active_scene(), "AdsBoot");
    EXPECT_EQ(AdvertisementManager::instance(rig.world), &w);
    EXPECT_EQ(w.currentRewardType, RewardType::HealthPack);
}

TEST(AdvertisementManager, ARewardKindNumberInSceneDataThatNamesNoKindIsRefused) {
    Rig rig;
    // No frame is run after this load. Later wrappers remove themselves, and the fields of all
    // three have to be read while their objects can be found.
    ASSERT_EQ(rig.world.load_scene_now("AdsKinds"), "");
    const auto kind_on = [&](std::string_view name) {
        engine::GameObject* o = rig.at(name);
        // This check is what reports a missing object. The fallback below returns NoReward, which
        // is also the right answer for two of the names and would hide the loss.
        EXPECT_NE(o, nullptr) << name;
        return o != nullptr ? o->get<AdvertisementManager>()->currentRewardType : RewardType::NoReward;
    };
    EXPECT_EQ(kind_on("Known"), RewardType::AK47);
    // The stored 9 lies above the highest kind, 5, so the field keeps NoReward instead of holding
    // a number that no kind has. The -1 on "Negative" fails at the other end of the range.
    EXPECT_EQ(kind_on("Unknown"), RewardType::NoReward);
    EXPECT_EQ(kind_on("Negative"), RewardType::NoReward);
    EXPECT_TRUE(
        rig.logged_with("AdvertisementManager on \"Unknown\": currentRewardType 9 is no RewardType (0 to 5); "
                        "NoReward is kept"));
    EXPECT_TRUE(rig.logged_with("currentRewardType -1 is no RewardType"));
}

// ---- Every frame ----

TEST(AdvertisementManager, RewardedVideoReadyFollowsThePackageFrameByFrame) {
    Rig rig;
    AdvertisementManager& w = rig.boot();
    EXPECT_TRUE(w.RewardedVideoReady);
    rig.package().ad_policies().rewarded = mediation::RewardedPolicy::none;
    EXPECT_TRUE(w.RewardedVideoReady) << "refreshed by the frame, not by the change";
    rig.driver.frame();
    EXPECT_FALSE(w.RewardedVideoReady);
    rig.package().ad_policies().rewarded = mediation::RewardedPolicy::ready;
    rig.driver.frame();
    EXPECT_TRUE(w.RewardedVideoReady);
    // A video on screen is not one that can be shown now.
    rig.package().ad_policies().delay = mediation::AdDelay::of_frames(3);
    w.ShowRewardedVideo(nullptr, RewardType::NoReward);
    rig.driver.frame();
    EXPECT_FALSE(w.RewardedVideoReady);
    rig.frames(3);
    EXPECT_TRUE(w.RewardedVideoReady);
}

// ---- Requests ----

TEST(AdvertisementManager, EachOperationAsksThePackageForItsAdvert) {
    Rig rig;
    AdvertisementManager& w = rig.boot();
    w.ShowBanner();
    EXPECT_TRUE(rig.package().banner_shown());
    EXPECT_EQ(rig.package().banner_position(), mediation::BannerPosition::bottom);
    EXPECT_EQ(rig.package().banner_size(), mediation::BannerSize::adaptive);
    w.HideBanner();
    EXPECT_FALSE(rig.package().banner_shown());
    w.ShowInterstitial();
    rig.driver.frame();
    w.ShowRewardedVideo(nullptr, RewardType::NoReward);
    EXPECT_EQ(rig.take_all(), (std::vector<AdRequest>{AdRequest::banner_show, AdRequest::banner_hide,
                                                      AdRequest::interstitial, AdRequest::rewarded}));
    // The handlers that scene bindings may name.
    EXPECT_TRUE(w.call_handler("ShowBanner"));
    EXPECT_TRUE(w.call_handler("HideBanner"));
    EXPECT_TRUE(w.call_handler("ShowInterstitial"));
    EXPECT_EQ(rig.take_all(),
              (std::vector<AdRequest>{AdRequest::banner_show, AdRequest::banner_hide, AdRequest::interstitial}));
}

TEST(AdvertisementManager, InterstitialClosedLogsOnALaterFrameWithTheDebugSwitchOn) {
    for (const bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "debug on" : "debug off");
        Rig rig;
        AdvertisementManager& w = rig.boot();
        rig.package().ad_policies().debug = debug;
        const std::size_t mark = rig.session.log().lines().size();
        w.ShowInterstitial();
        EXPECT_EQ(rig.lines_from(mark), std::vector<std::string>{}) << "not inside the request";
        rig.driver.frame();
        EXPECT_EQ(rig.lines_from(mark),
                  debug ? std::vector<std::string>{"Interstitial closed -> Resume Game "} : std::vector<std::string>{});
    }
}

// ---- The end of a rewarded video ----

TEST(AdvertisementManager, OnlyACompletedVideoReachesTheDispatchWithTheKindAndScreenAskedFor) {
    // Six kinds, completed or skipped, with a screen or without: 24 cases. Each builds its own
    // rig, so no grant, stored key or pending video passes from one to the next.
    const std::vector<RewardType> kinds = {RewardType::NoReward,   RewardType::Level,    RewardType::AK47,
                                           RewardType::HealthPack, RewardType::FreeCash, RewardType::DoubleReward};
    for (const RewardType kind : kinds) {
        for (const bool completed : {true, false}) {
            for (const bool with_screen : {true, false}) {
                SCOPED_TRACE(std::string(AdvertisementManager::RewardTypeName(kind)) +
                             (completed ? ", completed" : ", skipped") + (with_screen ? ", a screen" : ", no screen"));
                Rig rig;
                rig.record_grants();
                AdvertisementManager& w = rig.boot();
                rig.package().ad_policies().video =
                    completed ? mediation::VideoPolicy::completed : mediation::VideoPolicy::skipped;
                engine::GameObject* screen = with_screen ? rig.at("Canvas/LevelRewardScreen") : nullptr;
                // Taken after boot because the first frame writes the counter's first value. A
                // snapshot from before that frame would differ for a reason that has nothing to do
                // with the video.
                const auto before = rig.snapshot();
                w.ShowRewardedVideo(screen, kind);
                EXPECT_EQ(w.currentRewardType, kind);
                EXPECT_EQ(w.rewardScreen.get(), screen);
                EXPECT_TRUE(rig.grants.empty()) << "not inside the request";
                // More frames than the end needs, so that exactly one grant also shows that the
                // end is not reported twice.
                rig.frames(3);
                if (completed) {
                    ASSERT_EQ(rig.grants.size(), 1u);
                    EXPECT_EQ(rig.grants[0].kind, kind);
                    EXPECT_EQ(rig.grants[0].screen, screen);
                } else {
                    EXPECT_TRUE(rig.grants.empty());
                }
                EXPECT_EQ(rig.snapshot(), before) << "the wrapper itself stores nothing";
                EXPECT_FALSE(rig.at("Canvas/LevelRewardScreen")->active_self()) << "nor shows the screen";
            }
        }
    }
}

TEST(AdvertisementManager, WithoutADispatchACompletedVideoGrantsNothingAndSaysSo) {
    for (const bool completed : {true, false}) {
        SCOPED_TRACE(completed ? "completed" : "skipped");
        Rig rig;
        AdvertisementManager& w = rig.boot();
        // The game's modules install the dispatch in every world; take it away.
        AdvertisementManager::SetRewardDispatch(rig.world, {});
        rig.package().ad_policies().video =
            completed ? mediation::VideoPolicy::completed : mediation::VideoPolicy::skipped;
        const auto before = rig.snapshot();
        w.ShowRewardedVideo(rig.at("Canvas/CashRewardScreen"), RewardType::FreeCash);
        rig.frames(2);
        EXPECT_EQ(rig.snapshot(), before);
        EXPECT_FALSE(rig.at("Canvas/CashRewardScreen")->active_self());
        // One comparison covers both directions: the message must be there after a completed video
        // and must be absent after a skipped one, which never gets as far as looking for a
        // dispatch.
        EXPECT_EQ(rig.logged_with("AdvertisementManager: no reward dispatch is installed; the completed FreeCash "
                                  "video grants nothing"),
                  completed);
    }
}

TEST(AdvertisementManager, TheDebugLineComesLastAndOnlyWithTheSwitchOn) {
    struct Case {
        bool debug;
        bool completed;
        std::vector<std::string> lines;
    };
    // The two flags add lines independently. Completion adds "granted", written by the rig's
    // dispatch; the debug switch adds the wrapper's own line after it. With both on the list is
    // "granted", "Completed True"; with both off it is empty.
    const std::vector<Case> cases = {
        {true, true, {"granted", "Completed True"}},
        {true, false, {"Completed False"}},
        {false, true, {"granted"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.debug ? "debug on, " : "debug off, ") + (c.completed ? "completed" : "skipped"));
        Rig rig;
        rig.record_grants();
        AdvertisementManager& w = rig.boot();
        rig.package().ad_policies().debug = c.debug;
        rig.package().ad_policies().video =
            c.completed ? mediation::VideoPolicy::completed : mediation::VideoPolicy::skipped;
        const std::size_t mark = rig.session.log().lines().size();
        w.ShowRewardedVideo(nullptr, RewardType::AK47);
        rig.frames(2);
        EXPECT_EQ(rig.lines_from(mark), c.lines);
    }
}

TEST(AdvertisementManager, ASecondRequestBeforeTheFirstEndDecidesWhatThatEndGrants) {
    Rig rig;
    rig.record_grants();
    AdvertisementManager& w = rig.boot();
    rig.package().ad_policies().delay = mediation::AdDelay::of_frames(3);
    engine::GameObject* level = rig.at("Canvas/LevelRewardScreen");
    engine::GameObject* cash = rig.at("Canvas/CashRewardScreen");
    w.ShowRewardedVideo(level, RewardType::Level);
    rig.driver.frame();
    w.ShowRewardedVideo(cash, RewardType::FreeCash);
    rig.frames(6);
    ASSERT_EQ(rig.grants.size(), 1u) << "one video was on screen, so one end";
    EXPECT_EQ(rig.grants[0].kind, RewardType::FreeCash);
    EXPECT_EQ(rig.grants[0].screen, cash);
    // The kind and screen wait for the next request.
    EXPECT_EQ(w.currentRewardType, RewardType::FreeCash);
    EXPECT_EQ(w.rewardScreen.get(), cash);
}

TEST(AdvertisementManager, ARequestWithNoVideoKeepsTheKindAndScreenForTheNext) {
    Rig rig;
    rig.record_grants();
    AdvertisementManager& w = rig.boot();
    // With no video to show, no callback will come. The wrapper stores the kind and screen all the
    // same, so they do not depend on the package having something to play.
    rig.package().ad_policies().rewarded = mediation::RewardedPolicy::none;
    engine::GameObject* level = rig.at("Canvas/LevelRewardScreen");
    w.ShowRewardedVideo(level, RewardType::Level);
    rig.frames(5);
    EXPECT_TRUE(rig.grants.empty());
    EXPECT_EQ(w.currentRewardType, RewardType::Level);
    EXPECT_EQ(w.rewardScreen.get(), level);
}

TEST(AdvertisementManager, AScreenWhoseSceneWentIsEmptyWhenTheVideoEnds) {
    Rig rig;
    rig.record_grants();
    AdvertisementManager& w = rig.boot();
    rig.package().ad_policies().delay = mediation::AdDelay::of_frames(3);
    w.ShowRewardedVideo(rig.at("Canvas/CashRewardScreen"), RewardType::FreeCash);
    // The delay keeps the video up while the frame loop swaps the scene, so the screen is
    // destroyed between the request and its end. The wrapper's reference then gives null instead
    // of a pointer to a dead object.
    rig.world.load_scene("AdsNext");
    rig.frames(4);
    ASSERT_EQ(rig.grants.size(), 1u) << "the wrapper is kept, so its callback comes";
    EXPECT_EQ(rig.grants[0].kind, RewardType::FreeCash);
    EXPECT_EQ(rig.grants[0].screen, nullptr);
}

TEST(AdvertisementManager, AWrapperDestroyedBeforeItsVideoEndsGrantsNothing) {
    for (const AdRequest kind : {AdRequest::rewarded, AdRequest::interstitial}) {
        SCOPED_TRACE(std::string(mediation::words(kind)));
        Rig rig;
        rig.record_grants();
        AdvertisementManager& w = rig.boot();
        rig.package().ad_policies().debug = true;
        rig.package().ad_policies().delay = mediation::AdDelay::of_frames(3);
        // Both calls return nothing; the conditional only picks which advert is pending. The delay
        // of 3 makes sure it is still pending when the wrapper is destroyed on the next line.
        kind == AdRequest::rewarded ? w.ShowRewardedVideo(nullptr, RewardType::FreeCash) : w.ShowInterstitial();
        rig.world.destroy(w.object());
        rig.frames(5);
        EXPECT_EQ(AdvertisementManager::instance(rig.world), nullptr);
        EXPECT_TRUE(rig.grants.empty());
        EXPECT_FALSE(rig.logged_with("Completed "));
        EXPECT_FALSE(rig.logged_with("Interstitial closed"));
        // This keeps the checks above from passing for the wrong reason. One dropped callback
        // shows that the advert did reach its end and that the package found its owner gone,
        // rather than the end never coming.
        EXPECT_EQ(rig.package().callbacks_dropped(), 1);
    }
}

// ---- The device ----

TEST(AdvertisementManager, CheckInternetIsTrueForAnyReachableState) {
    struct Case {
        engine::Reachability reachability;
        bool internet;
    };
    const std::vector<Case> cases = {
        {engine::Reachability::not_reachable, false},
        {engine::Reachability::via_carrier, true},
        {engine::Reachability::via_local_area, true},
    };
    Rig rig;
    AdvertisementManager& w = rig.boot();
    // All cases share one rig and no frame runs between them, so the answer has to be worked out
    // at each call, not remembered from the last frame.
    for (const Case& c : cases) {
        rig.world.set_reachability(c.reachability);
        EXPECT_EQ(w.CheckInternet(), c.internet) << static_cast<int>(c.reachability);
    }
}

}  // namespace

// The reward kinds travel as numbers (scene files, the dispatch): each keeps its own.
static_assert(static_cast<std::int32_t>(game::AdvertisementManager::RewardType::NoReward) == 0);
static_assert(static_cast<std::int32_t>(game::AdvertisementManager::RewardType::Level) == 1);
static_assert(static_cast<std::int32_t>(game::AdvertisementManager::RewardType::AK47) == 2);
static_assert(static_cast<std::int32_t>(game::AdvertisementManager::RewardType::HealthPack) == 3);
static_assert(static_cast<std::int32_t>(game::AdvertisementManager::RewardType::FreeCash) == 4);
// The highest kind that scene data may name. A new kind after this one also changes the range "0
// to 5" in the refusal message that a test above compares.
static_assert(static_cast<std::int32_t>(game::AdvertisementManager::RewardType::DoubleReward) == 5);
