// The window's events from SDL as the controls' plain values (input.h); the page's come from
// its script instead.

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
        default:
            return Key::other;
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
            break;
        case SDL_MOUSEMOTION:
            out.type = T::motion;
            out.x = static_cast<float>(e.motion.x);
            out.y = static_cast<float>(e.motion.y);
            out.dx = static_cast<float>(e.motion.xrel);
            out.dy = static_cast<float>(e.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.type = e.type == SDL_MOUSEBUTTONDOWN ? T::button_down : T::button_up;
            out.button = e.button.button;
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
