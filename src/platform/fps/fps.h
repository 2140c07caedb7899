#pragma once
// Shooter framework: player controller, weapons, weapon set, enemies, items, mines, barrels and
// grenades, enough to play a mission on a level's floor plan. It knows nothing of the mission:
// the game installs its death hooks (and start hooks) into these classes.

#include <cstdint>
#include <numbers>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/physics.h"

namespace engine {
class ComponentRegistry;
}

namespace fps {

/// Degrees to radians: the framework keeps angles in degrees, as the scene files do.
inline constexpr float kRadPerDeg = std::numbers::pi_v<float> / 180.0f;

class Enemy;
class Explosive;
class PlayerController;
class Weapon;
class WeaponSet;

/// The walls of a level layout: a grid of rows, '#' a wall and any other character floor,
/// laid out on the x/z plane from the layout's position, row 0 at the smallest z. Movement,
/// line of sight and shots stop at walls. Carried by each layout; the framework uses the one
/// that is active.
class FloorPlan final : public engine::Component {
public:
    static constexpr std::string_view kType = "FloorPlan";
    std::vector<std::string> rows;  ///< set in the scene file
    float cellSize = 2.0f;          ///< world units per cell

    void visit_fields(engine::FieldVisitor& v) override;

    /// True when the world point (x, z) lies in a wall cell or outside the grid. A cell missing
    /// from a short row counts as outside; a cellSize of 0 or less blocks everything.
    [[nodiscard]] bool blocked(float x, float z) const;
    /// True when a circle of `radius` around (x, z) overlaps a wall cell or leaves the grid.
    [[nodiscard]] bool circle_blocked(float x, float z, float radius) const;
    /// Moves a circle of `radius` from `from` by `delta` on the x/z plane (y is kept), sliding
    /// along walls instead of entering them; long moves go in small steps so that nothing
    /// passes through a thin wall. A circle that already overlaps a wall may move freely until
    /// it is clear, so that a badly placed body is not stuck for ever.
    [[nodiscard]] engine::Vec3 slide(engine::Vec3 from, engine::Vec3 delta, float radius) const;
    /// True when the straight segment from a to b (x/z plane; heights ignored) crosses no wall;
    /// false when either end stands in a wall.
    [[nodiscard]] bool clear_line(engine::Vec3 a, engine::Vec3 b) const;
    /// The distance along `direction` (any length; it is normalised) from `origin` to the first
    /// wall, at most `max_distance`. Walls are columns of unlimited height, so only the ray's x/z
    /// path decides where it meets one; 0 when the origin stands in a wall, `max_distance` for a
    /// ray that goes straight up or down.
    [[nodiscard]] float ray_to_wall(engine::Vec3 origin, engine::Vec3 direction, float max_distance) const;
    /// The floor plan of the active layout (the first active, enabled FloorPlan), or null.
    [[nodiscard]] static FloorPlan* active(engine::World& world);
    /// As above, but reuses `cache` while the floor plan it holds stays active and enabled, and
    /// refills it otherwise: for callers that ask every frame.
    [[nodiscard]] static FloorPlan* active(engine::World& world, engine::Ref<FloorPlan>& cache);
};

/// What a shot along a ray meets first: a hit zone of a living enemy, an explosive that can be
/// shot (health above 0, not a thrown grenade), or nothing before the first wall.
struct ShotHit {
    Enemy* enemy = nullptr;              ///< set together with `zone`
    engine::GameObject* zone = nullptr;  ///< the HitZone's object
    Explosive* explosive = nullptr;
    float distance = 0;  ///< to the hit, else to the wall or the range; world units
    [[nodiscard]] bool hit() const { return enemy != nullptr || explosive != nullptr; }
};

/// Traces a shot from `origin` along `direction` (normalised here) up to `range` or the active
/// floor plan's first wall, whichever is nearer. Hit zones are found by their colliders (sphere
/// or box, trigger or not, on the zone's object); explosives by the colliders on their object
/// that are not triggers, so a mine's trigger volume does not stop shots.
[[nodiscard]] ShotHit trace_shot(engine::World& world, engine::Vec3 origin, engine::Vec3 direction, float range);

/// A gun (or the grenade, or the empty-handed first slot) of the weapon set.
class Weapon final : public engine::Component {
public:
    static constexpr std::string_view kType = "Weapon";
    bool hasWeapon = false;        ///< carried by the player this mission
    std::int32_t ammo = 0;         ///< spare rounds (for the grenade: grenades left)
    std::int32_t bulletsLeft = 0;  ///< rounds in the magazine
    std::int32_t magazine = 30;    ///< magazine size; 0 for weapons without one (grenade, melee)
    float damage = 25.0f;          ///< per hit (per pellet)
    std::int32_t pellets = 1;      ///< shots per trigger pull (shotgun > 1)
    float spread = 0.0f;           ///< degrees of random deviation per pellet
    float range = 60.0f;           ///< world units
    float fireInterval = 0.12f;    ///< seconds between shots
    float reloadTime = 1.5f;       ///< seconds
    bool grenade = false;          ///< throws a grenade template instead of firing
    engine::TemplateRef thrown;    ///< the grenade that a throw creates
    bool melee = false;            ///< hits only within `range`, needs no ammunition
    float throwSpeed = 12.0f;      ///< grenades: world units per second along the floor at release
    /// Degrees of vertical view while the player aims down this weapon's sight (a scope); 0 for a
    /// weapon that does not zoom.
    float zoomFieldOfView = 0.0f;

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    void update() override;

