#pragma once
// The mission's steps inside the shooter framework: the player controller and every enemy find
// the mission controller when they start; the player's death fails the mission; an enemy's death
// counts down, scores, and may win it.

namespace engine {
class World;
}
namespace fps {
class Enemy;
class PlayerController;
}  // namespace fps

namespace game {

class GameManager;

/// Installs the start and death hooks into fps::PlayerController and fps::Enemy for `world`
/// (installing again replaces them with the same steps).
void install_mission_hooks(engine::World& world);

/// The mission controller on the active scene object named "GameManager", or null.
[[nodiscard]] GameManager* find_mission(engine::World& world);

/// The player's hit points ran out: the mission fails; the framework's own death follows.
void PlayerDeath(fps::PlayerController& player);
/// An enemy died: replaces the framework's death routine (the death animation and the body
/// removal are started here).
void EnemyDeath(fps::Enemy& enemy);

}  // namespace game
