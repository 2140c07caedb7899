#pragma once
// The screens of a scene: every active object with a rectangle transform, laid out on a
// reference canvas that is scaled to the picture, and drawn there: images as their colour
// (sprites have no pictures yet, so a named sprite shows a drawn stand-in in its colour), buttons
// framed, sliders as bars, texts in the CJK font.
//
// Layout: a rectangle's anchored position (its object's local x and y, y up) places its pivot
// relative to the pivot of the nearest parent rectangle (as the transforms place it in the
// world), or to the centre of the canvas for a top one; its size and its parents' local scales
// give its extent. What lies below a scroll view shows only
// inside the scroll view's rectangle.

#include <string_view>
#include <vector>

#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace app::render {

/// The reference canvas the scene files lay their screens out on, in canvas units.
inline constexpr float kCanvasWidth = 1280.0f;
inline constexpr float kCanvasHeight = 720.0f;

/// How canvas units land on a picture: the whole canvas fits, centred, keeping its shape.
struct CanvasMapping {
    float scale = 1;                   ///< pixels per canvas unit
    float centre_x = 0, centre_y = 0;  ///< the picture point of the canvas centre
    /// The picture point of a canvas point (canvas y points up, picture y down).
    [[nodiscard]] float x(float canvas_x) const { return centre_x + canvas_x * scale; }
    [[nodiscard]] float y(float canvas_y) const { return centre_y - canvas_y * scale; }
};
[[nodiscard]] CanvasMapping map_canvas(int width, int height);

/// A laid-out element: an object with a rectangle transform that is active in the hierarchy.
struct UiBox {
    engine::GameObject* object = nullptr;
    Box box;  ///< on the picture, pixels
    /// Where it shows, on the picture: the rectangles of the scroll views it lies in, met; the
    /// whole picture for one in none.
    Box clip;
    /// The part of the box that shows, where a click lands.
    [[nodiscard]] bool shows(float x, float y) const { return box.contains(x, y) && clip.contains(x, y); }
};

/// Every element in drawing order (the scene's order, a parent before its children) for a
/// picture of `width` × `height`.
[[nodiscard]] std::vector<UiBox> layout_ui(const engine::World& world, int width, int height);

/// Where a click at picture point (x, y) lands.
struct UiHit {
    engine::Button* button = nullptr;  ///< active and interactable, ready to click
    bool on_ui = false;                ///< the point is on a click target, button or not
};
/// The topmost click target under the point decides: an element with an image or a button, or
/// with neither when `buttons_only`, which then looks only for buttons. The button is the
/// target's own or its nearest parent's; a target that is not part of a button (a panel, a dimmed
/// backdrop) takes the click without clicking anything.
[[nodiscard]] UiHit hit_test(const std::vector<UiBox>& boxes, float x, float y, bool buttons_only);

/// Canvas units a scroll view's content moves for one notch of a mouse wheel.
inline constexpr float kWheelStep = 90.0f;

/// A mouse wheel turned over picture point (x, y) by `notches_y` (away from the player positive)
/// and tilted by `notches_x` (right positive): the topmost scroll view shown there moves its
/// content along its one scrolling direction (across for a content wider than the view, which
/// the turn and the tilt both move, else up and down, which the turn moves), no further than the
/// content still covers the view. Returns the scroll view whose content moved, or null.
engine::ScrollView* scroll_at(const std::vector<UiBox>& boxes, float x, float y, float notches_x, float notches_y);
/// A finger dragged by (dx, dy) canvas units (right and down the picture positive) from picture
/// point (x, y): the topmost scroll view shown there moves its content with the finger along its
/// one scrolling direction, held as the wheel's is. Returns the scroll view whose content moved,
/// or null.
engine::ScrollView* drag_at(const std::vector<UiBox>& boxes, float x, float y, float dx, float dy);

/// Draws the laid-out elements in order. `scale` is the canvas mapping's, for frame widths and
/// small labels. The touch-only controls (is_touch_only) are drawn at `touch_opacity` (0..1): a
/// desktop played with mouse and keys fades them out of the view, whether shown or not staying
/// the scene's own say.
void draw_ui(Picture& picture, const std::vector<UiBox>& boxes, TextRenderer& text, float scale,
             float touch_opacity = 1.0f);

/// Elements that only a finger on a touch screen uses: the move stick and the fire button
/// (their sprites "joystick" and "fire").
[[nodiscard]] bool is_touch_only(const engine::GameObject& object);

/// The stand-in for a sprite that has no picture, in the image's colour: the game's symbols
/// (crosshair, hit marker, joystick, fire, reload, weapon switch, objective, weapon store,
/// grenade, health pack, enemy, pause, close; the menu's lock, open lock, open-level frame, coin,
/// video, AK47, other games' icon and the two sound switch states) drawn as shapes; a picture
/// that fills the screen a dusk skyline (the splash with the game's emblem and name); anything
/// else a plain shaded tile. No stand-in writes its sprite's name: that is no label for a player.
/// Each symbol is the painter a table holds for its sprite name.
void draw_sprite_stand_in(Picture& picture, TextRenderer& text, std::string_view sprite, const Box& box, Rgba colour,
                          float scale, bool labelled, double seconds = 0);

/// The sprite names that have a painter of their own; any other sprite is a plain tile (or, filling
/// the screen, the skyline).
[[nodiscard]] std::vector<std::string_view> stand_in_sprites();

/// Text colours that stay readable on what is already drawn under `box`: dark on light ground,
/// white with a shadow on dark ground.
void readable_colours(const Picture& picture, const Box& box, Rgba& colour, Rgba& shadow);

}  // namespace app::render