    /// Starts a reload when the weapon is carried, has a magazine that is not full and spare
    /// rounds remain; false otherwise (also while one runs). After `reloadTime` seconds of scaled
    /// time the magazine takes as many spare rounds as it has room for; at time scale 0 a
    /// reload never finishes. A reloadTime of 0 or less reloads at once.
    bool reload();
    [[nodiscard]] bool reloading() const { return reloading_; }
    /// Drops a running reload without moving any rounds (the weapon was put away).
    void cancel_reload() { reloading_ = false; }
    /// Pulls the trigger once from `shooter` along its view; false when it cannot fire now
    /// (not carried, interval, empty magazine, reloading, time scale 0, shooter dead). A gun
    /// spends one round from the magazine (a gun without a magazine spends a spare round) and
    /// starts a reload by itself when the magazine runs empty; the grenade spends one of its
    /// `ammo`; melee spends nothing.
    bool fire(PlayerController& shooter);

private:
    void finish_due_reload();
    // The trigger met an empty gun that cannot reload: a click, at most one per interval.
    void dry_click(PlayerController& shooter);
    void shoot(PlayerController& shooter);
    bool throw_grenade(PlayerController& shooter);

    // Deadlines in the world's scaled time, so that they hold still at time scale 0; a weapon
    // whose object is hidden (no update) settles a reload that fell due when it is next used.
    bool reloading_ = false;
    double reload_done_at_ = 0;
    double ready_at_ = 0;
    double dry_click_at_ = 0;
};

/// The player's weapons: the weapon at position i is the i-th child of this object that
/// carries a Weapon. The set starts holding the weapon at `firstWeaponIndex`.
class WeaponSet final : public engine::Component {
public:
    static constexpr std::string_view kType = "WeaponSet";
    std::int32_t firstWeaponIndex = 0;

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;

    /// The weapon in hand: the one at the current index (the first-weapon index until the player
    /// switches); null when that slot is empty or not carried.
    [[nodiscard]] Weapon* current();
    [[nodiscard]] std::int32_t current_index();
    [[nodiscard]] Weapon* at(std::size_t index) const;
    [[nodiscard]] std::size_t size() const;
    /// Switches to the next carried weapon, wrapping; stays when none other is carried.
    void switch_next();
    /// Takes the weapon at `index` in hand when it is carried; the weapon put away drops a
    /// reload it was running.
    bool select(std::int32_t index);
    /// The grenade weapon (the first Weapon with grenade set) of this set, carried or not.
    [[nodiscard]] Weapon* grenade_weapon() const;

private:
    std::int32_t current_ = -1;  ///< -1: not chosen yet, the first-weapon index applies
};

/// The player: movement on the floor plan, view, firing, hit points, regeneration and death.
/// Carried by "FPS Player" under the player root.
class PlayerController final : public engine::Component {
public:
    static constexpr std::string_view kType = "PlayerController";

