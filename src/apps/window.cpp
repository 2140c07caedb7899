#include "apps/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "apps/recording.h"
#include "apps/render/canvas.h"
#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

namespace app::window {

namespace {

constexpr int kStartWidth = 1280, kStartHeight = 720;
// Beyond this the picture is drawn smaller and stretched: the renderer works on the processor.
constexpr int kMaxPictureWidth = 1920;
// Degrees of view turned per pixel of mouse travel.
constexpr float kMouseDegrees = 0.15f;
// A slow frame is not caught up beyond this many steps, so the game slows instead of stalling.
constexpr int kMaxStepsPerFrame = 5;
// How long the keys are shown at the start of a mission, real seconds.
constexpr double kHintSeconds = 12.0;

// The controls at the window: turns events into player input, clicks and the key bindings of the
// topmost screen, and runs the world in fixed steps. What a key does is the screen's to say.
class Controls {
public:
    Controls(engine::World& world, render::TextRenderer& text, Recording* recording)
        : world_(world), text_(text), recording_(recording) {}

    [[nodiscard]] bool quit() const { return quit_; }

    // The mouse steers the view (hidden, relative motion) while the mission is being played;
    // otherwise it is a pointer for the screens' buttons. Tab frees it during play.
    [[nodiscard]] bool aiming() { return focused_ && !pointer_wanted_ && first_person(); }

