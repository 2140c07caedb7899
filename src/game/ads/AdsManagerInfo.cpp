// Result messages and what they run:
//
//   "cmd"  "flag"                 effect
//   "8"    "1"                    run the pending success action, emptying its slot
//   "8"    other, or absent       nothing; both slots unchanged
//   "9"    "1"                    run the pending success action, emptying its slot
//   "9"    other, or absent       run the pending failure action, emptying its slot
//   other  any                    nothing
//   absent any                    nothing
//
// A slot is emptied before its action runs (ActionSlot::run), so a request that the action makes
// on the same slot keeps its own action for its own answer.

#include "game/ads/AdsManagerInfo.h"

#include "game/ads/RemoteConfig.h"

#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/fields.h"
#include "engine/text.h"
#include "engine/world.h"
#include "game/ads/Const.h"
#include "game/ads/ExActivityListener.h"
#include "game/ads/result_message.h"

namespace game {

namespace {

// The world's registered bridge.
struct Registration {
    engine::Ref<AdsManagerInfo> bridge;
};

constexpr std::string_view kCmd = "cmd";

std::string log_line(std::string_view prefix, std::string_view text) {
    return std::string(prefix) + engine::log_excerpt(text, kMaxResultMessageBytes);
}

}  // namespace

AdsManagerInfo* AdsManagerInfo::Instance(const engine::World& world) {
    const Registration* r = world.context().find<Registration>();
    return r == nullptr ? nullptr : r->bridge.get();
}

AdsManagerInfo* AdsManagerInfo::Find(engine::World& world, std::string_view who, std::string_view request) {
    AdsManagerInfo* bridge = Instance(world);
    if (bridge == nullptr)
        world.log().write(std::string(who) + ": no command bridge; " + std::string(request) + " is not sent");
    return bridge;
}

void AdsManagerInfo::visit_fields(engine::FieldVisitor& v) { v.field("isOpen", isOpen); }

void AdsManagerInfo::visit_handlers(engine::Handlers& h) {
    h.on("ExitGame", [this] { ExitGame(); })
        .on("checkInit", [this] { checkInit(); })
        .on("ReceiveVideoReward", [this] { ReceiveVideoReward(); })
        .on("ReceiveVideoFail", [this] { ReceiveVideoFail(); });
}

void AdsManagerInfo::awake() {
    // A later bridge takes the place of the registered one, which lives on unregistered.
    world().context().get_or_emplace<Registration>().bridge.set(this);
    // The engine's log is always written; there is no output switch to turn on.
    world().keep(object());
    if (!isOpen) return;
    jc = android::JavaClass::find(world(), android::kPlayerClass);
    jo = jc.static_object_field(android::kCurrentActivityField);
    if (jo.null()) {
        world().log().write("bridge: the player class " + std::string(android::kPlayerClass) +
                            (jc.null() ? " is missing" : " holds no host activity") + "; the bridge reaches no host");
    } else if (const android::CallResult bound = jo.call("setListener", std::make_shared<ExActivityListener>(world()));
               bound != android::CallResult::ok) {
        world().log().write("bridge: setListener failed: " + std::string(android::describe(bound)));
    }
    // The init step runs with or without a host: with none, its message is logged as not sent.
    checkInit();
}

namespace {
// The switches are asked for once per world, so a later bridge does not ask again.
struct SwitchRequestStarted {};
}  // namespace

void AdsManagerInfo::start() {
    if (world().context().contains<SwitchRequestStarted>()) return;
    world().context().emplace<SwitchRequestStarted>();
    start_sequence(RequestServer(), "RequestServer");
}

engine::Sequence AdsManagerInfo::RequestServer() { return RunSwitchRequest(*this); }

void AdsManagerInfo::on_destroy() {
    if (auto* r = world().context().find<Registration>(); r != nullptr && r->bridge.get() == this)
        r->bridge.set(nullptr);
}

// ---- Requests ----

void AdsManagerInfo::send_command(std::int32_t command) {
    sendToNative({{std::string(kCmd), std::to_string(command)}});
}

void AdsManagerInfo::PlayAdsVideo(RewardAction onSuccessful) {
    if (!isOpen) return;
    onRewardedSuccessful.set(std::move(onSuccessful));
    send_command(Const::CMD_SHOW_VIEDO);
}

void AdsManagerInfo::PlayAdsVideoFail(RewardAction onFail) {
    if (!isOpen) return;
    onRewardedFail.set(std::move(onFail));
    send_command(Const::CMD_SHOW_VIEDO_FAIL);
}

void AdsManagerInfo::AddInsertScreenAds(RewardAction onSuccessful, std::string_view name) {
    const NativeMessage request{{std::string(kCmd), std::to_string(Const::CMD_SHOW_INTERSTITIAL)},
                                {"name", std::string(name)}};
    if (name == "1") {
        if (!isOpen) return;
        onRewardedSuccessful.set(std::move(onSuccessful));
        sendToNative(request);
        return;
    }
    const Const::Switches& switches = Const::switches(world());
    if (name != "native" || !switches.table_screen) return;
    engine::Log& log = world().log();
    const int r = world().random().range(0, 99);
    log.write("tate =========" + std::to_string(r));
    log.write("Const.table_screen =========True");
    if (r <= switches.table_screen_rate1) {
        log.write("Const.table_screen_rate1 =========" + std::to_string(switches.table_screen_rate1));
        log.write("==================================22222 ");
        if (!isOpen) return;
        onRewardedSuccessful.set(std::move(onSuccessful));
        sendToNative(request);
    }
    log.write("==================================333333333 ");
}

void AdsManagerInfo::ShowBanner(RewardAction onSuccessful) {
    if (!isOpen) return;
    onRewardedSuccessful.set(std::move(onSuccessful));
    send_command(Const::CMD_SHOW_BANNER);
}

void AdsManagerInfo::HideBanner(RewardAction onSuccessful) {
    if (!isOpen) return;
    onRewardedSuccessful.set(std::move(onSuccessful));
    send_command(Const::CMD_HIDE_BANNER);
}

void AdsManagerInfo::Click_Yinsi(RewardAction onSuccessful) {
    if (!isOpen) return;
    onRewardedSuccessful.set(std::move(onSuccessful));
    send_command(Const::CMD_CLICK_YINSI);
}

void AdsManagerInfo::ExitGame() { send_command(Const::CMD_ExitGame); }

void AdsManagerInfo::checkInit() {
    world().log().write(std::string("==================================checkInit ") + (hasInit ? "True" : "False"));
    if (hasInit) return;
    hasInit = true;
    // Read now only: a later change of the switch sends nothing.
    const bool exit = Const::switches(world()).forceToExit;
    sendToNative({{std::string(kCmd), std::to_string(Const::NATIVE_CMD_INIT_AD)}, {"exit", exit ? "1" : "0"}});
}

void AdsManagerInfo::sendToNative(const NativeMessage& dic) {
    nlohmann::ordered_json message = nlohmann::ordered_json::object();
    for (const auto& [key, value] : dic) message[key] = value;
    const std::string text = message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const android::CallResult sent = jo.call("receiveVelmMessage", text);
    if (sent != android::CallResult::ok) {
        world().log().write("bridge: the command " + text + " was not sent: " + std::string(android::describe(sent)));
    }
}

// ---- Results ----

void AdsManagerInfo::ReceiveJavaMessage(std::string_view mes) {
    engine::Log& log = world().log();
    try {
        const ResultMessage message = read_result_message(mes);
        if (message.kind == ResultMessage::Kind::null) {
            log.write(log_line("======================ReceiveJavaMessage erro ", mes));
            return;
        }
        if (message.kind == ResultMessage::Kind::refused) {
            log.write("bridge: result message refused, " + message.why + ": " + engine::log_excerpt(mes));
            return;
        }
        const auto cmd = message.members.find(kCmd);
        if (cmd == message.members.end()) return;
        const CommandNumber n = parse_command_number(cmd->second);
        if (!n.value) {
            log.write("bridge: result message refused, " + n.why + ": " + engine::log_excerpt(mes));
            return;
        }
        const auto flag = message.members.find(Const::FLAG);
        const bool success = flag != message.members.end() && flag->second == Const::FLAG_TRUE;
        if (*n.value == Const::CMD_CLOSE_INTERSTITIAL) {
            if (success) {
                onRewardedSuccessful.run();
            } else {
                onRewardedFail.run();
            }
        } else if (*n.value == Const::CMD_CLOSE_VIEDO) {
            if (success) onRewardedSuccessful.run();
        }
    } catch (const std::exception& e) {
        log.write(std::string("bridge: a reward action failed: ") + e.what());
    } catch (...) {
        log.write("bridge: a reward action failed");
    }
}

void AdsManagerInfo::ReceiveVideoReward() { onRewardedSuccessful.run(); }

void AdsManagerInfo::ReceiveVideoFail() { onRewardedFail.run(); }

}  // namespace game
