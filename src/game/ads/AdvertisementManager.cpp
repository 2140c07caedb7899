#include "game/ads/AdvertisementManager.h"

#include <string>
#include <utility>

#include "engine/world.h"
#include "game/data/StaticKey.h"
#include "platform/mediation/package.h"

namespace game {

namespace {

// The world's reward dispatch, in the world's context under a type of its own.
struct RewardDispatchSlot {
    AdvertisementManager::RewardDispatch grant;
};

}  // namespace

std::optional<AdvertisementManager::RewardType> AdvertisementManager::RewardTypeOf(std::int32_t number) {
    if (number < static_cast<std::int32_t>(RewardType::NoReward) ||
        number > static_cast<std::int32_t>(RewardType::DoubleReward)) {
        return std::nullopt;
    }
    return static_cast<RewardType>(number);
}

std::string_view AdvertisementManager::RewardTypeName(RewardType kind) {
    switch (kind) {
        case RewardType::NoReward:
            return "NoReward";
        case RewardType::Level:
            return "Level";
        case RewardType::AK47:
            return "AK47";
        case RewardType::HealthPack:
            return "HealthPack";
        case RewardType::FreeCash:
            return "FreeCash";
        case RewardType::DoubleReward:
            return "DoubleReward";
    }
    return "?";
}

AdvertisementManager* AdvertisementManager::instance(const engine::World& world) {
    return world.single<AdvertisementManager>();
}

AdvertisementManager* AdvertisementManager::Find(engine::World& world, std::string_view who, std::string_view request) {
    AdvertisementManager* wrapper = instance(world);
    if (wrapper == nullptr)
        world.log().write(std::string(who) + ": no advert wrapper; " + std::string(request) + " is not asked for");
    return wrapper;
}

void AdvertisementManager::SetRewardDispatch(engine::World& world, RewardDispatch dispatch) {
    world.context().get_or_emplace<RewardDispatchSlot>().grant = std::move(dispatch);
}

void AdvertisementManager::visit_fields(engine::FieldVisitor& v) {
    v.field("RewardedVideoReady", RewardedVideoReady);
    // Written as its number; a number that names no kind leaves the kind as it was.
    auto number = static_cast<std::int32_t>(currentRewardType);
    v.field("currentRewardType", number);
    if (const std::optional<RewardType> kind = RewardTypeOf(number)) {
        currentRewardType = *kind;
    } else {
        refusedRewardType_ = number;
    }
    v.field("rewardScreen", rewardScreen);
}

void AdvertisementManager::visit_handlers(engine::Handlers& h) {
    h.on("ShowBanner", [this] { ShowBanner(); })
        .on("HideBanner", [this] { HideBanner(); })
        .on("ShowInterstitial", [this] { ShowInterstitial(); });
}

void AdvertisementManager::awake() {
    if (refusedRewardType_) {
        world().log().write("AdvertisementManager on \"" + object().path() + "\": currentRewardType " +
                            std::to_string(*refusedRewardType_) + " is no RewardType (0 to 5); " +
                            std::string(RewardTypeName(currentRewardType)) + " is kept");
        refusedRewardType_.reset();
    }
    (void)world().claim_single(*this);
}

void AdvertisementManager::on_destroy() { world().release_single(*this); }

void AdvertisementManager::start() {
    // A copy that removes itself never starts; the check keeps the first value to the registered one.
    if (instance(world()) != this) return;
    engine::Store& store = world().store();
    // The first value is the key's default: three videos to watch for the weapon.
    if (!store.has_key(StaticKey::Rewarded_Video_AK47)) {
        store.set(StaticKey::Rewarded_Video_AK47, StaticKey::Rewarded_Video_AK47.default_value);
    }
}

void AdvertisementManager::update() {
    RewardedVideoReady = mediation::Package::get(world()).rewarded_video_available();
}

void AdvertisementManager::ShowBanner() {
    mediation::Package::get(world()).show_banner(mediation::BannerPosition::bottom, mediation::BannerSize::adaptive);
}

void AdvertisementManager::HideBanner() { mediation::Package::get(world()).hide_banner(); }

void AdvertisementManager::ShowInterstitial() {
    // The package runs the callback only while this wrapper lives.
    mediation::Package::get(world()).show_interstitial(*this, [this] { InterstitialClosed(); });
}

void AdvertisementManager::ShowRewardedVideo(engine::GameObject* obj, RewardType rew) {
    rewardScreen = engine::ObjectRef(obj);
    currentRewardType = rew;
    mediation::Package::get(world()).show_rewarded_video(*this, [this](bool completed) { CompleteMethod(completed); });
}

void AdvertisementManager::CompleteMethod(bool completed) {
    engine::World& w = world();
    if (completed) {
        const RewardDispatchSlot* slot = w.context().find<RewardDispatchSlot>();
        if (slot != nullptr && slot->grant) {
            // A copy: a dispatch that installs another one replaces the slot's function under us.
            const RewardDispatch grant = slot->grant;
            grant(*this);
        } else {
            w.log().write("AdvertisementManager: no reward dispatch is installed; the completed " +
                          std::string(RewardTypeName(currentRewardType)) + " video grants nothing");
        }
    }
    // Last, after whatever the dispatch logged.
    if (mediation::Package::get(w).debug()) w.log().write(completed ? "Completed True" : "Completed False");
}

void AdvertisementManager::InterstitialClosed() {
    if (mediation::Package::get(world()).debug()) world().log().write("Interstitial closed -> Resume Game ");
}

bool AdvertisementManager::CheckInternet() const {
    return world().reachability() != engine::Reachability::not_reachable;
}

}  // namespace game
