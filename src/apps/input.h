#pragma once
// The window's controls without the window: its events as plain values, and what they do to the
// world: the player's input for each fixed step, clicks on the screens' buttons, the key
// bindings of the topmost screen and the mouse wheel over a scroll view. The controls never
// advance the world: they are a step that the frame driver runs before each frame.
//
// Nothing is lost between two steps: a button or a key pressed and released before the next
// step still counts once (a quick click fires one shot, a quick tap of W moves one step), and a
// key bound to a screen acts once per press, at the press.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "apps/touch.h"
#include "engine/frame_driver.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace app {
class Recording;
}

union SDL_Event;

namespace app::input {

/// The keys the window knows; every other key is `other`.
enum class Key : std::uint8_t {
    other, escape, enter, r, q, g, tab, f3, w, a, s, d, up, down, left, right, h, b, f11, f2, count
};

/// A game controller's buttons, by their place on the pad (SDL's names: A is the lower one).
enum class PadButton : std::uint8_t {
    other, a, b, x, y, back, start, left_shoulder, right_shoulder, up, down, left, right, count
};

/// A game controller's axes; sticks -1..1 (right and down positive), triggers 0..1.
enum class PadAxis : std::uint8_t { other, left_x, left_y, right_x, right_y, left_trigger, right_trigger, count };

/// One event of the window, as SDL reports it, in the window's own pixels.
struct Event {
    enum class Type : std::uint8_t {
        none,  ///< anything the game does not use
        quit,  ///< the window's close button (or SDL's own quit request)
        focus_lost,
        focus_gained,
        key_down,
        key_up,
        motion,       ///< the mouse moved
        button_down,  ///< a mouse button
        button_up,
        wheel,
        finger,       ///< a finger touched the screen (SDL clicks for it as well)
        pad_added,    ///< a game controller was plugged in (SDL opens it)
        pad_removed,  ///< one was unplugged: nothing of it stays held
        pad_axis,     ///< a stick or a trigger moved
        pad_down,     ///< a controller's button
        pad_up,
        touch_down,  ///< a finger touched a touch screen (finger_id follows it; not also a click)
        touch_move,  ///< it moved
        touch_up,    ///< it lifted
        touch_cancel,  ///< the browser took it away (a gesture of its own): it does not tap
    };
    Type type = Type::none;
    Key key = Key::other;  ///< key events
    bool repeat = false;   ///< key_down: the key's own auto-repeat
    bool alt = false;      ///< key_down: an Alt key is held
    bool touch = false;    ///< a finger on a touch screen (or the mouse events SDL makes of one)
    PadButton pad_button = PadButton::other;  ///< pad_down, pad_up
    PadAxis pad_axis = PadAxis::other;        ///< pad_axis
    float value = 0;                          ///< pad_axis: where it stands
    int button = 0;        ///< 1 left, 2 middle, 3 right
    float x = 0, y = 0;    ///< the pointer, window pixels (motion and button events)
    float dx = 0, dy = 0;  ///< motion: travel in pixels; wheel: notches, right and away from the player
    std::int64_t finger_id = 0;  ///< touch events: the finger, the same from its touch to its lift
};

/// The event as the game sees it; `none` for what it does not use.
[[nodiscard]] Event from_sdl(const SDL_Event& e);

/// Degrees of view turned per pixel of mouse travel, unless the player's settings say otherwise.
inline constexpr float kMouseDegrees = 0.15f;
/// Degrees a second the view turns with a controller's right stick pushed all the way, at the
/// mouse's default sensitivity (it scales with the sensitivity as the mouse does).
inline constexpr float kPadTurnDegrees = 150.0f;
/// A stick nearer its centre than this is at rest: worn sticks never quite come back.
inline constexpr float kPadDeadZone = 0.2f;
/// A trigger pressed further than this holds fire (right) or the scope (left).
inline constexpr float kPadTriggerPressed = 0.5f;

/// A button a tap could reach now (shown, interactable, not covered by a screen over it) and
/// the centre of its box on the picture.
struct Reachable {
    engine::Button* button = nullptr;
    float x = 0, y = 0;
};
/// Every such button of a picture of `picture_w` × `picture_h`, in drawing order.
[[nodiscard]] std::vector<Reachable> reachable_buttons(engine::World& world, int picture_w, int picture_h);
/// The button a controller's direction (dx, dy: one of them ±1, y down) leads to from `from`:
/// the nearest that way, straight ahead counting more than off to the side; the first button
/// when `from` is not among them; null when none lies that way.
[[nodiscard]] engine::Button* next_button(const std::vector<Reachable>& buttons, const engine::Button* from, float dx,
                                         float dy);

class WindowInput {
public:
    /// `recording`, when given, hears every input, click and key as the world takes it.
    explicit WindowInput(engine::World& world, Recording* recording = nullptr) : world_(world), recording_(recording) {}
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    /// The close button, or Esc where no screen binds keys, asked to end the game.
    [[nodiscard]] bool quit() const { return quit_; }
    /// It was the close button.
    [[nodiscard]] bool closed() const { return closed_; }
    /// F3 has turned the frame counter on.
    [[nodiscard]] bool frame_counter() const { return frame_counter_; }
    /// Counts the events that did something (a key, a click, a look around, a wheel notch): a
    /// picture is due when it moves.
    [[nodiscard]] std::uint64_t changes() const { return changes_; }

