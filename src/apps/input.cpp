#include "apps/input.h"

#include <algorithm>
#include <cmath>

#include "apps/recording.h"
#include "apps/render/canvas.h"
#include "engine/ui.h"
#include "platform/fps/fps.h"

namespace app::input {

namespace {

// Event::button's numbers, as SDL gives them.
constexpr int kLeftButton = 1, kRightButton = 3;

std::size_t slot(Key k) { return static_cast<std::size_t>(k); }
std::size_t slot(PadAxis a) { return static_cast<std::size_t>(a); }

// A stick's reading with its resting slack taken out, rescaled so that the edge still reads 1.
float stick(float v) {
    const float m = std::abs(v);
    if (m < kPadDeadZone) return 0;
    return std::copysign(std::min(1.0f, (m - kPadDeadZone) / (1.0f - kPadDeadZone)), v);
}

}  // namespace

void WindowInput::set_sizes(int picture_w, int picture_h, int window_w, int window_h) {
    picture_w_ = std::max(1, picture_w);
    picture_h_ = std::max(1, picture_h);
    window_w_ = std::max(1, window_w);
    window_h_ = std::max(1, window_h);
    fingers_.set_tap_slop(kTapSlop * static_cast<float>(picture_w_) / static_cast<float>(window_w_));
}

float WindowInput::picture_x(float window_x) const {
    return window_x * static_cast<float>(picture_w_) / static_cast<float>(window_w_);
}

float WindowInput::picture_y(float window_y) const {
    return window_y * static_cast<float>(picture_h_) / static_cast<float>(window_h_);
}

bool WindowInput::first_person() const {
    const engine::KeyBindings* top = engine::KeyBindings::topmost(world_);
    const fps::PlayerController* player = world_.find_component<fps::PlayerController>();
    return top != nullptr && top->aim && player != nullptr && !player->dead() && world_.time().scale > 0;
}

void WindowInput::set_look(float degrees_per_pixel, bool inverted) {
    mouse_degrees_ = degrees_per_pixel;
    inverted_ = inverted;
}

engine::Button* WindowInput::pad_choice() const {
    engine::GameObject* o = world_.resolve(pad_choice_);
    return o != nullptr ? o->get<engine::Button>() : nullptr;
}

std::vector<Reachable> reachable_buttons(engine::World& world, int picture_w, int picture_h) {
    const std::vector<render::UiBox> boxes = render::layout_ui(world, picture_w, picture_h);
    std::vector<Reachable> out;
    for (const render::UiBox& b : boxes) {
        auto* button = b.object->get<engine::Button>();
        if (button == nullptr || !button->interactable || !button->is_active_and_enabled()) continue;
        const float x = (b.box.x0 + b.box.x1) / 2, y = (b.box.y0 + b.box.y1) / 2;
        // Covered by a screen drawn over it (a dimmed backdrop): a finger could not reach it.
        if (render::hit_test(boxes, x, y, false).button != button) continue;
        out.push_back({button, x, y});
    }
    return out;
}

engine::Button* next_button(const std::vector<Reachable>& buttons, const engine::Button* from, float dx, float dy) {
    const Reachable* start = nullptr;
    for (const Reachable& r : buttons) {
        if (r.button == from) start = &r;
    }
    if (start == nullptr) return buttons.empty() ? nullptr : buttons.front().button;
    engine::Button* best = nullptr;
    float best_cost = 0;
    for (const Reachable& r : buttons) {
        const float along = (r.x - start->x) * dx + (r.y - start->y) * dy;
        if (r.button == from || along <= 1) continue;
        const float across = std::abs((r.x - start->x) * dy - (r.y - start->y) * dx);
        // Straight ahead beats nearer but off to one side, as the eye picks the next button.
        const float cost = along + 2 * across;
        if (best == nullptr || cost < best_cost) {
            best = r.button;
            best_cost = cost;
        }
    }
    return best;
}

void WindowInput::pad_choose(float dx, float dy) {
    const std::vector<Reachable> buttons = reachable_buttons(world_, picture_w_, picture_h_);
    if (engine::Button* next = next_button(buttons, pad_choice(), dx, dy)) pad_choice_ = next->object().handle();
}

// A controller's button: on the mission's view as the keys beside the stick would be, on the
// screens the direction pad walks the buttons and A taps the one chosen.
void WindowInput::pad_down(PadButton button) {
    const bool playing = first_person();
    switch (button) {
        case PadButton::a:
            if (engine::Button* chosen = playing ? nullptr : pad_choice()) {
                if (recording_ != nullptr) recording_->tap(world_, chosen->object());
                (void)chosen->click();
            } else if (!playing) {
                press_key("confirm");
            }
            break;
        case PadButton::b:
            press_key("back");
            break;
        case PadButton::start:
            press_key(playing ? "back" : "confirm");
            break;
        case PadButton::x:
            press_key("reload");
            break;
        case PadButton::y:
            press_key("switch");
            break;
        case PadButton::right_shoulder:
            press_key("grenade");
            break;
        case PadButton::left_shoulder:
            press_key("health");
            break;
        case PadButton::back:
            press_key("store");
            break;
        case PadButton::up:
            if (!playing) pad_choose(0, -1);
            break;
        case PadButton::down:
            if (!playing) pad_choose(0, 1);
            break;
        case PadButton::left:
            if (!playing) pad_choose(-1, 0);
            break;
        case PadButton::right:
            if (!playing) pad_choose(1, 0);
            break;
        default:
            break;
    }
}

void WindowInput::handle(const Event& e) {
    using T = Event::Type;
    if (e.type != T::none && e.type != T::quit && e.type != T::focus_lost && e.type != T::focus_gained &&
        e.type != T::pad_added && e.type != T::pad_removed) {
        // Whatever was used last decides whether the touch-only controls are drawn.
        touch_in_use_ = e.touch || e.type == T::touch_down || e.type == T::touch_move || e.type == T::touch_up ||
                        e.type == T::touch_cancel;
    }
    switch (e.type) {
        case T::none:
        case T::pad_added:
            return;
        case T::finger:
            break;
        case T::pad_removed:
            pad_axes_.fill(0);
            break;
        case T::pad_axis:
            if (e.pad_axis == PadAxis::other) return;
            if (e.pad_axis == PadAxis::right_trigger && e.value > kPadTriggerPressed &&
                pad_axes_[slot(PadAxis::right_trigger)] <= kPadTriggerPressed) {
                pad_fire_pressed_ = true;
            }
            pad_axes_[slot(e.pad_axis)] = e.value;
            break;
        case T::pad_down:
            if (e.pad_button == PadButton::other) return;
            pad_down(e.pad_button);
            break;
        case T::pad_up:
            return;
        case T::touch_down:
            touch_down(e);
            break;
        case T::touch_move: {
            if (!fingers_.any()) return;
            const Fingers::Drag drag = fingers_.move(e.finger_id, picture_x(e.x), picture_y(e.y));
            if (drag.drags) {
                // A list dragged by the finger (the levels): every entry is in reach of a finger.
                const float scale = render::map_canvas(picture_w_, picture_h_).scale;
                (void)render::drag_at(render::layout_ui(world_, picture_w_, picture_h_), drag.x, drag.y,
                                      drag.dx / scale, drag.dy / scale);
            }
            break;
        }
        case T::touch_up:
        case T::touch_cancel: {
            if (!fingers_.any()) return;
            const Fingers::Lift lift = fingers_.up(e.finger_id, e.type == T::touch_cancel);
            if (lift.taps) click(lift.x, lift.y, false);
            break;
        }
        case T::quit:
            quit_ = closed_ = true;
            break;
        case T::focus_lost:
            // Keys released while the window is away never come: nothing stays held.
            focused_ = false;
            firing_ = false;
            zooming_ = false;
            down_.fill(false);
            pad_axes_.fill(0);
            fingers_.clear();
            // A player who looks away is not there to fight: the pause button's own tap.
            press_key("pause");
            break;
        case T::focus_gained:
            focused_ = true;
            break;
        case T::key_down:
            if (e.key == Key::other) return;
            down_[slot(e.key)] = true;
            if (!e.repeat) {
                pressed_[slot(e.key)] = true;
                key_down(e.key, e.alt);
            }
            break;
        case T::key_up:
            if (e.key == Key::other) return;
            down_[slot(e.key)] = false;
            break;
        case T::motion:
            pointer_x_ = e.x;
            pointer_y_ = e.y;
            if (!aiming()) return;  // a pointer over the screens changes nothing by itself
            look_x_ += e.dx;
            look_y_ += e.dy;
            break;
        case T::button_down:
            pointer_x_ = e.x;
            pointer_y_ = e.y;
            if (e.button == kRightButton) {
                zooming_ = aiming();
                break;
            }
            if (e.button != kLeftButton) return;
            {
                const bool aim = aiming();
                // While aiming the crosshair is the pointer; otherwise the cursor.
                click(aim ? static_cast<float>(picture_w_) / 2 : picture_x(e.x),
                      aim ? static_cast<float>(picture_h_) / 2 : picture_y(e.y), aim);
            }
            break;
        case T::button_up:
            if (e.button == kRightButton) {
                zooming_ = false;
                break;
            }
            if (e.button != kLeftButton) return;
            firing_ = false;
            break;
        case T::wheel:
            // The wheel scrolls the list under the cursor (the level buttons, say), so every
            // entry can be reached with the mouse alone.
            if (aiming()) return;
            (void)render::scroll_at(render::layout_ui(world_, picture_w_, picture_h_), picture_x(pointer_x_),
                                    picture_y(pointer_y_), e.dx, e.dy);
            break;
    }
    ++changes_;
}

// A key presses the binding of the topmost screen; with no screen that binds keys, Esc leaves.
void WindowInput::press_key(std::string_view action) {
    engine::KeyBindings* top = engine::KeyBindings::topmost(world_);
    if (top == nullptr) {
        if (action == "back") quit_ = true;
        return;
    }
    if (recording_ != nullptr) recording_->key(action);
    (void)top->press(action);
}

void WindowInput::key_down(Key key, bool alt) {
    switch (key) {
        case Key::escape:
            press_key("back");
            break;
        case Key::enter:
            if (alt) {
                ++fullscreen_toggles_;
            } else {
                press_key("confirm");
            }
            break;
        case Key::f11:
            ++fullscreen_toggles_;
            break;
        case Key::f2:
            ++options_toggles_;
            break;
        case Key::h:
            press_key("health");
            break;
        case Key::b:
            press_key("store");
            break;
        case Key::r:
            press_key("reload");
            break;
        case Key::q:
            press_key("switch");
            break;
        case Key::g:
            press_key("grenade");
            break;
        case Key::tab:
            pointer_wanted_ = !pointer_wanted_;
            break;
        case Key::f3:
            frame_counter_ = !frame_counter_;
            break;
        default:
            break;
    }
}

// UI first: a click that lands on a button clicks it, one that lands on any other screen element
// is taken by it; only a click on the open view fires.
void WindowInput::click(float x, float y, bool aim) {
    const std::vector<render::UiBox> boxes = render::layout_ui(world_, picture_w_, picture_h_);
    const render::UiHit hit = render::hit_test(boxes, x, y, aim);
    if (hit.button != nullptr) {
        // Written before the click: its handler may take the button away.
        if (recording_ != nullptr) recording_->tap(world_, hit.button->object());
        (void)hit.button->click();
        return;
    }
    if (!hit.on_ui && aim) {
        firing_ = true;
        fire_pressed_ = true;
    }
}

// On the mission's view a finger plays where it came down: the stick moves, the fire button
// fires for as long as the finger stays, another button is tapped, and the open view's right half
// turns the view by the finger's travel. On every other screen it taps as a click where it came
// down once it lifts there, or drags the list under it.
void WindowInput::touch_down(const Event& e) {
    pointer_x_ = e.x;
    pointer_y_ = e.y;
    const float x = picture_x(e.x), y = picture_y(e.y);
    if (!first_person() || !focused_) {
        fingers_.down(e.finger_id, FingerRole::tap, x, y);
        return;
    }
    const std::vector<render::UiBox> boxes = render::layout_ui(world_, picture_w_, picture_h_);
    for (const render::UiBox& b : boxes) {
        const auto* image = b.object->get<engine::Image>();
        if (image != nullptr && image->sprite == "joystick" && b.shows(x, y)) {
            fingers_.down(e.finger_id, FingerRole::stick, x, y, b.box);
            return;
        }
    }
    const render::UiHit hit = render::hit_test(boxes, x, y, true);
    if (hit.button != nullptr) {
        const auto* image = hit.button->object().get<engine::Image>();
        if (image != nullptr && image->sprite == "fire") {
            fingers_.down(e.finger_id, FingerRole::fire, x, y);
            touch_fire_pressed_ = true;
            return;
        }
        fingers_.down(e.finger_id, FingerRole::none, x, y);
        if (recording_ != nullptr) recording_->tap(world_, hit.button->object());
        (void)hit.button->click();
        return;
    }
    const bool right_half = x >= static_cast<float>(picture_w_) / 2;
    fingers_.down(e.finger_id, !hit.on_ui && right_half ? FingerRole::look : FingerRole::none, x, y);
}

float WindowInput::held(Key key) const { return down_[slot(key)] || pressed_[slot(key)] ? 1.0f : 0.0f; }

void WindowInput::plug_into(engine::FrameDriver& driver) {
    before_step_ = engine::PluggedStep(driver, driver.before_frame([this](engine::World&) { before_frame(); }));
    if (recording_ != nullptr) {
        after_step_ = engine::PluggedStep(
            driver, driver.after_frame([this](engine::World& world) { recording_->after_frame(world); }));
    }
}

void WindowInput::before_frame() {
    fps::PlayerController* player = world_.find_component<fps::PlayerController>();
    float look_yaw = 0, look_pitch = 0;
    if (player != nullptr) {
        fps::PlayerController::Input in;
        if (first_person()) {
            const float pad_forward = -stick(pad_axes_[slot(PadAxis::left_y)]);
            const float pad_strafe = stick(pad_axes_[slot(PadAxis::left_x)]);
            in.forward = std::clamp(
                std::max(held(Key::w), held(Key::up)) - std::max(held(Key::s), held(Key::down)) + pad_forward +
                    fingers_.forward(),
                -1.0f, 1.0f);
            in.strafe = std::clamp(held(Key::d) - held(Key::a) + pad_strafe + fingers_.strafe(), -1.0f, 1.0f);
            in.turn = held(Key::right) - held(Key::left);
            const bool aim = aiming();
            const bool pad_fire = pad_fire_pressed_ || pad_axes_[slot(PadAxis::right_trigger)] > kPadTriggerPressed;
            const bool touch_fire = fingers_.firing() || touch_fire_pressed_;
            in.fire = ((firing_ || fire_pressed_) && aim) || ((pad_fire || touch_fire) && focused_);
            in.zoom = (zooming_ && aim) || (pad_axes_[slot(PadAxis::left_trigger)] > kPadTriggerPressed && focused_);
            // The right stick turns at a rate, as a stick does, in the mouse's units: one
            // pixel of travel per frame at kPadTurnDegrees / 60 degrees.
            const float pixels_per_step =
                static_cast<float>(kPadTurnDegrees * engine::kFrameStep) / kMouseDegrees;
            if (focused_) {
                look_x_ += stick(pad_axes_[slot(PadAxis::right_x)]) * pixels_per_step;
                look_y_ += stick(pad_axes_[slot(PadAxis::right_y)]) * pixels_per_step;
                // A finger's drag turns as the mouse's travel over as many of the window's pixels.
                look_x_ += fingers_.look_x() * static_cast<float>(window_w_) / static_cast<float>(picture_w_);
                look_y_ += fingers_.look_y() * static_cast<float>(window_h_) / static_cast<float>(picture_h_);
            }
            player->input = in;  // now, so that the look below turns as the zoom held asks
            if ((aim || focused_) && (look_x_ != 0 || look_y_ != 0)) {
                // The mouse turns the body and tilts the view at once: a hand on a mouse is not
                // held to the turn speed of the stick. Through a scope it turns as much less as
                // the view is narrower, so the crosshair keeps pace with the hand.
                float degrees = mouse_degrees_;
                if (const float zoom = player->zoom_field_of_view(); zoom > 0) {
                    const auto* camera = player->object().get_in_children<engine::Camera>();
                    degrees *= zoom / std::max(1.0f, camera != nullptr ? camera->fieldOfView : 60.0f);
                }
                look_yaw = look_x_ * degrees;
                look_pitch = inverted_ ? look_y_ * degrees : -(look_y_ * degrees);
                player->look(look_yaw, look_pitch);
            }
        }
        player->input = in;
    }
    if (recording_ != nullptr) recording_->before_frame(world_, look_yaw, look_pitch);
    // What was pressed has now been seen by one step.
    look_x_ = look_y_ = 0;
    pressed_.fill(false);
    fire_pressed_ = false;
    pad_fire_pressed_ = false;
    touch_fire_pressed_ = false;
    fingers_.take_look();
    if (!aiming()) firing_ = false;
}

}  // namespace app::input
