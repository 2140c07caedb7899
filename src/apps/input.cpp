#include "apps/input.h"

#include <algorithm>

#include "apps/recording.h"
#include "apps/render/canvas.h"
#include "engine/ui.h"
#include "platform/fps/fps.h"

namespace app::input {

namespace {

// Event::button's numbers, as SDL gives them.
constexpr int kLeftButton = 1, kRightButton = 3;

std::size_t slot(Key k) { return static_cast<std::size_t>(k); }

}  // namespace

void WindowInput::set_sizes(int picture_w, int picture_h, int window_w, int window_h) {
    picture_w_ = std::max(1, picture_w);
    picture_h_ = std::max(1, picture_h);
    window_w_ = std::max(1, window_w);
    window_h_ = std::max(1, window_h);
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

void WindowInput::handle(const Event& e) {
    using T = Event::Type;
    switch (e.type) {
        case T::none:
            return;
        case T::quit:
            quit_ = closed_ = true;
            break;
        case T::focus_lost:
            // Keys released while the window is away never come: nothing stays held.
            focused_ = false;
            firing_ = false;
            zooming_ = false;
            down_.fill(false);
            break;
        case T::focus_gained:
            focused_ = true;
            break;
        case T::key_down:
            if (e.key == Key::other) return;
            down_[slot(e.key)] = true;
            if (!e.repeat) {
                pressed_[slot(e.key)] = true;
                key_down(e.key);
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

void WindowInput::key_down(Key key) {
    switch (key) {
        case Key::escape:
            press_key("back");
            break;
        case Key::enter:
            press_key("confirm");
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
            in.forward = std::max(held(Key::w), held(Key::up)) - std::max(held(Key::s), held(Key::down));
            in.strafe = held(Key::d) - held(Key::a);
            in.turn = held(Key::right) - held(Key::left);
            const bool aim = aiming();
            in.fire = (firing_ || fire_pressed_) && aim;
            in.zoom = zooming_ && aim;
            player->input = in;  // now, so that the look below turns as the zoom held asks
            if (aim && (look_x_ != 0 || look_y_ != 0)) {
                // The mouse turns the body and tilts the view at once: a hand on a mouse is not
                // held to the turn speed of the stick. Through a scope it turns as much less as
                // the view is narrower, so the crosshair keeps pace with the hand.
                float degrees = kMouseDegrees;
                if (const float zoom = player->zoom_field_of_view(); zoom > 0) {
                    const auto* camera = player->object().get_in_children<engine::Camera>();
                    degrees *= zoom / std::max(1.0f, camera != nullptr ? camera->fieldOfView : 60.0f);
                }
                look_yaw = look_x_ * degrees;
                look_pitch = -(look_y_ * degrees);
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
    if (!aiming()) firing_ = false;
}

}  // namespace app::input
