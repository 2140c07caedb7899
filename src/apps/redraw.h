#pragma once
// When the window's picture is due: a still screen (a menu, a paused mission, a loading screen
// between two steps of its bar) is drawn again only when something on it changed, so the window
// leaves the processor alone while the player reads.

#include <cstdint>
#include <deque>
#include <string>

#include "engine/world.h"

namespace app::redraw {

/// A fingerprint of everything a picture of `world` at `width` × `height` shows: each laid-out
/// screen element's place, clip, image (sprite, colour), button state, slider value and text,
/// and, where a first-person view is shown, the game's clock (so a mission that is running is
/// due every step, and one that stands still is not). Two equal fingerprints draw the same
/// picture, barring a hash collision.
[[nodiscard]] std::uint64_t screen_signature(engine::World& world, int width, int height);

/// A still screen is drawn again at least this often, real seconds, whatever its fingerprint says.
inline constexpr double kStillRefreshSeconds = 0.5;

/// The frame counter (F3): pictures shown in the last second and the mean time the renderer took
/// for them. Its text is worked out again at most once a second, so that on a still screen it
/// asks for no picture of its own: it is not part of the fingerprint, and is brought up to date
/// whenever the screen is drawn for another reason.
class FrameCounter {
public:
    /// A picture was shown at `at` (real seconds), rendered in `render_seconds`.
    void shown(double at, double render_seconds);
    /// "60 fps · 2.1 ms": the figures of the pictures shown up to `now`, as worked out at most a
    /// second ago.
    [[nodiscard]] const std::string& text(double now);

private:
    void forget_before(double now);

    std::deque<double> times_, renders_;
    std::string text_;
    double text_at_ = 0;
    bool text_made_ = false;
};

/// When the window's next picture is due: at the first, after a resize or an input, when the
/// fingerprint of the screen and of what the window draws over it (`overlay`, which leaves the
/// frame counter's figures out) moved, and at least every kStillRefreshSeconds.
class Pacer {
public:
    /// `changes` counts the inputs so far; `stepped` says the world ran a frame since the last
    /// call (a still world needs no new fingerprint).
    [[nodiscard]] bool due(engine::World& world, int width, int height, std::uint64_t overlay, std::uint64_t changes,
                           bool stepped, double now);
    /// The picture was drawn at `now` with what `due` was last given.
    void drawn(engine::World& world, int width, int height, std::uint64_t overlay, std::uint64_t changes, double now);

private:
    double drawn_at_ = -1;
    int width_ = 0, height_ = 0;
    std::uint64_t signature_ = 0, changes_ = 0;
};

}  // namespace app::redraw
