#pragma once
// What the player's display and the scenes take from the fight's events: where the latest hurts
// came from (the hit arcs at the edge of the view), and a component that runs scene bindings when
// an event is raised (a read-out's timeline restarted by each kill).

#include <deque>
#include <string>
#include <string_view>

#include "engine/object.h"

namespace engine {
class World;
}

namespace fps {

/// One hurt of the player: where it came from and when (the world's real time, so that its cue
/// fades while the game stands still as a muzzle flash does).
struct Hurt {
    engine::Vec3 from{};
    double real_time = 0;
};

/// The hurts of the last kHurtMemorySeconds of real time, oldest first (at most kHurtMemory).
inline constexpr double kHurtMemorySeconds = 1.0;
inline constexpr std::size_t kHurtMemory = 16;
[[nodiscard]] std::deque<Hurt> recent_hurts(const engine::World& world);

/// Runs `run` each time an event named `effect` is raised while it is active and enabled.
/// Set in the scene file, for instance on the kill read-out: "enemy_death" restarts its timeline.
class OnEffect final : public engine::Component {
public:
    static constexpr std::string_view kType = "OnEffect";

    std::string effect;  ///< set in the scene file: one of the names of effects.h
    engine::Bindings run;

    void visit_fields(engine::FieldVisitor& v) override;
};

/// Starts hearing the world's effects for the two above; the framework's module does it for every
/// world it is in.
void install_cues(engine::World& world);

}  // namespace fps
