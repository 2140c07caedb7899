#include "game/mission/GameManager.h"

// The advertising side of a mission: the requests made at fixed points of set-up, pause, the
// per-frame step and the ways out (their call sites are in the other topic files; the helpers
// they share are here), the health pack button, and the three video offers.

#include <string>

#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/AdvertisementManager.h"
#include "game/data/Loadout.h"
#include "game/data/SceneObjects.h"
#include "game/data/StaticKey.h"
#include "platform/fps/fps.h"

namespace game {

using RewardType = AdvertisementManager::RewardType;

namespace {

// The second video of a two-video offer. The wrapper is looked up when the host answers: by then
// the mission may have been left and the wrapper is still the one that serves the world.
RewardAction WrapperVideo(engine::World& world, RewardType kind) {
    return [&world, kind] {
        if (AdvertisementManager* wrapper = AdvertisementManager::instance(world)) {
            wrapper->ShowRewardedVideo(nullptr, kind);
        } else {
            world.log().write("GameManager: no advert wrapper; the " +
                              std::string(AdvertisementManager::RewardTypeName(kind)) +
                              " video is not asked for after the host's one");
        }
    };
}

}  // namespace

void GameManager::awake() {
    engine::World& w = world();
    doNothing_ = [] {};
    freeCash_ = WrapperVideo(w, RewardType::FreeCash);
    doubleReward_ = WrapperVideo(w, RewardType::DoubleReward);
}

AdsManagerInfo* GameManager::Bridge(std::string_view request) { return AdsManagerInfo::Find(world(), kType, request); }

AdvertisementManager* GameManager::Wrapper(std::string_view request) {
    return AdvertisementManager::Find(world(), kType, request);
}

void GameManager::LeavingInterstitial() {
    // Leaving from the pause screen has just shown a video: no second advert on top of it.
    if (pauseButtonClick) return;
    if (AdvertisementManager* wrapper = Wrapper("ShowInterstitial")) wrapper->ShowInterstitial();
}

void GameManager::RefreshHealthPackButton() {
    const fps::PlayerController* controller = playerController_.get();
    if (controller == nullptr) return;
    if (controller->hitPoints >= kHealthPackButtonBelow) {
        engine::show(healthPackButton, false);
        return;
    }
    // Only shown here, never hidden: a video that stops being ready leaves the button up, and
    // the handler still spends a stored pack without any video.
    const AdvertisementManager* wrapper = AdvertisementManager::instance(world());
    if (wrapper != nullptr && wrapper->RewardedVideoReady) engine::show(healthPackButton, true);
}

// ---- The three offers ----

void GameManager::CashPackAds() {
    world().log().write("游戏中看视频获得现金----------------------");
    if (AdsManagerInfo* bridge = Bridge("PlayAdsVideo")) bridge->PlayAdsVideo(freeCash_);
}

void GameManager::HealthPackAds() {
    engine::World& w = world();
    engine::Store& store = w.store();
    if (store.get(StaticKey::UserHealthPack) >= 1) {
        fps::PlayerController* controller = find_named_player(w);
        if (controller == nullptr) {
            // Nobody to heal: the pack stays stored rather than being spent on nothing.
            w.log().write(std::string("GameManager: ") + kNoNamedPlayer + "; the health pack is kept");
            return;
        }
        controller->heal(kHealthPackHitPoints, /*ordinary=*/true);
        // Read again: the store is the count's one home.
        store.set(StaticKey::UserHealthPack, store.get(StaticKey::UserHealthPack) - 1);
        return;
    }
    if (AdvertisementManager* wrapper = Wrapper("ShowRewardedVideo")) {
        wrapper->ShowRewardedVideo(nullptr, RewardType::HealthPack);
    }
}

void GameManager::DoubleYourReward() {
    world().log().write("看视频获得翻倍现金=======================");
    if (AdsManagerInfo* bridge = Bridge("PlayAdsVideo")) bridge->PlayAdsVideo(doubleReward_);
}

}  // namespace game
