#pragma once
// Fingers on a touch screen while the mission is played, each followed by its own id from the
// moment it touches to the moment it lifts, so that one thumb can move, the other turn the view
// and a third finger fire at once. What a finger does is decided where it came down and kept
// until it lifts: a thumb that slides off the stick keeps steering it (pushed all the way), and
// one that began on the view does not take the stick when it slides over it. On the screens a
// finger taps when it lifts where it came down, and drags a list when it travels instead.

#include <cstdint>
#include <vector>

#include "apps/render/text.h"

namespace app::input {

enum class FingerRole : std::uint8_t {
    none,   ///< came down on nothing that plays (a button already tapped, a label, the left half)
    stick,  ///< steers the move stick
    fire,   ///< holds the fire button
    look,   ///< turns the view by its travel
    tap,    ///< on a screen: taps at its lift, unless it travelled and so drags what lies under it
};

/// Travel within this many pixels of where a screen's finger came down is still a tap: a
/// fingertip is never quite still.
inline constexpr float kTapSlop = 10.0f;

/// A stick's push nearer its centre than this fraction of its radius is at rest: a thumb laid
/// on the stick's middle does not creep.
inline constexpr float kStickDeadZone = 0.15f;

class Fingers {
public:
    /// Finger `id` touched at (x, y) to do `role`; a stick finger steers the stick drawn in
    /// `stick`. An id already down is taken as a new touch (its lift was never seen).
    void down(std::int64_t id, FingerRole role, float x, float y, const render::Box& stick = {});
    /// A screen's finger that travelled: drag what lies at (x, y), where it came down, by (dx, dy).
    struct Drag {
        bool drags = false;
        float x = 0, y = 0, dx = 0, dy = 0;
    };
    /// A screen's finger lifted without travelling: tap at (x, y), where it came down.
    struct Lift {
        bool taps = false;
        float x = 0, y = 0;
    };
    /// How far a screen's finger may travel and still tap, in the positions' units.
    void set_tap_slop(float slop) { tap_slop_ = slop; }
    /// Finger `id` is at (x, y) now; an id not down is ignored.
    Drag move(std::int64_t id, float x, float y);
    /// Finger `id` lifted (or the browser took it away: `cancelled`, which never taps).
    Lift up(std::int64_t id, bool cancelled = false);
    /// Every finger lifted: the screen no longer has them (focus lost).
    void clear();

    /// The stick's push: right and forward (up the screen) positive, within the unit circle; 0, 0
    /// while no finger steers it.
    [[nodiscard]] float strafe() const;
    [[nodiscard]] float forward() const;
    /// A finger holds the fire button.
    [[nodiscard]] bool firing() const;
    /// The look fingers' travel since the last take, in the positions' units (right and down
    /// positive); the travel starts again from zero.
    [[nodiscard]] float look_x() const { return look_x_; }
    [[nodiscard]] float look_y() const { return look_y_; }
    void take_look() { look_x_ = look_y_ = 0; }
    [[nodiscard]] bool any() const { return !fingers_.empty(); }

private:
    struct Finger {
        std::int64_t id = 0;
        FingerRole role = FingerRole::none;
        float x = 0, y = 0;
        render::Box stick;
        float start_x = 0, start_y = 0;
        bool travelled = false;  ///< a screen's finger went beyond the slop
    };
    Finger* find(std::int64_t id);
    [[nodiscard]] const Finger* stick_finger() const;
    // The stick finger's push, x right and y up, before the dead zone.
    void push(float& x, float& y) const;

    std::vector<Finger> fingers_;  ///< a handful at most: a vector beats a map
    float look_x_ = 0, look_y_ = 0;
    float tap_slop_ = kTapSlop;
};

}  // namespace app::input