    void handle(const SDL_Event& e, int picture_w, int picture_h, int window_w, int window_h) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    focused_ = false;
                    firing_ = false;
                    zooming_ = false;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    focused_ = true;
                }
                break;
            case SDL_KEYDOWN:
                if (e.key.repeat == 0) key_pressed(e.key.keysym.sym);
                break;
            case SDL_MOUSEMOTION:
                if (aiming()) {
                    look_x_ += static_cast<float>(e.motion.xrel);
                    look_y_ += static_cast<float>(e.motion.yrel);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    const bool aim = aiming();
                    // While aiming the crosshair is the pointer; otherwise the cursor, in picture pixels.
                    const float x = aim ? static_cast<float>(picture_w) / 2
                                        : static_cast<float>(e.button.x) * static_cast<float>(picture_w) /
                                              static_cast<float>(std::max(1, window_w));
                    const float y = aim ? static_cast<float>(picture_h) / 2
                                        : static_cast<float>(e.button.y) * static_cast<float>(picture_h) /
                                              static_cast<float>(std::max(1, window_h));
                    click(x, y, aim, picture_w, picture_h);
                } else if (e.button.button == SDL_BUTTON_RIGHT) {
                    zooming_ = aiming();
                }
                break;
            case SDL_MOUSEWHEEL:
                if (!aiming()) wheel(e.wheel, picture_w, picture_h, window_w, window_h);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) firing_ = false;
                if (e.button.button == SDL_BUTTON_RIGHT) zooming_ = false;
                break;
            default:
                break;
        }
    }

    // One fixed step: the held keys and the mouse travel since the last step become the player's
    // input, then the world runs.
    void step() {
        fps::PlayerController* player = world_.find_component<fps::PlayerController>();
        float look_yaw = 0, look_pitch = 0;
        if (player != nullptr) {
            fps::PlayerController::Input in;
            if (first_person()) {
                const Uint8* keys = SDL_GetKeyboardState(nullptr);
                auto held = [keys](SDL_Scancode key) { return keys[key] != 0 ? 1.0f : 0.0f; };
                in.forward = std::max(held(SDL_SCANCODE_W), held(SDL_SCANCODE_UP)) -
                             std::max(held(SDL_SCANCODE_S), held(SDL_SCANCODE_DOWN));
                in.strafe = held(SDL_SCANCODE_D) - held(SDL_SCANCODE_A);
                in.turn = held(SDL_SCANCODE_RIGHT) - held(SDL_SCANCODE_LEFT);
                const bool aim = aiming();
                in.fire = firing_ && aim;
                in.zoom = zooming_ && aim;
                player->input = in;  // now, so that the look below turns as the zoom held asks
                if (aim && (look_x_ != 0 || look_y_ != 0)) {
                    // The mouse turns the body and tilts the view at once: a hand on a mouse is
                    // not held to the turn speed of the stick. Through a scope it turns as much
                    // less as the view is narrower, so the crosshair keeps pace with the hand.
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
        look_x_ = look_y_ = 0;
        if (!aiming()) firing_ = false;
        world_.tick();
        if (recording_ != nullptr) recording_->after_frame(world_);
        if (world_.scene_loads() != loads_seen_) {
            loads_seen_ = world_.scene_loads();
            scene_began_ = world_.time().real_time;
        }
    }

    void draw(render::Picture& picture) {
        render::render_frame(picture, world_, text_);
        const render::CanvasMapping m = render::map_canvas(picture.width(), picture.height());
        // A save that could be read but not written: the player must know before playing on.
        if (const std::string& why = world_.store().read_only_reason(); !why.empty()) {
            const render::Box band{0, 0, static_cast<float>(picture.width()), 30 * m.scale};
            picture.fill_rect(band.x0, band.y0, band.x1, band.y1, {120, 20, 20, 200});
            text_.draw_in_box(picture, "Progress will not be saved this time: " + why, band,
                              static_cast<int>(16 * m.scale), {255, 240, 230, 255}, {0, 0, 0, 160});
        }
        if (world_.find_component<fps::PlayerController>() != nullptr &&
            world_.time().real_time - scene_began_ < kHintSeconds) {
            const render::Box band{0, static_cast<float>(picture.height()) - 34 * m.scale,
                                   static_cast<float>(picture.width()), static_cast<float>(picture.height())};
            picture.fill_rect(band.x0, band.y0, band.x1, band.y1, {0, 0, 0, 120});
            text_.draw_in_box(picture,
                              "WASD move · arrows / mouse look · click fire · R reload · Q switch weapon · "
                              "G grenade · Enter continue · Tab cursor · Esc pause",
                              band, static_cast<int>(18 * m.scale), {236, 236, 230, 255}, {0, 0, 0, 160});
        }
    }

private:
    // The topmost screen asks for the first-person view, and a living player is there to look.
    [[nodiscard]] bool first_person() const {
        const engine::KeyBindings* top = engine::KeyBindings::topmost(world_);
        const fps::PlayerController* player = world_.find_component<fps::PlayerController>();
        return top != nullptr && top->aim && player != nullptr && !player->dead() && world_.time().scale > 0;
    }

    // A key presses the binding of the topmost screen; with no screen that binds keys, Esc leaves.
    void press_key(std::string_view action) {
        engine::KeyBindings* top = engine::KeyBindings::topmost(world_);
        if (top == nullptr) {
            if (action == "back") quit_ = true;
            return;
        }
        if (recording_ != nullptr) recording_->key(action);
        (void)top->press(action);
    }

    void key_pressed(SDL_Keycode key) {
        switch (key) {
            case SDLK_ESCAPE:
                press_key("back");
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                press_key("confirm");
                break;
            case SDLK_r:
                press_key("reload");
                break;
            case SDLK_q:
                press_key("switch");
                break;
            case SDLK_g:
                press_key("grenade");
                break;
            case SDLK_TAB:
                pointer_wanted_ = !pointer_wanted_;
                break;
            default:
                break;
        }
    }

    // The wheel scrolls the list under the cursor (the level buttons, say), so every entry can be
    // reached with the mouse alone.
    void wheel(const SDL_MouseWheelEvent& e, int picture_w, int picture_h, int window_w, int window_h) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const float x =
            static_cast<float>(mx) * static_cast<float>(picture_w) / static_cast<float>(std::max(1, window_w));
        const float y =
            static_cast<float>(my) * static_cast<float>(picture_h) / static_cast<float>(std::max(1, window_h));
        const float flip = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        (void)render::scroll_at(render::layout_ui(world_, picture_w, picture_h), x, y, flip * static_cast<float>(e.x),
                                flip * static_cast<float>(e.y));
    }

    // UI first: a click that lands on a button clicks it, one that lands on any other screen
    // element is taken by it; only a click on the open view fires.
    void click(float x, float y, bool aim, int picture_w, int picture_h) {
        const std::vector<render::UiBox> boxes = render::layout_ui(world_, picture_w, picture_h);
        const render::UiHit hit = render::hit_test(boxes, x, y, aim);
        if (hit.button != nullptr) {
            // Written before the click: its handler may take the button away.
            if (recording_ != nullptr) recording_->tap(world_, hit.button->object());
            (void)hit.button->click();
            return;
        }
        if (!hit.on_ui && aim) firing_ = true;
    }

    engine::World& world_;
    render::TextRenderer& text_;
    Recording* recording_;  ///< null when the play is not recorded
    bool quit_ = false;
    bool focused_ = true;
    bool pointer_wanted_ = false;
    bool firing_ = false;
    bool zooming_ = false;           ///< the right button is held
    float look_x_ = 0, look_y_ = 0;  ///< mouse travel since the last step, pixels
    std::uint64_t loads_seen_ = 0;
    double scene_began_ = 0;  ///< real time at which the current scene opened
};

// The window and what SDL draws it with; released in reverse order of making.
struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_w = 0, texture_h = 0;

    ~Screen() {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
    }

    bool open(std::string& error) {
        window = SDL_CreateWindow("Sortie", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStartWidth, kStartHeight,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window == nullptr) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (renderer == nullptr) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    // The picture size for the window as it is now.
    void picture_size(int& w, int& h) const {
        if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
            w = kStartWidth;
            h = kStartHeight;
        }
        if (w > kMaxPictureWidth) {
            h = h * kMaxPictureWidth / w;
            w = kMaxPictureWidth;
        }
    }

    bool show(const render::Picture& picture, std::string& error) {
        if (texture == nullptr || texture_w != picture.width() || texture_h != picture.height()) {
            if (texture != nullptr) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, picture.width(),
                                        picture.height());
            texture_w = picture.width();
            texture_h = picture.height();
            if (texture == nullptr) {
                error = std::string("cannot make the window's picture: ") + SDL_GetError();
                return false;
            }
        }
        SDL_UpdateTexture(texture, nullptr, picture.bytes().data(), picture.width() * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        return true;
    }
};