    bool autoFire = false;  ///< fires by itself while an enemy is under the crosshair
    float hitPoints = 100.0f;
    float maxHitPoints = 2000.0f;     ///< heals stop here
    bool healthRegeneration = false;  ///< regenerating now; set after a quiet spell, cleared by damage
    float regenerationRate = 5.0f;    ///< hit points per second while regenerating
    float regenerationDelay = 4.0f;   ///< quiet seconds after damage before regeneration starts
    float moveSpeed = 5.0f;           ///< world units per second
    float turnSpeed = 120.0f;         ///< degrees per second
    float radius = 0.4f;              ///< body radius against walls
    engine::ObjectRef painFlash;      ///< overlay shown briefly when hurt
    engine::ObjectRef crosshair;
    engine::ObjectRef hitMarker;     ///< shown briefly when a shot hits
    engine::Ref<WeaponSet> weapons;  ///< "FPS Weapons"
    engine::ObjectRef root;          ///< the player root that moves ("Player")

    // Input, set by the window, the demo bot or a test. It is held (like keys kept down) until
    // whoever set it changes it; the axes are read each frame and scaled by its time step.
    struct Input {
        float forward = 0, strafe = 0;  ///< -1..1
        float turn = 0, pitch = 0;      ///< -1..1 (scaled by turnSpeed)
        bool fire = false;
        bool zoom = false;  ///< aiming down the sight of the weapon in hand, where it has one
    } input;

    /// Steps installed by the game. `on_start` runs in the controller's start step; `on_death`
    /// replaces nothing: it runs first when the hit points run out, then the controller's own
    /// death handling.
    struct Hooks {
        std::function<void(PlayerController&)> on_start{};
        std::function<void(PlayerController&)> on_death{};
    };
    /// Installs the game's steps for every controller of `world` (installing again replaces them).
    static void install(engine::World& world, Hooks hooks);
    /// The steps installed in `world`; empty ones when none were.
    static const Hooks& hooks(const engine::World& world);

    /// The mission controller or whatever the game's start hook found for it.
    engine::Component* mission = nullptr;

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    void start() override;
    void update() override;

    /// Takes damage; at 0 hit points the player dies (once).
    void apply_damage(float amount);
    /// Heals by `amount`. `ordinary` false selects the hunger-and-thirst variant, which heals
    /// half as much.
    void heal(float amount, bool ordinary);
    [[nodiscard]] bool dead() const { return dead_; }
    /// The hit points ran out: true from the first step of the death on, the game's death hook
    /// included, where dead() is still false.
    [[nodiscard]] bool dying() const { return died_; }
    /// The eye: the controller object's world position, so the scene places "FPS Player" at eye
    /// height under the root. The view: the body's heading (yaw) tilted by the pitch; a unit
    /// vector.
    [[nodiscard]] engine::Vec3 eye() const;
    [[nodiscard]] engine::Vec3 view_direction() const;
    /// The enemy under the crosshair within `range`, with the zone the ray meets first.
    [[nodiscard]] Enemy* aimed_enemy(float range, engine::GameObject** zone = nullptr) const;
    /// Shows the hit marker for a moment.
    void show_hit_marker();
    /// The view's vertical field of view while zoomed: the weapon in hand's zoomFieldOfView when
    /// `input.zoom` is held, the player lives and that weapon has a zoom; 0 otherwise.
    [[nodiscard]] float zoom_field_of_view() const;
    /// Real time (the world's real_time) of the last round that left a gun of this player (a
    /// throw is no shot); negative before the first. Drives the muzzle flash, which shows in real time so
    /// that a shot just before a pause does not leave it hanging.
    [[nodiscard]] double last_shot_real_time() const { return last_shot_real_; }
    /// Real time of the death; negative while alive. The death cue runs from it.
    [[nodiscard]] double death_real_time() const { return died_real_; }
    /// Real time of the last damage taken; negative before any.
    [[nodiscard]] double hurt_real_time() const { return hurt_real_; }
    /// A weapon of this player has just fired: notes the time for the muzzle flash.
    void note_shot();
    [[nodiscard]] float pitch() const { return pitch_; }
    /// Sets the view's pitch (degrees, up positive), held within ±kMaxPitch.
    void set_pitch(float degrees);
    /// Turns the body by `yaw` degrees (right positive) and tilts the view by `pitch` degrees (up
    /// positive) at once, as a mouse does: not held to the turn speed. The window and a recording
    /// replayed by a script both look through this, so that the same numbers give the same view.
    void look(float yaw, float pitch);
    /// The object that moves: `root`, else the controller object's parent, else its own object.
    [[nodiscard]] engine::GameObject& body() const;
    /// `weapons`, else the first WeaponSet below the body.
    [[nodiscard]] WeaponSet* weapon_set() const;
    /// Pulls the trigger of the weapon in hand once; false when it cannot fire now.
    bool fire();
    /// Throws a grenade with the set's grenade weapon without taking it in hand.
    bool throw_grenade();

