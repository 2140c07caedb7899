#pragma once
// The advert wrapper: stands between the game and the advert mediation package. It shows and
// hides the banner, shows interstitials and rewarded videos, keeps the kind and the screen of the
// rewarded video last asked for, and when a video ends hands a completed one to the reward
// dispatch, which grants what that kind earns.
//
// One registered wrapper per world: the first one created registers and survives scene loads; a
// later copy removes its object on creation and does nothing more. Its first start gives
// "Rewarded_Video_AK47" its first value, so it sits in the first scene, before the menu.
//
// The package's callbacks arrive on a later frame than the request, and only while the wrapper
// that asked lives; `currentRewardType` and `rewardScreen` are read when the callback arrives, so
// a second request made before the first video's end decides what that end grants.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/object.h"

namespace engine {
class World;
}

namespace game {

class AdvertisementManager final : public engine::Component {
public:
    static constexpr std::string_view kType = "AdvertisementManager";

    /// What a completed rewarded video grants; the numbers are those the kinds are stored and
    /// written as.
    enum class RewardType : std::int32_t {
        NoReward = 0,      ///< nothing: the video is only an advert
        Level = 1,         ///< one more level counted as completed
        AK47 = 2,          ///< one step of the three-video count towards owning the AK47
        HealthPack = 3,    ///< the player healed by 1000 hit points
        FreeCash = 4,      ///< 100 cash
        DoubleReward = 5,  ///< the mission's total reward paid again, shown doubled
    };
    /// The kind with that number; nullopt for any other number.
    [[nodiscard]] static std::optional<RewardType> RewardTypeOf(std::int32_t number);
    /// The kind's name as written above ("AK47"), for log lines.
    [[nodiscard]] static std::string_view RewardTypeName(RewardType kind);

    /// The world's registered wrapper; null until one is created, and again once it is destroyed.
    [[nodiscard]] static AdvertisementManager* instance(const engine::World& world);
    /// The registered wrapper for a request that `who` is about to make; null when there is none,
    /// after logging "WHO: no advert wrapper; REQUEST is not asked for".
    [[nodiscard]] static AdvertisementManager* Find(engine::World& world, std::string_view who,
                                                    std::string_view request);

    /// The reward dispatch: grants what a completed rewarded video of the wrapper's
    /// `currentRewardType` earns, showing `rewardScreen` where the kind asks for it. One per
    /// world, installed by the part of the game that owns the grants; until one is installed a
    /// completed video grants nothing and a log line says so.
    using RewardDispatch = std::function<void(AdvertisementManager& wrapper)>;
    /// Installs (or, with an empty function, removes) the world's reward dispatch.
    static void SetRewardDispatch(engine::World& world, RewardDispatch dispatch);

    /// Whether the package can show a rewarded video now; refreshed every frame.
    bool RewardedVideoReady = false;
    /// The kind of the rewarded video last asked for; never cleared.
    RewardType currentRewardType = RewardType::NoReward;
    /// The screen the dispatch shows for a granted FreeCash, AK47 or Level reward; may be empty,
    /// and empties itself when the screen's scene goes. Never cleared.
    engine::ObjectRef rewardScreen;

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    /// Registers the wrapper, or removes this copy when one is registered already.
    void awake() override;
    /// Gives "Rewarded_Video_AK47" its first value when the store has none.
    void start() override;
    /// Refreshes RewardedVideoReady from the package.
    void update() override;
    void on_destroy() override;

    /// Asks the package for a banner at the bottom of the screen, of its adaptive size.
    void ShowBanner();
    void HideBanner();
    /// Asks the package for an interstitial, with InterstitialClosed as its closed callback.
    void ShowInterstitial();
    /// Keeps `obj` (may be null) as the reward screen and `rew` as the reward kind, then asks the
    /// package for a rewarded video with CompleteMethod as its completion callback.
    void ShowRewardedVideo(engine::GameObject* obj, RewardType rew);
    /// The end of a rewarded video: a completed one goes to the reward dispatch; then, when the
    /// package's debug switch is on, the log line "Completed True" or "Completed False".
    void CompleteMethod(bool completed);
    /// The end of an interstitial: when the debug switch is on, the log line
    /// "Interstitial closed -> Resume Game ".
    void InterstitialClosed();
    /// True unless the device reports no network reachability.
    [[nodiscard]] bool CheckInternet() const;

private:
    /// A reward kind number from a scene file that names no kind; refused, reported in awake.
    std::optional<std::int32_t> refusedRewardType_;
};

}  // namespace game
