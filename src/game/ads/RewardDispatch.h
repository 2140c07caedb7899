#pragma once
// The reward dispatch: what a rewarded video watched to the end grants, for each reward kind.
// It reaches the scene objects it refreshes by name ("WeaponScreen"/"Cash"/"Text",
// "Player"/"FPS Player"), and the mission's total score and the menu's cash labels through the
// receivers those modules install, so it works in whichever scene the video ended.

#include <functional>
#include <optional>
#include <string_view>

#include "game/ads/AdvertisementManager.h"

namespace engine {
class Text;
class World;
}  // namespace engine

namespace game {

/// What the rewards pay into above the adverts, per world. The modules that own it (the mission,
/// the front end) install their step when a world is made, as the front end installs its step
/// into the sound toggle; a step nobody installed is taken as a scene without the object, logged
/// and skipped.
struct RewardReceivers {
    /// The total-score text of the shown mission (on "GameManager"), which the doubled reward reads
    /// and doubles; null when no mission shows one. Installed by the mission.
    std::function<engine::Text*(engine::World& world)> missionTotal;
    /// Refreshes the shown menu's cash labels (on "Menu") from the store; false when no menu is
    /// shown. Installed by the front end.
    std::function<bool(engine::World& world)> menuCash;

    /// The world's receivers, empty until a module installs its step.
    [[nodiscard]] static RewardReceivers& of(engine::World& world);
};

/// Grants the reward of `wrapper.currentRewardType`, showing `wrapper.rewardScreen` where the kind
/// asks for it. NoReward grants nothing.
void GrantReward(AdvertisementManager& wrapper);

/// Installs GrantReward as the world's reward dispatch.
void InstallRewardDispatch(engine::World& world);

/// The integer of a decimal integer text: an optional sign and digits, nothing else, within the
/// 32-bit range; nullopt otherwise.
[[nodiscard]] std::optional<std::int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace game
