#pragma once
// The headless demo: the game booted from its first scene, the start-up run to the menu, a level
// chosen in the menu's place, and a bot that plays the mission through the shooter framework's
// input (stick, look, fire, reload, grenade button), as a player at the controls would.
//
// The bot never touches an enemy or the mission controller's state: what it knows it reads
// (positions, the floor plan, the weapon's rounds, the screens shown) and what it does goes
// through the player controller's input (stick, turn, pitch, fire), its grenade throw, the
// weapon's reload, the weapon set's switch and the on-screen buttons a player would tap.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/options.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "platform/fps/fps.h"

namespace app::demo {

// ---- Paths on the floor plan ----

/// A cell of a floor-plan grid: `col` counts along x, `row` along z, both from 0.
struct Cell {
    int col = 0;
    int row = 0;
    friend constexpr bool operator==(Cell, Cell) = default;
};

/// The cells a walker may enter: the floor cells of a floor plan's rows ('#' is a wall, a cell
/// beyond a short row is outside), less the cells closed by `close` (a mine lies there).
class Grid {
public:
    Grid() = default;
    explicit Grid(std::vector<std::string> rows);

    [[nodiscard]] int cols() const { return cols_; }
    [[nodiscard]] int rows() const { return static_cast<int>(rows_.size()); }
    /// True for a floor cell inside the grid that is not closed.
    [[nodiscard]] bool open(Cell c) const;
    /// Closes a cell to walkers; a wall or a cell outside stays as it is.
    void close(Cell c);

private:
    std::vector<std::string> rows_;
    int cols_ = 0;  ///< the longest row
    std::vector<Cell> closed_;
};

/// The shortest walks from one cell to every cell it reaches: a breadth-first search ordered by
/// the length walked (uniform cost), over the eight neighbours, where a diagonal step needs both
/// cells beside it open, so that a body walking from centre to centre never clips a wall's corner.
class Paths {
public:
    Paths(const Grid& grid, Cell from);

    [[nodiscard]] bool reached(Cell c) const;
    /// The walk's length in cells (a diagonal step counts √2); meaningless when not reached.
    [[nodiscard]] float length(Cell c) const;
    /// The cells from the start to `to`, both included; empty when `to` is not reached.
    [[nodiscard]] std::vector<Cell> to(Cell to) const;

private:
    [[nodiscard]] int index(Cell c) const;
    int cols_ = 0, rows_ = 0;
    std::vector<float> cost_;   ///< in cells; negative: not reached
    std::vector<int> parent_;   ///< the index the walk came from; -1 at the start
};

/// The cells from `from` to `to`, both included, walking as Paths does; empty when `to` cannot be
/// reached from `from` (either end closed, or no way through).
[[nodiscard]] std::vector<Cell> find_path(const Grid& grid, Cell from, Cell to);

// ---- Aiming ----

/// A heading and a tilt in degrees, as the player controller keeps them: yaw 0 looks along +z and
/// 90 along +x; pitch is up positive.
struct Aim {
    float yaw = 0;
    float pitch = 0;
};

/// The yaw and pitch that look from `eye` straight at `target`. Looking straight up or down gives
/// yaw 0 and pitch ±90.
[[nodiscard]] Aim aim_toward(engine::Vec3 eye, engine::Vec3 target);

/// The signed turn from heading `from` to heading `to`, in (-180, 180] degrees.
[[nodiscard]] float turn_between(float from, float to);

/// The axis input (-1..1) that turns by `degrees` in one step of `dt` seconds at `speed` degrees
/// per second, or as far as one step can; 0 when the step or the speed is not positive.
[[nodiscard]] float axis_for(float degrees, float speed, double dt);

/// The heading of the body as the player controller reads it (degrees, 0 along +z).
[[nodiscard]] float heading_of(const engine::GameObject& body);

// ---- The bot ----

/// A grenade throw as the grenade template and the weapon describe it.
struct GrenadeThrow {
    float fuse = 0;   ///< seconds from the throw until it goes off
    float blast = 0;  ///< its blast radius, world units
    float speed = 0;  ///< along the floor at release, world units per second
    float ahead = 0;  ///< how far ahead of the body's centre it leaves the hand
    /// How far from the body's centre it goes off on open floor.
    [[nodiscard]] float reach() const;
};

/// What the grenade template (named by the weapon) says of its fuse and blast, with the weapon's
/// throw speed; `ahead` is left 0.
[[nodiscard]] GrenadeThrow grenade_throw(engine::World& world, const fps::Weapon& grenade);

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

