#pragma once
// The bridge's listener: a stateless proxy that implements the host's Java interface
// "com.morl.kavrudel.orsa.ExActivityListener". The host calls its one method, `sendToVelm`, with
// each result message; the listener logs it and hands it to the world's registered bridge.

#include <string>
#include <string_view>

#include "platform/android/java.h"

namespace engine {
class World;
}

namespace game {

class ExActivityListener final : public android::JavaProxy {
public:
    static constexpr std::string_view kInterface = "com.morl.kavrudel.orsa.ExActivityListener";

    /// `world` must outlive the listener (the host that keeps it dies with the world).
    explicit ExActivityListener(engine::World& world);

    /// Called by the host with a result message: writes "==============" followed by the message
    /// to the log, then runs ReceiveJavaMessage of the registered bridge with the same text.
    void sendToVelm(const std::string& ss);

    bool invoke(std::string_view method, const std::string& argument) override;

private:
    engine::World& world_;
};

}  // namespace game