    static constexpr float kMaxPitch = 80.0f;          ///< degrees up or down
    static constexpr double kPainFlashTime = 0.3;      ///< seconds of scaled time
    static constexpr double kHitMarkerTime = 0.2;      ///< seconds of scaled time
    static constexpr float kRegenerationCap = 100.0f;  ///< regeneration stops here
    static constexpr float kStride = 1.8f;             ///< world units walked between two footsteps

private:
    void die();
    void move(float forward, float strafe, float dt);
    void tick_overlays(double dt);
    bool died_ = false;              ///< the death has begun (the hook may still be running)
    bool dead_ = false;              ///< the framework's death handling has run
    float pitch_ = 0;                ///< degrees, up positive
    double quiet_ = 0;               ///< seconds since the last damage
    bool quiet_spell_done_ = false;  ///< regeneration was switched on for this quiet spell
    double pain_left_ = 0;
    double marker_left_ = 0;
    double last_shot_real_ = -1;
    double died_real_ = -1;
    double hurt_real_ = -1;
    float walked_ = 0;       ///< ground covered since the last footstep
    bool left_foot_ = false;  ///< the foot of the last footstep
    engine::Ref<FloorPlan> floor_;  ///< cache for FloorPlan::active
};

/// A zone of an enemy that shots can hit ("Head", "Body"): a child object with a sphere
/// collider. The name of the zone's object is what the enemy records as its body part.
class HitZone final : public engine::Component {
public:
    static constexpr std::string_view kType = "HitZone";
    float multiplier = 1.0f;  ///< damage factor of this zone
    void visit_fields(engine::FieldVisitor& v) override;
};

/// Removes a dead enemy's body after a while; disabled until the death hook enables it.
/// It is created disabled, whatever the scene file says, so that only a death enables it;
/// disabling it again cancels the removal, and enabling it starts the full delay anew.
class BodyRemoval final : public engine::Component {
public:
    static constexpr std::string_view kType = "BodyRemoval";
    BodyRemoval();
    float delay = 3.0f;  ///< seconds of scaled time
    void visit_fields(engine::FieldVisitor& v) override;
    void on_enable() override;
    void on_disable() override;

private:
    engine::Sequence remove();
};

/// The last round an enemy fired, as a view draws its muzzle flash and tracer.
struct EnemyShot {
    engine::Vec3 from{};    ///< the muzzle
    engine::Vec3 to{};      ///< where the round ended: on the player when it hit, else a wall or its reach
    double real_time = -1;  ///< the world's real_time when it was fired; negative before the first
    bool hit = false;       ///< it hurt the player
};

/// An enemy soldier. Idle at its post (or patrolling round it), it notices the player by sight
/// (within `sightRange`, walls block it) and by the noise of his shots (within `hearingRange`),
/// turns to him, takes aim for `aimTime` and fires every `fireInterval` from within
/// `attackRange`; a round hits with `accuracy`, less at range and against a moving player. It
/// closes in when he stands beyond its attack range, goes after where it last saw or heard him
/// for `searchTime`, and runs out of his line of fire for `coverTime` after a hit that does not
/// kill. Every new behaviour field at 0 leaves it out: such a soldier turns at once, stands,
/// hears nothing, and fires with `accuracy` whatever the range.
class Enemy final : public engine::Component {
public:
    static constexpr std::string_view kType = "Enemy";
    float health = 100.0f;
    float moveSpeed = 2.5f;
    float sightRange = 25.0f;
    float attackRange = 14.0f;
    float fireInterval = 1.2f;  ///< seconds between shots at the player
    float shotDamage = 6.0f;
    float accuracy = 0.6f;      ///< chance that a shot hits
    float radius = 0.4f;        ///< body radius against walls
    float turnSpeed = 0.0f;     ///< degrees per second; 0 turns at once
    float aimTime = 0.0f;       ///< seconds facing the player in sight before the first shot at him
    float hearingRange = 0.0f;  ///< a shot of the player this near alerts it; 0 hears none
    float searchTime = 0.0f;    ///< seconds it goes after where it last saw or heard the player
    float rangeMiss = 0.0f;     ///< share of `accuracy` lost at `sightRange`, growing with distance
    float movingMiss = 0.0f;    ///< share of `accuracy` lost against a player moving at full speed
    float patrolRadius = 0.0f;  ///< wanders within this distance of where it started; 0 stands
    float coverTime = 0.0f;     ///< seconds out of the line of fire after a hit; 0 never takes cover
    std::string bodyPart;       ///< name of the zone that took the last hit
    std::int32_t points = 0;    ///< what the kill is worth; fixed by the death hook
    bool isDead = false;