    void refresh_grid(const fps::FloorPlan& plan, engine::World& world);
    /// The stick (and a turn toward the way) that walks the floor plan to the goal.
    [[nodiscard]] fps::PlayerController::Input walk_to(fps::PlayerController& player, const fps::FloorPlan& plan,
                                                       const Goal& goal, double dt);
    void fight_with_grenades(fps::PlayerController& player, const fps::FloorPlan& plan, const fps::Weapon& grenades,
                             const fps::Enemy& target, double dt);

    Grid grid_;
    std::vector<Cell> path_;
    std::size_t next_ = 0;           ///< index in path_ of the cell walked to now
    const engine::GameObject* path_goal_ = nullptr;
    Cell path_goal_cell_{};
    double planned_at_ = -1;         ///< scaled time of the last plan
    engine::Vec3 stuck_from_{};
    double stuck_since_ = 0;
    engine::Handle target_{};        ///< the enemy engaged now
    bool objective_closed_ = false;
    std::vector<std::pair<engine::Handle, double>> grenades_seen_;  ///< live grenades, first seen at
    float throw_ahead_ = 0;          ///< how far ahead of the body a grenade starts; 0 until seen
    engine::Vec3 throw_spot_{};      ///< where the bot goes to throw at the target
    engine::Vec3 throw_spot_foe_{};  ///< where the target stood when the spot was chosen
    double throw_spot_at_ = -1;      ///< when it was chosen; negative: choose again
    bool has_throw_spot_ = false;
};

// ---- The whole demo ----

struct DemoOptions {
    std::filesystem::path assets = engine::WorldOptions{}.assets;
    std::uint64_t seed = 1;
    std::string store = ":memory:";  ///< a path for engine::Store::open
    std::string level = "01";        ///< two digits
    /// Where the game log goes as it runs; null: nowhere.
    std::shared_ptr<engine::LogSink> log_sink;
    /// Scaled seconds the start-up may take to reach the menu (the splash takes a few).
    double startup_seconds = 120.0;
    /// Scaled seconds of the mission after which the demo gives up.
    double mission_seconds = 600.0;
};

enum class Outcome {
    won,         ///< the complete screen showed
    lost,        ///< the failed screen showed
    unfinished,  ///< neither within the time given
    failed,      ///< the game could not be brought to the mission (message says why)
};

struct DemoResult {
    Outcome outcome = Outcome::failed;
    std::string level;
    double seconds = 0;      ///< scaled mission time to the end call (or to giving up)
    std::int32_t cash_before = 0, cash_after = 0;  ///< "GameCash" as the mission began and ended
    std::string message;     ///< failed: why; lost: how ("killed", "out of time")
};

/// True for a level number as the menu stores it: exactly two digits, not "00".
[[nodiscard]] bool valid_level(std::string_view level);

/// Runs the demo in a world of its own over `registry` (the game's component types).
[[nodiscard]] DemoResult run_demo(const engine::ComponentRegistry& registry, const DemoOptions& options);

/// The closing line: "demo: level 01 won in 73.4 s, cash 500 -> 745" and the like.
[[nodiscard]] std::string summary(const DemoResult& result);

/// `sortie demo`: the demo with the program's options (the store, the seed, the assets), its log
/// going to `log_sink`; the closing line to `out`, a reason it could not run to `err`. Returns the
/// exit status: 0 when the mission was won, else 1.
int run_demo_command(const Options& options, const std::string& level, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err);

}  // namespace app::demo
