#pragma once
// The command bridge: the only path between the game and the host Android application. It sends
// command messages (one-line JSON objects of strings) to the host activity and receives result
// messages through its listener (ExActivityListener). A request that expects an answer parks a
// reward action in one of two slots, the pending success action or the pending failure action;
// a result message runs one of them. It also paces the "native" interstitial requests by two
// remote switches (Const::switches).
//
// The bridge lives on an object of the first scene, kept across scene loads. Each bridge that
// starts registers itself as the world's bridge, replacing any earlier one (which lives on but is
// no longer reached through Instance), binds the host's listener and sends its own init command.
//
// Everything runs on the main thread, result messages included: the host stand-ins call back
// there. Bad result messages are refused with one log line and touch no slot; nothing throws out
// of the bridge.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "game/ads/RewardAction.h"
#include "platform/android/java.h"

namespace engine {
class World;
}

namespace game {

class AdsManagerInfo final : public engine::Component {
public:
    static constexpr std::string_view kType = "AdsManagerInfo";

    /// A command message's members in the order they were added ("cmd" first). Keys are
    /// distinct; a repeated key keeps its first place and takes the later value.
    using NativeMessage = std::vector<std::pair<std::string, std::string>>;

    /// The world's registered bridge: the last one that started and is still alive; null before
    /// the first starts and once the registered one is destroyed.
    [[nodiscard]] static AdsManagerInfo* Instance(const engine::World& world);
    /// The registered bridge for a request that `who` is about to send; null when there is none,
    /// after logging "WHO: no command bridge; REQUEST is not sent".
    [[nodiscard]] static AdsManagerInfo* Find(engine::World& world, std::string_view who, std::string_view request);

    android::JavaClass jc;            ///< the engine's Android player class, held for the bridge's life
    android::JavaObject jo;           ///< the host activity, the target of every command
    bool hasInit = false;             ///< the init command has been sent by this bridge
    ActionSlot onRewardedSuccessful;  ///< the pending success action
    ActionSlot onRewardedFail;        ///< the pending failure action
    bool isOpen = true;               ///< set in the scene file; no operation changes it

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    /// Bridge start: registers, keeps its object, binds the listener and sends the init command.
    void awake() override;
    /// Starts the remote switch request, once per world: the first bridge to start asks.
    void start() override;
    void on_destroy() override;

    /// The remote switch request as a timed sequence of this bridge (see RemoteConfig.h).
    [[nodiscard]] engine::Sequence RequestServer();

    // ---- Requests ----

    /// If open: the success slot := `onSuccessful`; sends command 6.
    void PlayAdsVideo(RewardAction onSuccessful);
    /// If open: the failure slot := `onFail`; sends command -6.
    void PlayAdsVideoFail(RewardAction onFail);
    /// An interstitial request: "1" always asks (if open); "native" asks when the remote switch
    /// table_screen is on and a draw from 0 to 99 is at most table_screen_rate1; any other
    /// `name` (case counts) does nothing.
    void AddInsertScreenAds(RewardAction onSuccessful, std::string_view name);
    /// If open: the success slot := the action; sends command 10.
    void ShowBanner(RewardAction onSuccessful);
    /// If open: the success slot := the action; sends command 11.
    void HideBanner(RewardAction onSuccessful);
    /// If open: the success slot := the action; sends command 30 (the privacy page).
    void Click_Yinsi(RewardAction onSuccessful);
    /// Sends command 20; no slot is written.
    void ExitGame();
    /// Sends the init command on the first call only.
    void checkInit();
    /// Serialises `dic` as a compact JSON object (members in order, values strings; text that is
    /// not UTF-8 is replaced) and hands it to the host activity. Does not look at isOpen.
    void sendToNative(const NativeMessage& dic);

    // ---- Results ----

    /// Handles one result message from the host (the table at the top of AdsManagerInfo.cpp);
    /// a message it cannot read is refused with one log line and touches no slot. Never throws.
    void ReceiveJavaMessage(std::string_view mes);
    /// Runs the pending success action, if any, and empties its slot.
    void ReceiveVideoReward();
    /// Runs the pending failure action, if any, and empties its slot.
    void ReceiveVideoFail();

private:
    void send_command(std::int32_t command);
};

}  // namespace game
