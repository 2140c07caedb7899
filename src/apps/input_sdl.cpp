// The window's events from SDL as the controls' plain values (input.h); the page's come from
// its script instead.

#include <algorithm>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "apps/input.h"

namespace app::input {

namespace {

Key key_of(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE:
            return Key::escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::enter;
        case SDLK_r:
            return Key::r;
        case SDLK_q:
            return Key::q;
        case SDLK_g:
            return Key::g;
        case SDLK_TAB:
            return Key::tab;
        case SDLK_F3:
            return Key::f3;
        case SDLK_w:
            return Key::w;
        case SDLK_a:
            return Key::a;
        case SDLK_s:
            return Key::s;
        case SDLK_d:
            return Key::d;
        case SDLK_UP:
            return Key::up;
        case SDLK_DOWN:
            return Key::down;
        case SDLK_LEFT:
            return Key::left;
        case SDLK_RIGHT:
            return Key::right;
        case SDLK_h:
            return Key::h;
        case SDLK_b:
            return Key::b;
        case SDLK_F11:
            return Key::f11;
        case SDLK_F2:
            return Key::f2;
        default:
            return Key::other;
    }
}

PadButton pad_button_of(std::uint8_t b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::a;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::b;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::x;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::left_shoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::right_shoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::right;
        default:
            return PadButton::other;
    }
}

PadAxis pad_axis_of(std::uint8_t a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return PadAxis::left_x;
        case SDL_CONTROLLER_AXIS_LEFTY:
            return PadAxis::left_y;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return PadAxis::right_x;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return PadAxis::right_y;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return PadAxis::left_trigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return PadAxis::right_trigger;
        default:
            return PadAxis::other;
    }
}

}  // namespace

Event from_sdl(const SDL_Event& e) {
    Event out;
    using T = Event::Type;
    switch (e.type) {
        case SDL_QUIT:
            out.type = T::quit;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.type = T::focus_lost;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) out.type = T::focus_gained;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.type = e.type == SDL_KEYDOWN ? T::key_down : T::key_up;
            out.key = key_of(e.key.keysym.sym);
            out.repeat = e.key.repeat != 0;
            out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            break;
        case SDL_FINGERDOWN:
            // SDL makes mouse events of a finger as well, which click; this one only says a
            // finger is in use.
            out.type = T::finger;
            out.touch = true;
            break;
        case SDL_CONTROLLERDEVICEADDED:
            out.type = T::pad_added;
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            out.type = T::pad_removed;
            break;
        case SDL_CONTROLLERAXISMOTION:
            out.type = T::pad_axis;
            out.pad_axis = pad_axis_of(e.caxis.axis);
            out.value = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            out.type = e.type == SDL_CONTROLLERBUTTONDOWN ? T::pad_down : T::pad_up;
            out.pad_button = pad_button_of(e.cbutton.button);
            break;
        case SDL_MOUSEMOTION:
            out.type = T::motion;
            out.touch = e.motion.which == SDL_TOUCH_MOUSEID;
            out.x = static_cast<float>(e.motion.x);
            out.y = static_cast<float>(e.motion.y);
            out.dx = static_cast<float>(e.motion.xrel);
            out.dy = static_cast<float>(e.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.type = e.type == SDL_MOUSEBUTTONDOWN ? T::button_down : T::button_up;
            out.button = e.button.button;
            out.touch = e.button.which == SDL_TOUCH_MOUSEID;
            out.x = static_cast<float>(e.button.x);
            out.y = static_cast<float>(e.button.y);
            break;
        case SDL_MOUSEWHEEL: {
            out.type = T::wheel;
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            out.dx = flip * static_cast<float>(e.wheel.x);
            out.dy = flip * static_cast<float>(e.wheel.y);
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace app::input
