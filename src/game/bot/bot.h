#pragma once
// A bot that plays a mission as a player at the controls would: what it knows it reads
// (positions, the floor plan, the weapon's rounds, the screens shown) and what it does goes
// through the player controller's input (stick, turn, pitch, fire), its grenade throw, the
// weapon's reload, the weapon set's switch and the on-screen buttons a player would tap. It
// never touches an enemy or the mission controller's state.

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

namespace engine {
class World;
}

namespace game {

/// Plays a mission: called once before each frame, it reads the scene and sets the player's input
/// for that frame.
class Bot {
public:
    /// Sets the input for the next frame. Does nothing before the mission scene's player exists.
    void step(engine::World& world);

private:
    struct Goal {
        engine::Vec3 point{};
        const engine::GameObject* object = nullptr;  ///< compared, never followed
    };

    struct Frame;
    // The phases of a step, in order.
    void arm(Frame& f);
    void choose_target(Frame& f);
    [[nodiscard]] bool keep_clear_of_grenades(Frame& f);
    [[nodiscard]] bool run_errand(Frame& f);
    void fight(Frame& f);
    /// The one of `things` nearest by the walk there (beyond every walkable one, those it
    /// cannot reach, by the straight distance).
    [[nodiscard]] engine::GameObject* nearest(Frame& f, const std::vector<engine::GameObject*>& things);

    void refresh_grid(const fps::FloorPlan& plan, engine::World& world);
    /// The stick (and a turn toward the way) that walks the floor plan to the goal.
    [[nodiscard]] fps::PlayerController::Input walk_to(fps::PlayerController& player, const fps::FloorPlan& plan,
                                                       const Goal& goal, double dt);
    void fight_with_grenades(fps::PlayerController& player, const fps::FloorPlan& plan, const fps::Weapon& grenades,
                             const fps::Enemy& target, double dt);

    fps::Grid grid_;
    std::vector<fps::Cell> path_;
    std::size_t next_ = 0;  ///< index in path_ of the cell walked to now
    const engine::GameObject* path_goal_ = nullptr;
    fps::Cell path_goal_cell_{};
    double planned_at_ = -1;  ///< scaled time of the last plan
    engine::Vec3 stuck_from_{};
    double stuck_since_ = 0;
    engine::Handle target_{};  ///< the enemy engaged now
    bool objective_closed_ = false;
    std::vector<std::pair<engine::Handle, double>> grenades_seen_;  ///< live grenades, first seen at
    float throw_ahead_ = 0;          ///< how far ahead of the body a grenade starts; 0 until seen
    engine::Vec3 throw_spot_{};      ///< where the bot goes to throw at the target
    engine::Vec3 throw_spot_foe_{};  ///< where the target stood when the spot was chosen
    double throw_spot_at_ = -1;      ///< when it was chosen; negative: choose again
    bool has_throw_spot_ = false;
};

}  // namespace game