    /// The mouse steers the view (hidden, relative motion) while the mission is being played;
    /// otherwise it is a pointer for the screens' buttons. Tab frees it during play.
    [[nodiscard]] bool aiming() const { return focused_ && !pointer_wanted_ && first_person(); }

    /// How the mouse and the right stick turn the view: degrees per pixel of mouse travel, and
    /// whether moving it up tilts the view down.
    void set_look(float degrees_per_pixel, bool inverted);
    /// F11 and Alt+Enter: counts the asks to toggle full screen, for the window to follow.
    [[nodiscard]] std::uint64_t fullscreen_toggles() const { return fullscreen_toggles_; }
    /// F2: counts the asks to open or close the window's own options screen.
    [[nodiscard]] std::uint64_t options_toggles() const { return options_toggles_; }
    /// The last thing used was a finger rather than the mouse, the keys or a controller: the
    /// touch-only controls are drawn then.
    [[nodiscard]] bool touch_in_use() const { return touch_in_use_; }
    /// Presses `action` of the topmost screen as its key would (and records it).
    void press(std::string_view action) { press_key(action); }
    /// The button a controller's direction pad has chosen on the menus, or null.
    [[nodiscard]] engine::Button* pad_choice() const;

    /// The picture's size in pixels and the window's, which pointer positions are mapped between.
    void set_sizes(int picture_w, int picture_h, int window_w, int window_h);

    void handle(const Event& e);

    /// Before a fixed step: the keys held, or pressed since the last step, and the mouse travel
    /// since then become the player's input for it (and the recording's lines).
    void before_frame();
    /// Plugs the controls into `driver`: before_frame before each frame and, when the play is
    /// recorded, the recording's after-frame lines after it, until the controls go. Plugged in
    /// once; the driver must outlive the controls.
    void plug_into(engine::FrameDriver& driver);

private:
    [[nodiscard]] bool first_person() const;
    void press_key(std::string_view action);
    void key_down(Key key, bool alt);
    void pad_down(PadButton button);
    void pad_choose(float dx, float dy);
    void click(float x, float y, bool aim);
    void touch_down(const Event& e);
    [[nodiscard]] float held(Key key) const;
    [[nodiscard]] float picture_x(float window_x) const;
    [[nodiscard]] float picture_y(float window_y) const;

    engine::World& world_;
    Recording* recording_ = nullptr;  ///< null when the play is not recorded
    engine::PluggedStep before_step_, after_step_;  ///< in the driver given to plug_into
    int picture_w_ = 1, picture_h_ = 1, window_w_ = 1, window_h_ = 1;
    bool quit_ = false;
    bool closed_ = false;
    bool focused_ = true;
    bool pointer_wanted_ = false;
    bool frame_counter_ = false;
    bool firing_ = false;        ///< the fire button is held
    bool fire_pressed_ = false;  ///< it went down since the last step (and may be up again already)
    bool zooming_ = false;       ///< the right button is held while aiming
    std::array<bool, static_cast<std::size_t>(Key::count)> down_{};     ///< held now
    std::array<bool, static_cast<std::size_t>(Key::count)> pressed_{};  ///< went down since the last step
    float look_x_ = 0, look_y_ = 0;                                     ///< mouse travel since the last step, pixels
    float pointer_x_ = 0, pointer_y_ = 0;                               ///< last known pointer, window pixels
    std::uint64_t changes_ = 0;
    std::uint64_t fullscreen_toggles_ = 0;
    std::uint64_t options_toggles_ = 0;
    bool touch_in_use_ = false;
    float mouse_degrees_ = kMouseDegrees;
    bool inverted_ = false;
    std::array<float, static_cast<std::size_t>(PadAxis::count)> pad_axes_{};
    bool pad_fire_pressed_ = false;  ///< the right trigger went down since the last step
    engine::Handle pad_choice_{};    ///< the button the direction pad chose
    Fingers fingers_;                ///< on a touch screen, during the mission
    bool touch_fire_pressed_ = false;  ///< a finger came down on the fire button since the last step
};

}  // namespace app::input
