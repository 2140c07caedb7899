#pragma once
// Finding a way over a floor plan and aiming along it: what a walker that plays through the
// player controller's input (a bot, a test) needs to know of the level's geometry.

#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "platform/fps/fps.h"

namespace engine {
class World;
}

namespace fps {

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
    std::vector<float> cost_;  ///< in cells; negative: not reached
    std::vector<int> parent_;  ///< the index the walk came from; -1 at the start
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

/// The cell of the floor plan's grid that a world point lies in.
[[nodiscard]] Cell cell_of(const FloorPlan& plan, engine::Vec3 p);
/// The world point at the centre of a cell, on the floor.
[[nodiscard]] engine::Vec3 centre_of(const FloorPlan& plan, Cell c);

// ---- Grenades ----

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
[[nodiscard]] GrenadeThrow grenade_throw(engine::World& world, const Weapon& grenade);

/// Where a grenade thrown by a body at `from` with heading `yaw` goes off, rolled as the
/// framework rolls one: one axis at a time, a wall stopping that axis, slowing by its drag, until
/// the fuse is spent.
[[nodiscard]] engine::Vec3 grenade_lands(const FloorPlan& plan, const GrenadeThrow& t, engine::Vec3 from, float yaw);

}  // namespace fps
