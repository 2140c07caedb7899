// The configuration service's reply, as any bytes: decoding never crashes or throws, touches
// only the switches a reply may set, changes nothing unless the top-level status was 1, and
// writes no log line that holds a line break.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "game/ads/Const.h"
#include "game/ads/RemoteConfig.h"

namespace {

bool SameUnwritable(const game::Const::Switches& a, const game::Const::Switches& b) {
    return a.inference_status == b.inference_status && a.little_native_ad == b.little_native_ad &&
           a.box_status == b.box_status && a.interstitialRate == b.interstitialRate && a.notchHeight == b.notchHeight &&
           a.excludeForce == b.excludeForce;
}

bool SameAll(const game::Const::Switches& a, const game::Const::Switches& b) {
    return SameUnwritable(a, b) && a.adShow == b.adShow && a.permanent_banner == b.permanent_banner &&
           a.table_screen == b.table_screen && a.table_screen_rate == b.table_screen_rate &&
           a.table_screen_rate1 == b.table_screen_rate1 && a.forceToExit == b.forceToExit && a.autoVedio == b.autoVedio;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::Log log(engine::Log::null_sink());
    log.set_recording(true);
    log.clear_recorded();

    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const game::Const::Switches start;
    game::Const::Switches switches;
    game::ApplySwitchReply(switches, log, body);

    if (!SameUnwritable(switches, start)) std::abort();
    if (!switches.adShow && !SameAll(switches, start)) std::abort();
    if (log.lines().empty() || log.lines().front().rfind("===================", 0) != 0) std::abort();
    for (const std::string& line : log.lines()) {
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) std::abort();
    }
    return 0;
}