    struct Hooks {
        std::function<void(Enemy&)> on_start{};
        /// Replaces the framework's own death routine (death animation and body removal) when
        /// installed; it is then the hook's to start them.
        std::function<void(Enemy&)> on_death{};
    };
    /// Installs the game's steps for every controller of `world` (installing again replaces them).
    static void install(engine::World& world, Hooks hooks);
    /// The steps installed in `world`; empty ones when none were.
    static const Hooks& hooks(const engine::World& world);

    /// What the game's start hook looked up (the mission controller, the kill read-out).
    engine::Component* mission = nullptr;
    engine::Component* readout = nullptr;

    void visit_fields(engine::FieldVisitor& v) override;
    void start() override;
    void update() override;

    /// A hit on `zone` (a child with a HitZone, or null for a blast): records the zone's name
    /// as the body part and dies at 0 health (once).
    void apply_damage(float amount, engine::GameObject* zone);
    /// The framework's death animation: the body falls over the next second.
    void start_death_animation();
    [[nodiscard]] bool death_animation_started() const { return dying_; }
    /// Enables the body-removal component (on this object or below it).
    void enable_body_removal();

    /// What the soldier is doing: at its post or patrolling, fighting the player in sight, going
    /// after where it last knew him, or running out of his line of fire.
    enum class Mind { idle, fighting, searching, covering };
    [[nodiscard]] Mind mind() const { return mind_; }
    /// The last round fired; `real_time` is negative before the first.
    [[nodiscard]] const EnemyShot& last_shot() const { return last_shot_; }
    /// The chance that a round fired now hits a player `distance` away moving at `speed`
    /// (world units per second) whose own top speed is `top_speed`.
    [[nodiscard]] float hit_chance(float distance, float speed, float top_speed) const;

private:
    void die();
    void fight(PlayerController& player, FloorPlan* plan, float distance, double dt);
    void fire_at(PlayerController& player, float distance);
    void turn_toward(engine::Vec3 point, double dt);
    [[nodiscard]] float facing_error(engine::Vec3 point) const;
    void walk_toward(engine::Vec3 point, float speed, FloorPlan* plan, double dt);
    bool follow_path(FloorPlan* plan, float speed, double dt);
    void plan_path(FloorPlan& plan, engine::Vec3 to);
    void patrol(FloorPlan* plan, double dt);
    bool find_cover(FloorPlan& plan, engine::Vec3 threat);
    [[nodiscard]] bool heard_a_shot();
    bool dying_ = false;
    double fall_ = 0;         ///< seconds of the fall done so far
    double cooldown_ = 0;     ///< seconds until the next shot; runs only while the player is seen
    double aimed_ = 0;        ///< seconds facing the player in sight, since it last lost him
    double alert_left_ = 0;   ///< seconds of search left
    double cover_left_ = 0;   ///< seconds of cover left
    double cover_ready_ = 0;  ///< seconds until it may take cover again
    double wait_ = 0;         ///< patrol: seconds to stand before the next leg
    Mind mind_ = Mind::idle;
    engine::Vec3 post_{};        ///< where it started
    engine::Vec3 last_known_{};  ///< where it last saw or heard the player
    engine::Vec3 player_was_{};  ///< the player's body a frame ago, for his speed
    bool player_seen_before_ = false;
    bool has_leg_ = false;
    engine::Vec3 leg_to_{};           ///< patrol: where this leg goes
    std::vector<engine::Vec3> path_;  ///< waypoints still to walk, nearest first
    double path_age_ = 0;             ///< seconds since the path was planned
    std::uint64_t heard_ = 0;         ///< the player's shots counted when it last listened
    EnemyShot last_shot_{};
    engine::Ref<FloorPlan> floor_;
    engine::Ref<PlayerController> player_;
};

/// Items the player can pick up answer "PickUpItem" (argument: the player object), then remove
/// the object they sit on. Each item component answers once; a message that finds no player
/// (or a dead one) leaves the item where it is. The health item takes the player from the
/// argument only; the others fall back to the world's player when the argument carries none.
class HealthItem final : public engine::Component {
public:
    static constexpr std::string_view kType = "HealthItem";
    float amount = 50.0f;  ///< an ordinary heal
    void visit_fields(engine::FieldVisitor& v) override;
    void on_message(std::string_view name, engine::GameObject* argument) override;

private:
    bool taken_ = false;
};

class AmmoItem final : public engine::Component {
public:
    static constexpr std::string_view kType = "AmmoItem";
    std::int32_t rounds = 60;  ///< added to the spare rounds of every carried gun with a magazine
    void visit_fields(engine::FieldVisitor& v) override;
    void on_message(std::string_view name, engine::GameObject* argument) override;

private:
    bool taken_ = false;
};

class GrenadeItem final : public engine::Component {
public:
    static constexpr std::string_view kType = "GrenadeItem";
    std::int32_t count = 2;  ///< added to the grenade weapon's ammo
    void visit_fields(engine::FieldVisitor& v) override;
    void on_message(std::string_view name, engine::GameObject* argument) override;

private:
    bool taken_ = false;
};

/// A weapon lying on the ground: picking it up carries it, fills it and takes it in hand.
class WeaponItem final : public engine::Component {
public:
    static constexpr std::string_view kType = "WeaponItem";
    std::int32_t weaponIndex = 6;  ///< position in the weapon set
    std::int32_t rounds = 90;      ///< added to the spare rounds; the magazine is then filled from them
    void visit_fields(engine::FieldVisitor& v) override;
    void on_message(std::string_view name, engine::GameObject* argument) override;

private:
    bool taken_ = false;
};

/// Something that blows up: hurts the player and enemies within `radius` (less with distance),
/// sets off the other explosives within `radius`, then removes its object. Distances are taken
/// on the x/z plane between object positions; walls do not shelter anyone.
class Explosive final : public engine::Component {
public:
    static constexpr std::string_view kType = "Explosive";
    float radius = 5.0f;
    float damage = 120.0f;
    float health = 30.0f;             ///< barrels: shots take this down
    bool triggeredByContact = false;  ///< mines: anything dynamic that enters sets it off
    float fuse = -1.0f;               ///< grenades: seconds until it goes off by itself; < 0 none
    engine::Vec3 velocity{};          ///< grenades: thrown speed; slows down on the floor, stops at walls

