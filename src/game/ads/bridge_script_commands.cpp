// The scenario-script commands that make the command bridge's requests the way the game's
// screens do, with an action that a script can see: each action writes the log line
// "bridge action LABEL ran" when the bridge runs it. Results come from the host (`host reply`,
// the simulated host's answers, or an external host); the parameterless operations (ExitGame,
// checkInit, ReceiveVideoReward, ReceiveVideoFail) are handlers, reached with `call`.

#include <span>
#include <string>

#include "engine/script.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"

namespace game {

namespace {

using namespace engine::script_api;

// An action that says it ran. The world outlives every action parked in one of its bridges.
RewardAction labelled(engine::World& world, std::string label) {
    return [&world, label = std::move(label)] { world.log().write("bridge action " + label + " ran"); };
}

using Request = void (AdsManagerInfo::*)(RewardAction);

CommandResult with_bridge(ScriptRun& run, const std::function<void(AdsManagerInfo&)>& request) {
    AdsManagerInfo* bridge = AdsManagerInfo::Instance(run.world());
    if (bridge == nullptr) return CommandResult::fail("no bridge is registered: start the game first");
    request(*bridge);
    return CommandResult::pass();
}

void add_request(engine::ScriptCommands& c, std::string name, Request request) {
    c.add({"bridge " + name, "LABEL", Kind::action, [request](ScriptRun& run, Args a, const ScriptLine&) {
               return with_bridge(run, [&](AdsManagerInfo& b) { (b.*request)(labelled(run.world(), a[0].text)); });
           }});
}

}  // namespace

void add_bridge_script_commands(engine::ScriptCommands& c) {
    add_request(c, "PlayAdsVideo", &AdsManagerInfo::PlayAdsVideo);
    add_request(c, "PlayAdsVideoFail", &AdsManagerInfo::PlayAdsVideoFail);
    add_request(c, "ShowBanner", &AdsManagerInfo::ShowBanner);
    add_request(c, "HideBanner", &AdsManagerInfo::HideBanner);
    add_request(c, "Click_Yinsi", &AdsManagerInfo::Click_Yinsi);
    c.add({"bridge AddInsertScreenAds", "NAME LABEL", Kind::action, [](ScriptRun& run, Args a, const ScriptLine&) {
               return with_bridge(
                   run, [&](AdsManagerInfo& b) { b.AddInsertScreenAds(labelled(run.world(), a[1].text), a[0].text); });
           }});
}

}  // namespace game
