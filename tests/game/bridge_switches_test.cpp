// The bridge asks for the remote switches itself, once per world, when it first starts: a
// "1011" that arrives after its init command turns forceToExit on and sends nothing more.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/background.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/Const.h"
#include "game/ads/RemoteConfig.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "support/http_test_server.h"

namespace {

using game::Const;
using test_support::HttpTestServer;
using test_support::ServerOptions;

std::string Wrapped(std::string_view reply_object) { return nlohmann::json(std::string(reply_object)).dump(); }

engine::SessionOptions WithService(const std::string& base) {
    engine::SessionOptions o;
    o.assets = SORTIE_TEST_DIR "/game/fixtures/bridge";
    o.record_log = true;
    o.settings.emplace(std::string(game::kConfigUrlSetting), base);
    return o;
}

// Frames until no background work is left; real time only guards against a hang.
void Settle(engine::Session& session) {
    engine::World& world = session.world();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        session.driver().frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (engine::BackgroundWork::of(world).pending() && std::chrono::steady_clock::now() < give_up);
    EXPECT_FALSE(engine::BackgroundWork::of(world).pending()) << "the switch request did not end";
}

std::vector<std::string> Sent(engine::World& world) {
    std::vector<std::string> out;
    while (auto m = android::HostApplication::of(world).take_received()) out.push_back(*m);
    return out;
}

TEST(BridgeSwitchRequest, ALaterExitSwitchChangesTheSwitchButSendsNothing) {
    HttpTestServer server(ServerOptions{.body = Wrapped(R"({"status":"1","data":{"1011":{"status":"1"}}})")});
    engine::Session session(game::modules(), WithService(server.base()));
    engine::World& world = session.world();
    ASSERT_EQ(world.load_scene_now("BridgeStart"), "");
    ASSERT_NE(game::AdsManagerInfo::Instance(world), nullptr);
    Settle(session);

    EXPECT_TRUE(Const::switches(world).forceToExit);
    EXPECT_TRUE(Const::switches(world).adShow);
    EXPECT_EQ(Sent(world), std::vector<std::string>{R"({"cmd":"2","exit":"0"})"})
        << "the init went before the reply, and the reply sends nothing";
    EXPECT_EQ(server.requests().size(), 1u);

    // A later bridge in the same world does not ask again.
    ASSERT_EQ(world.load_scene_now("BridgeAgain"), "");
    Settle(session);
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