// Starts SDL's video on a real display. Left to itself SDL falls back to its offscreen driver,
// which "succeeds" with no screen at all, so without an explicit SDL_VIDEODRIVER only the
// drivers whose display is there are tried, each on its own (this SDL takes one name at a time).
bool start_video(std::string& why) {
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen != nullptr && *chosen != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        why = SDL_GetError();
        return false;
    }
    std::vector<const char*> drivers;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (set("WAYLAND_DISPLAY")) drivers.push_back("wayland");
    if (set("DISPLAY")) drivers.push_back("x11");
    std::error_code ec;
    if (std::filesystem::exists("/dev/dri", ec)) drivers.push_back("KMSDRM");
    if (drivers.empty()) {
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set, and there is no /dev/dri";
        return false;
    }
    for (const char* driver : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (SDL_GetNumVideoDisplays() >= 1) return true;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        why += std::string(why.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    return false;
}

// SDL's video, started for the life of one play.
struct Video {
    bool ok = false;
    std::string why;  ///< when not ok
    Video() { ok = start_video(why); }
    ~Video() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;
};

}  // namespace

std::string video_unavailable() {
    const Video video;
    return video.ok ? std::string() : video.why;
}

int run_play_command(const Options& options, const std::optional<std::string>& level,
                     const std::filesystem::path& assets, std::shared_ptr<engine::LogSink> log_sink, std::ostream& out,
                     std::ostream& err) {
    std::string error;
    const std::filesystem::path font = render::find_font(error);
    if (font.empty()) {
        err << "sortie play: " << error << '\n';
        return 1;
    }
    render::TextRenderer text(font);
    if (!text.ok()) {
        err << "sortie play: " << text.error() << '\n';
        return 1;
    }
    Video video;
    if (!video.ok) {
        err << "sortie play: no video display: " << video.why << '\n';
        return 1;
    }

    engine::SessionOptions so;
    so.assets = assets;
    if (options.seed) so.seed = *options.seed;
    so.log_sink = std::move(log_sink);
    so.settings = world_settings(options);
    // The window is the player's game: their own progress, unless --store names another.
    so.store = engine::StorePolicy::from_option(options.store, engine::StorePolicy::player());
    int status = 0;
    engine::SaveReport saved;
    Recording recording;
    if (options.record && !recording.open(*options.record, error)) {
        err << "sortie play: " << error << '\n';
        return 1;
    }
    {
        engine::Session game_session(game::modules(), so);
        // The store as it is before the game touches it: the replay starts from the same keys.
        if (recording.is_open()) recording.begin(game_session, so.seed, level);
        engine::World& world = game_session.world();
        // A level asked for opens its mission straight after the start-up's first frame.
        error = level ? render::bring_to_scene(game_session, game::SceneName::Game, *level, 0) : game_session.boot();
        if (!error.empty()) {
            err << "sortie play: " << error << '\n';
            return 1;
        }
        Screen screen;
        if (!screen.open(error)) {
            err << "sortie play: " << error << '\n';
            return 1;
        }
        Controls session(world, text, recording.is_open() ? &recording : nullptr);
        render::Picture picture;
        bool relative = false;
        const double ticks_per_second = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 last = SDL_GetPerformanceCounter();
        double owed = 0;  // real seconds not yet run as steps
        bool drawn = false;
        // A host that closes the application ends the loop as the window's own close does.
        while (!session.quit() && !android::quit_requested(world)) {
            int pw = 0, ph = 0, ww = 0, wh = 0;
            screen.picture_size(pw, ph);
            SDL_GetWindowSize(screen.window, &ww, &wh);
            SDL_Event e;
            while (SDL_PollEvent(&e) != 0) session.handle(e, pw, ph, ww, wh);
            if (session.quit()) break;

            const Uint64 now = SDL_GetPerformanceCounter();
            owed = std::min(owed + static_cast<double>(now - last) / ticks_per_second,
                            kMaxStepsPerFrame * engine::kFrameStep);
            last = now;
            int steps = 0;
            while (owed >= engine::kFrameStep && !android::quit_requested(world)) {
                session.step();
                owed -= engine::kFrameStep;
                ++steps;
            }
            if (const bool aim = session.aiming(); aim != relative) {
                relative = aim;
                SDL_SetRelativeMouseMode(aim ? SDL_TRUE : SDL_FALSE);
            }
            if (steps == 0 && drawn) {
                SDL_Delay(1);
                continue;
            }
            if (picture.width() != pw || picture.height() != ph) picture = render::Picture(pw, ph);
            session.draw(picture);
            if (!screen.show(picture, error)) {
                err << "sortie play: " << error << '\n';
                status = 1;
                break;
            }
            drawn = true;
        }
        SDL_SetRelativeMouseMode(SDL_FALSE);
        recording.finish(world, game_session);
        saved = game_session.close();
    }
    out << "sortie play: closed\n";
    if (!saved.saved()) {
        // The store's own line reaches standard error through the log, unless the log goes to a
        // file.
        if (options.log) err << saved.message() << '\n';
        status = 1;
    }
    return status;
}

}  // namespace app::window
