#include "apps/touch.h"

#include <algorithm>
#include <cmath>

namespace app::input {

Fingers::Finger* Fingers::find(std::int64_t id) {
    for (Finger& f : fingers_) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

void Fingers::down(std::int64_t id, FingerRole role, float x, float y, const render::Box& stick) {
    (void)up(id, true);
    fingers_.push_back({id, role, x, y, stick, x, y, false});
}

Fingers::Drag Fingers::move(std::int64_t id, float x, float y) {
    Drag drag;
    Finger* f = find(id);
    if (f == nullptr) return drag;
    if (f->role == FingerRole::look) {
        look_x_ += x - f->x;
        look_y_ += y - f->y;
    } else if (f->role == FingerRole::tap) {
        if (!f->travelled && std::hypot(x - f->start_x, y - f->start_y) > tap_slop_) {
            // The whole way from where it came down counts, so a list keeps pace with the finger.
            f->travelled = true;
            f->x = f->start_x;
            f->y = f->start_y;
        }
        if (f->travelled) drag = {true, f->start_x, f->start_y, x - f->x, y - f->y};
    }
    f->x = x;
    f->y = y;
    return drag;
}

Fingers::Lift Fingers::up(std::int64_t id, bool cancelled) {
    Lift lift;
    if (const Finger* f = find(id); f != nullptr && f->role == FingerRole::tap && !f->travelled && !cancelled) {
        lift = {true, f->start_x, f->start_y};
    }
    fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; }),
                   fingers_.end());
    return lift;
}

void Fingers::clear() {
    fingers_.clear();
    take_look();
}

const Fingers::Finger* Fingers::stick_finger() const {
    // The latest thumb on the stick steers it, should two be laid on it.
    for (auto f = fingers_.rbegin(); f != fingers_.rend(); ++f) {
        if (f->role == FingerRole::stick) return &*f;
    }
    return nullptr;
}

void Fingers::push(float& x, float& y) const {
    x = y = 0;
    const Finger* f = stick_finger();
    if (f == nullptr) return;
    const float radius = std::min(f->stick.width(), f->stick.height()) / 2;
    if (radius <= 0) return;
    x = (f->x - (f->stick.x0 + f->stick.x1) / 2) / radius;
    y = ((f->stick.y0 + f->stick.y1) / 2 - f->y) / radius;
    const float length = std::sqrt(x * x + y * y);
    if (length < kStickDeadZone) {
        x = y = 0;
    } else if (length > 1) {
        x /= length;
        y /= length;
    }
}

float Fingers::strafe() const {
    float x = 0, y = 0;
    push(x, y);
    return x;
}

float Fingers::forward() const {
    float x = 0, y = 0;
    push(x, y);
    return y;
}

bool Fingers::firing() const {
    return std::any_of(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.role == FingerRole::fire; });
}

}  // namespace app::input
