#pragma once
// The switch request: one form POST to the configuration service, and the reply written into the
// world's remote switches (Const::switches).
//
// The reply is one JSON string whose content is the JSON text of the reply object. Its entries
// are applied in the order 1002, 1011, 1014, 1006, whatever their order in the reply, each
// switch as soon as its value is read, so a malformed entry leaves what came before it written.
// Bad replies end the run with one log line; nothing throws.

#include <map>
#include <string>
#include <string_view>

#include "engine/sequence.h"
#include "game/ads/Const.h"

namespace engine {
class Component;
class Log;
class World;
}  // namespace engine

namespace game {

/// One switch entry of the reply as the service names it; declared for readers of the format,
/// while the request handling reads the reply as a generic JSON tree.
struct PlatData {
    std::string status;
};

/// The reply object as the service names its members; see PlatData.
struct ServerData {
    std::string gameid;
    std::string gamename;
    std::string platid;
    std::string platname;
    std::string status;
    std::map<std::string, PlatData> data;
    std::string Versionnumber;
};

/// The program settings (engine::WorldOptions::settings) that name the configuration service:
/// its base URL (`--config-url`, `SORTIE_CONFIG_URL`) and a CA file for tests (`--config-ca`).
inline constexpr std::string_view kConfigUrlSetting{"config-url"};
inline constexpr std::string_view kConfigCaSetting{"config-ca"};

/// Fills what the world's Const::service does not set yet from the program settings, and
/// returns it. Idempotent; what a caller set on Const::service itself is kept.
Const::Service& TakeServiceSettings(engine::World& world);

/// RequestServer's timed sequence, run by `owner`: POST "gameid", "platid" and "versionnumber"
/// to Const::SERVER_URL, wait frame by frame for the reply, then ApplySwitchReply. A request
/// error is logged as its text and changes nothing; with no service configured it logs that once
/// and ends. Stopping the sequence (or the owner's death) cancels the request.
[[nodiscard]] engine::Sequence RunSwitchRequest(engine::Component& owner);

/// Logs the body ("===================" followed by it) and applies the reply it carries to
/// `switches`, logging as it goes. A malformed reply or entry ends with one log line.
void ApplySwitchReply(Const::Switches& switches, engine::Log& log, std::string_view body);
/// The same on the world's switches and log.
void ApplySwitchReply(engine::World& world, std::string_view body);

}  // namespace game
