#pragma once
// The analytics stub: one per world, it takes event names and sends them nowhere.
// The first one created registers and survives scene loads; a later copy removes its object.

#include <string>

#include "engine/object.h"

namespace engine {
class World;
}

namespace game {

class GameAnalyticsWithFirebase : public engine::Component {
public:
    static constexpr std::string_view kType = "GameAnalyticsWithFirebase";

    /// The world's registered stub; null until one is created, and again once it is destroyed.
    [[nodiscard]] static GameAnalyticsWithFirebase* instance(const engine::World& world);

    void awake() override;
    void on_destroy() override;

    /// Reports an event by name. Records nothing; virtual so that a sender (or a test's
    /// recorder) can stand in its place.
    virtual void LogEvent(std::string eventName);
};

}  // namespace game
