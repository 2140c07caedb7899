#include "game/ads/RewardDispatch.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "engine/ui.h"
#include "engine/world.h"
#include "game/app/GameAnalyticsWithFirebase.h"
#include "game/data/Loadout.h"
#include "game/data/SceneName.h"
#include "game/data/SceneObjects.h"
#include "game/data/StaticKey.h"
#include "game/data/saturating.h"
#include "platform/fps/fps.h"

namespace game {

namespace {

using RewardType = AdvertisementManager::RewardType;

constexpr std::int32_t kFreeCash = 100;
constexpr std::int32_t kHighestUnlockedLevel = 20;  ///< the level reward opens levels up to this one

void LogEvent(engine::World& world, std::string_view event) {
    // Without a registered stub the event is dropped, as the stub itself would drop it.
    if (GameAnalyticsWithFirebase* stub = GameAnalyticsWithFirebase::instance(world); stub != nullptr)
        stub->LogEvent(std::string(event));
}

// A wrapper with no reward screen set is accepted: nothing is shown, and whatever the grant has
// already stored stands.
void ShowRewardScreen(AdvertisementManager& wrapper) {
    if (engine::GameObject* screen = wrapper.rewardScreen.get(); screen != nullptr) screen->set_active(true);
}

void DoubleReward(engine::World& world) {
    engine::Log& log = world.log();
    const RewardReceivers& receivers = RewardReceivers::of(world);
    engine::Text* total = receivers.missionTotal ? receivers.missionTotal(world) : nullptr;
    if (total == nullptr) {
        log.write("RewardDispatch: no shown \"GameManager\" with a total-score text; the doubled reward is not paid");
        return;
    }
    const std::optional<std::int32_t> reward = ParseDecimalInt32(total->text);
    if (!reward) {
        log.write("RewardDispatch: the total-score text \"" + total->text +
                  "\" is not a whole number; the doubled reward is not paid");
        return;
    }
    std::int32_t r = *reward;
    log.write("reward_ " + std::to_string(r));
    engine::Store& store = world.store();
    const std::int32_t cash = store.get(StaticKey::GameCash);
    log.write("tempCash_ " + std::to_string(cash));
    const std::int32_t paid = saturating_add(cash, r);
    store.set(StaticKey::GameCash, paid);
    log.write("finalCash_ " + std::to_string(paid));
    r = saturate_int32(2 * static_cast<std::int64_t>(r));
    total->text = std::to_string(r);
    log.write("finalRewarded_ " + std::to_string(r));
}

void FreeCash(AdvertisementManager& wrapper) {
    engine::World& world = wrapper.world();
    engine::Store& store = world.store();
    const std::int32_t cash = saturating_add(store.get(StaticKey::GameCash), kFreeCash);
    store.set(StaticKey::GameCash, cash);
    if (world.active_scene() == SceneName::Game) {
        std::string why;
        if (engine::Text* label = find_mission_cash_label(world, why); label != nullptr) {
            label->text = std::to_string(cash);
        } else {
            world.log().write("RewardDispatch: " + why + "; the weapon screen's cash is not refreshed");
        }
    } else {
        const RewardReceivers& receivers = RewardReceivers::of(world);
        if (!receivers.menuCash || !receivers.menuCash(world)) {
            world.log().write(
                "RewardDispatch: no shown \"Menu\" with a menu controller; the cash labels are not refreshed");
        }
    }
    LogEvent(world, "Rewarded_Free_Cash");
    ShowRewardScreen(wrapper);
}

// Without a player the grant ends before the event is logged, so the event stands only for videos
// that led to a heal call.
void HealthPack(engine::World& world) {
    fps::PlayerController* controller = find_named_player(world);
    if (controller == nullptr) {
        world.log().write(std::string("RewardDispatch: ") + kNoNamedPlayer + "; nobody is healed");
        return;
    }
    controller->heal(kHealthPackHitPoints, /*ordinary=*/true);
    world.log().write("Rewarded Ad Completed Handler For Health Up");
    LogEvent(world, "Rewarded_Video_HealthPack");
}

void AK47(AdvertisementManager& wrapper) {
    engine::World& world = wrapper.world();
    engine::Store& store = world.store();
    const std::int32_t left = store.get(StaticKey::Rewarded_Video_AK47);
    world.log().write("Rewarded Ak_47 " + std::to_string(left));
    if (static_cast<std::int64_t>(left) - 1 > 0) {
        store.set(StaticKey::Rewarded_Video_AK47, left - 1);
    } else {
        // The counter stays where it is, so every later completed video grants again.
        store.set(StaticKey::Product_AK47, 1);
        store.set(StaticKey::AK47RewardedButton, 1);
        store.set(StaticKey::indexed(StaticKey::HaseWeapon, WeaponSlot::AK47), 1);
        LogEvent(world, "Rewarded_Video_AK47");
        ShowRewardScreen(wrapper);
    }
    world.log().write("Rewarded Ad Completed Handler For Ak_47");
}

// Raises the completed-level counter by one, up to the limit: 19 becomes 20, while 20 or more
// returns with no store write, screen or event. The log line comes before that test, so it also
// appears when nothing is granted.
void Level(AdvertisementManager& wrapper) {
    engine::World& world = wrapper.world();
    world.log().write("Rewarded Ad Completed Handler For Level Complete");
    engine::Store& store = world.store();
    const std::int32_t done = store.get(StaticKey::LevelCompleteByUser);
    if (done >= kHighestUnlockedLevel) return;
    store.set(StaticKey::LevelCompleteByUser, done + 1);
    ShowRewardScreen(wrapper);
    LogEvent(world, "Rewarded_Video_LevelUnlock");
}

}  // namespace

// Succeeds only when from_chars consumes the whole text: "+5" gives 5 and "-5" gives -5, while "",
// "+-5", "12 " and "2147483648" give nullopt. Leading blanks fail too, since from_chars does not
// skip them.
std::optional<std::int32_t> ParseDecimalInt32(std::string_view text) {
    // from_chars takes a leading minus but no plus; a plus is taken here, and only before a digit.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// DoubleReward and HealthPack receive only the world, so they cannot show the reward screen; the
// other grants take the wrapper for it.
void GrantReward(AdvertisementManager& wrapper) {
    // The kind is read anew for each test: a grant that asks for another video changes it.
    if (wrapper.currentRewardType == RewardType::DoubleReward) {
        DoubleReward(wrapper.world());
    } else if (wrapper.currentRewardType == RewardType::FreeCash) {
        FreeCash(wrapper);
    } else if (wrapper.currentRewardType == RewardType::HealthPack) {
        HealthPack(wrapper.world());
    } else if (wrapper.currentRewardType == RewardType::AK47) {
        AK47(wrapper);
    } else if (wrapper.currentRewardType == RewardType::Level) {
        Level(wrapper);
    }
}

RewardReceivers& RewardReceivers::of(engine::World& world) { return world.context().get_or_emplace<RewardReceivers>(); }

void InstallRewardDispatch(engine::World& world) { AdvertisementManager::SetRewardDispatch(world, GrantReward); }

}  // namespace game
