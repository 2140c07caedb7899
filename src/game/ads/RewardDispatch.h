#pragma once
// The reward dispatch: what a rewarded video watched to the end grants, for each reward kind.
// It reaches the scene objects it refreshes by name ("GameManager", "WeaponScreen"/"Cash"/"Text",
// "Menu", "Player"/"FPS Player"), so it works in whichever scene the video ended.

#include <optional>
#include <string_view>

#include "game/ads/AdvertisementManager.h"

namespace engine {
class World;
}

namespace game {

/// Grants the reward of `wrapper.currentRewardType`, showing `wrapper.rewardScreen` where the kind
/// asks for it. NoReward grants nothing.
void GrantReward(AdvertisementManager& wrapper);

/// Installs GrantReward as the world's reward dispatch.
void InstallRewardDispatch(engine::World& world);

/// The integer of a decimal integer text: an optional sign and digits, nothing else, within the
/// 32-bit range; nullopt otherwise.
[[nodiscard]] std::optional<std::int32_t> ParseDecimalInt32(std::string_view text);

}  // namespace game
