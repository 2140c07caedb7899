// Result messages from the host, as the host delivers them (through the bridge's listener), with
// both slots parked. Whatever the bytes: nothing throws or crashes, at most one action runs, and an
// action runs only for a flat JSON object of strings whose "cmd" is 8 or 9, checked here with the
// JSON reader's tree parser rather than the bridge's own reading.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "engine/text.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/result_message.h"
#include "game/modules.h"
#include "platform/android/host.h"

namespace {

struct Rig {
    engine::Session session{game::modules(), engine::SessionOptions{}};
    game::AdsManagerInfo* bridge = &session.world().create("AdsManagerInfo").add<game::AdsManagerInfo>();
    android::HostApplication* host = android::HostApplication::find(session.world());
    int success = 0;
    int fail = 0;
};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "bridge_message_fuzz: %s\n", what);
    std::abort();
}

// What a message that ran an action must be: an object of strings with "cmd" 8 or 9 in decimal.
std::int64_t command_of(std::string_view text) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) broken("an action ran for a message that is not an object");
    for (const auto& [key, value] : j.items()) {
        if (!value.is_string()) broken("an action ran for a message with a member that is not a string");
    }
    const std::string cmd = j.value("cmd", std::string());
    if (cmd.empty() || cmd.find_first_not_of("-0123456789") != std::string::npos)
        broken("an action ran without a decimal cmd");
    return std::strtoll(cmd.c_str(), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::string text(reinterpret_cast<const char*>(data), size);
    rig.success = 0;
    rig.fail = 0;
    rig.bridge->onRewardedSuccessful.set([] { ++rig.success; });
    rig.bridge->onRewardedFail.set([] { ++rig.fail; });
    if (!rig.host->deliver(text)) broken("the listener did not take the message");

    if (rig.success + rig.fail > 1) broken("more than one action ran");
    if (rig.success + rig.fail == 0) return 0;
    if (size > game::kMaxResultMessageBytes || !engine::valid_utf8(text) || text.find('\0') != std::string::npos) {
        broken("an action ran for a message the bridge must refuse");
    }
    const std::int64_t cmd = command_of(text);
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    const bool flag_true = j.value("flag", std::string()) == "1";
    if (rig.success == 1 && !((cmd == 8 || cmd == 9) && flag_true))
        broken("the success action ran for the wrong result");
    if (rig.fail == 1 && !(cmd == 9 && !flag_true)) broken("the failure action ran for the wrong result");
    return 0;
}
