#include "game/ads/ExActivityListener.h"

#include <exception>

#include "engine/text.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/result_message.h"

namespace game {

ExActivityListener::ExActivityListener(engine::World& world) : JavaProxy(std::string(kInterface)), world_(world) {}

void ExActivityListener::sendToVelm(const std::string& ss) {
    // The message as it came, unless it would not stay one readable line (then escaped, and cut
    // past the longest message the bridge reads).
    // A host that says the same thing without pause is folded where the log is read.
    world_.log().write_from("host", "==============" + engine::log_excerpt(ss, kMaxResultMessageBytes));
    AdsManagerInfo* bridge = AdsManagerInfo::Instance(world_);
    if (bridge == nullptr) {
        world_.log().write("bridge: no bridge is registered; the result message is dropped");
        return;
    }
    bridge->ReceiveJavaMessage(ss);
}

bool ExActivityListener::invoke(std::string_view method, const std::string& argument) {
    if (method != "sendToVelm") return false;
    try {
        sendToVelm(argument);
    } catch (const std::exception& e) {
        world_.log().write(std::string("bridge: handling a result message failed: ") + e.what());
    } catch (...) {
        world_.log().write("bridge: handling a result message failed");
    }
    return true;
}

}  // namespace game