    /// Grenades slow as e^(-kGrenadeDrag * t): after t seconds of scaled time their speed is
    /// that share of the speed they were thrown with.
    static constexpr float kGrenadeDrag = 1.5f;

    void visit_fields(engine::FieldVisitor& v) override;
    void update() override;
    void on_trigger_enter(engine::Collider& other) override;
    /// Takes `health` down; at 0 or below it explodes.
    void apply_damage(float amount);
    /// Blows up (once): damage falls off linearly from `damage` at the centre to 0 at `radius`.
    void explode();
    [[nodiscard]] bool exploded() const { return exploded_; }

private:
    bool exploded_ = false;
    double age_ = 0;
    engine::Ref<FloorPlan> floor_;
};

/// An explosion that has happened: what a view needs to draw its fireball after the explosive
/// itself is gone.
struct Blast {
    engine::Vec3 centre{};
    float radius = 0;      ///< world units, the reach of its damage
    double real_time = 0;  ///< the world's real_time when it went off
};

/// The explosions of the last kBlastMemory real seconds of a world, oldest first. Filled by
/// Explosive::explode; a world without any has an empty list.
class BlastLog {
public:
    static constexpr double kBlastMemory = 2.0;
    static constexpr std::size_t kMaxBlasts = 32;
    void add(const Blast& blast);
    [[nodiscard]] const std::vector<Blast>& blasts() const { return blasts_; }
    /// The world's log, made on first use.
    static BlastLog& of(engine::World& world);

private:
    std::vector<Blast> blasts_;
};

/// Registers the framework's component types.
void register_components(engine::ComponentRegistry& registry);

}  // namespace fps
