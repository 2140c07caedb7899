#include "apps/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "apps/input.h"
#include "apps/levels.h"
#include "apps/options_screen.h"
#include "apps/recording.h"
#include "apps/redraw.h"
#include "apps/render/canvas.h"
#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/settings.h"
#include "apps/sound.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/text.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/mixer.h"
#include "platform/fps/fps.h"

namespace app::window {

namespace {

constexpr int kStartWidth = 1280, kStartHeight = 720;
// Beyond this the picture is drawn smaller and stretched: the renderer works on the processor.
constexpr int kMaxPictureWidth = 1920;
// A slow frame is not caught up beyond this many steps, so the game slows instead of stalling.
constexpr int kMaxStepsPerFrame = 5;
// How long the keys are shown at the start of a mission, real seconds.
constexpr double kHintSeconds = 12.0;
// How long the touch-only controls take to fade out once the mouse or the keys are used.
constexpr double kTouchFadeSeconds = 0.4;

// What the window's settings do to the window itself: full screen, and the size when not.
using WindowSetter = std::function<void(const settings::Settings&)>;

// The controls at the window (apps/input.h), plugged into the frame driver, and what the window
// draws over the game: the read-only band, the keys at the start of a mission and the frame
// counter.
class Controls {
public:
    Controls(engine::World& world, engine::FrameDriver& driver, render::TextRenderer& text, Recording* recording,
             const settings::Settings& chosen, std::filesystem::path settings_file, WindowSetter window,
             std::ostream& err)
        : world_(world),
          text_(text),
          input_(world, recording),
          settings_(chosen),
          settings_file_(std::move(settings_file)),
          window_(std::move(window)),
          err_(err) {
        input_.plug_into(driver);
        apply();
        // The keys' hint is timed from the opening of each scene.
        scene_step_ = engine::PluggedStep(driver, driver.after_frame([this](engine::World& w) {
                                              if (w.scene_loads() != loads_seen_) {
                                                  loads_seen_ = w.scene_loads();
                                                  scene_began_ = w.time().real_time;
                                              }
                                          }));
    }
    Controls(const Controls&) = delete;
    Controls& operator=(const Controls&) = delete;

    [[nodiscard]] bool quit() const { return input_.quit(); }
    [[nodiscard]] bool closed() const { return input_.closed(); }
    [[nodiscard]] bool aiming() const { return input_.aiming() && !options_.is_open(); }
    [[nodiscard]] std::uint64_t changes() const { return input_.changes() + options_changes_; }
    [[nodiscard]] bool frame_counter() const { return input_.frame_counter(); }

    void handle(const SDL_Event& e, int picture_w, int picture_h, int window_w, int window_h) {
        input_.set_sizes(picture_w, picture_h, window_w, window_h);
        const input::Event ev = input::from_sdl(e);
        if (options_.is_open() && options_take(ev, picture_w, picture_h, window_w, window_h)) return;
        input_.handle(ev);
        if (input_.options_toggles() != options_seen_) {
            options_seen_ = input_.options_toggles();
            open_options();
        }
        if (input_.fullscreen_toggles() != fullscreen_seen_) {
            fullscreen_seen_ = input_.fullscreen_toggles();
            settings_.fullscreen = !settings_.fullscreen;
            changed();
        }
    }

    // The touch-only controls fade out while the mouse and the keys are in use, and are back at
    // once at the first touch.
    void follow_touch(double now) {
        const double since = last_fade_ < 0 ? 0 : now - last_fade_;
        last_fade_ = now;
        if (input_.touch_in_use()) {
            touch_opacity_ = 1;
        } else {
            touch_opacity_ = std::max(0.0f, touch_opacity_ - static_cast<float>(since / kTouchFadeSeconds));
        }
    }

    // What the window adds to the game's picture, for the fingerprint of a still screen: the
    // frame counter counts by whether it is shown, not by its figures, which would otherwise
    // make every step of a still screen a new picture.
    [[nodiscard]] std::uint64_t overlay_state() const {
        std::uint64_t h = std::hash<std::string>{}(world_.store().read_only_reason());
        h = h * 31 + (hint_shown() ? 1 : 0);
        h = h * 31 + options_.state();
        h = h * 31 + static_cast<std::uint64_t>(touch_opacity_ * 40);
        h = h * 31 + reinterpret_cast<std::uintptr_t>(input_.pad_choice());
        return h * 31 + (frame_counter() ? 1 : 0);
    }

    void draw(render::Picture& picture, const std::string& counter) {
        render::render_frame(picture, world_, text_, touch_opacity_);
        const render::CanvasMapping m = render::map_canvas(picture.width(), picture.height());
        // A save that could be read but not written: the player must know before playing on.
        if (const std::string& why = world_.store().read_only_reason(); !why.empty()) {
            const render::Box band{0, 0, static_cast<float>(picture.width()), 30 * m.scale};
            picture.fill_rect(band.x0, band.y0, band.x1, band.y1, {120, 20, 20, 200});
            text_.draw_in_box(picture, "Progress will not be saved this time: " + why, band,
                              static_cast<int>(16 * m.scale), {255, 240, 230, 255}, {0, 0, 0, 160});
        }
        if (hint_shown()) {
            const render::Box band{0, static_cast<float>(picture.height()) - 34 * m.scale,
                                   static_cast<float>(picture.width()), static_cast<float>(picture.height())};
            picture.fill_rect(band.x0, band.y0, band.x1, band.y1, {0, 0, 0, 120});
            text_.draw_in_box(picture,
                              // In the language of the game's screens.
                              "WASD 移动 · 方向键/鼠标 视角 · 左键 开火 · 右键 瞄准镜 · R 换弹 · Q 切换武器 · "
                              "G 手雷 · H 医疗包 · B 武器商店 · Enter 继续 · Tab 光标 · Esc 暂停 · F2 选项 · "
                              "F11 全屏 · F3 帧率",
                              band, static_cast<int>(18 * m.scale), {236, 236, 230, 255}, {0, 0, 0, 160});
        }
        if (!counter.empty()) {
            // The lower left, clear of the head-up display's counters along the top.
            const float h = 26 * m.scale;
            const float bottom = static_cast<float>(picture.height()) - (hint_shown() ? 40 * m.scale : 6 * m.scale);
            const render::Box box{6 * m.scale, bottom - h, 200 * m.scale, bottom};
            picture.fill_rect(box.x0, box.y0, box.x1, box.y1, {0, 0, 0, 150});
            text_.draw_in_box(picture, counter, box, static_cast<int>(18 * m.scale), {120, 255, 140, 255},
                              {0, 0, 0, 0});
        }
        // The button a controller has chosen, framed so the player sees where A lands.
        if (const engine::Button* chosen = input_.pad_choice(); chosen != nullptr && !options_.is_open()) {
            for (const render::UiBox& b : render::layout_ui(world_, picture.width(), picture.height())) {
                if (b.object != &chosen->object()) continue;
                picture.frame_rect(b.box.x0 - 4 * m.scale, b.box.y0 - 4 * m.scale, b.box.x1 + 4 * m.scale,
                                   b.box.y1 + 4 * m.scale, std::max(2.0f, 4 * m.scale), {120, 220, 255, 255});
            }
        }
        options_.draw(picture, text_);
    }

private:
    void open_options() {
        if (options_.is_open()) {
            options_.close();
            return;
        }
        // A mission stops as its pause button stops it while the player is away in the options.
        input_.press("pause");
        options_.open(settings_);
        options_.set_status(status_);
    }

    // An event while the options screen is up: its keys and clicks are the screen's; false for
    // what the game still hears (the close button, the focus, a controller plugged in, a key or
    // a button let go).
    bool options_take(const input::Event& ev, int pw, int ph, int ww, int wh) {
        using T = input::Event::Type;
        if (options_screen::reaches_game(ev)) return false;
        options_screen::Outcome outcome = options_screen::Outcome::nothing;
        switch (ev.type) {
            case T::key_down:
                if (ev.key == input::Key::f11 || (ev.key == input::Key::enter && ev.alt)) {
                    settings_.fullscreen = !settings_.fullscreen;
                    changed();
                    options_.open(settings_);
                    return true;
                }
                outcome = options_.key(ev.key);
                break;
            case T::button_down:
                if (ev.button != 1) return true;
                outcome = options_.click(ev.x * static_cast<float>(pw) / static_cast<float>(std::max(1, ww)),
                                         ev.y * static_cast<float>(ph) / static_cast<float>(std::max(1, wh)), pw, ph);
                break;
            case T::pad_down: {
                // A controller works the screen as the keys do.
                using input::Key;
                using input::PadButton;
                const PadButton b = ev.pad_button;
                const Key k = b == PadButton::up      ? Key::up
                              : b == PadButton::down  ? Key::down
                              : b == PadButton::left  ? Key::left
                              : b == PadButton::right ? Key::right
                              : b == PadButton::a     ? Key::enter
                              : b == PadButton::b || b == PadButton::start ? Key::escape
                                                                           : Key::other;
                outcome = options_.key(k);
                break;
            }
            default:
                return true;
        }
        if (outcome == options_screen::Outcome::changed) {
            settings_ = options_.settings();
            changed();
        }
        ++options_changes_;
        return true;
    }

    // A change of the settings is applied at once and kept.
    void changed() {
        apply();
        std::string error;
        if (settings::save(settings_file_, settings_, error)) {
            status_ = "已保存: " + settings_file_.string();
        } else {
            status_ = "未能保存: " + error;
            // The log is a file the player does not watch, and full screen by its key changes
            // the settings with no screen to say it: the terminal hears of it too.
            world_.log().write("settings: not kept: " + error);
            err_ << "sortie play: " << engine::shown("settings: not kept: " + error) << '\n';
        }
        options_.set_status(status_);
    }

    void apply() {
        input_.set_look(settings_.mouse_sensitivity, settings_.invert_look);
        settings::apply_volumes(world_, settings_);
        if (window_) window_(settings_);
    }

    [[nodiscard]] bool hint_shown() const {
        return world_.find_component<fps::PlayerController>() != nullptr &&
               world_.time().real_time - scene_began_ < kHintSeconds;
    }

    engine::World& world_;
    render::TextRenderer& text_;
    input::WindowInput input_;
    engine::PluggedStep scene_step_;
    std::uint64_t loads_seen_ = 0;
    double scene_began_ = 0;  ///< real time at which the current scene opened
    settings::Settings settings_;
    std::filesystem::path settings_file_;
    WindowSetter window_;
    std::ostream& err_;
    options_screen::OptionsScreen options_;
    std::string status_;  ///< whether the last change was kept
    std::uint64_t options_seen_ = 0, fullscreen_seen_ = 0, options_changes_ = 0;
    float touch_opacity_ = 0;  ///< a desktop starts with the mouse and the keys
    double last_fade_ = -1;
};

// The window and what SDL draws it with; released in reverse order of making. The picture is
// made on the processor, so it goes straight into the window's own pixels (SDL's window surface,
// shared memory on X11) at the window's size: one conversion pass, no texture upload and no
// second scaling pass, and no GPU emulated on the processor where there is no GPU. A driver
// without a window surface gets a renderer and a streaming texture instead.
struct Screen {
    SDL_Window* window = nullptr;
    bool direct = false;  ///< the window surface is drawn into
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_w = 0, texture_h = 0;
    std::string how;  ///< for the log: "the window surface", "the opengl renderer", ...
    int applied_w = 0, applied_h = 0;  ///< the size the settings last asked for
    bool applied_fullscreen = false;
    bool size_pending = false;  ///< a size the settings asked for while the screen was full

    // Follows the settings, touching only what they changed: a window the player has resized by
    // hand keeps its size until the size setting itself changes.
    // A size chosen while the screen is full waits for the window to come back: leaving full
    // screen restores the size the window had before, which the settings no longer say.
    void follow(const settings::Settings& s) {
        if (window == nullptr) return;
        if (s.window_width != applied_w || s.window_height != applied_h) {
            applied_w = s.window_width;
            applied_h = s.window_height;
            size_pending = true;
        }
        if (s.fullscreen != applied_fullscreen) {
            applied_fullscreen = s.fullscreen;
            SDL_SetWindowFullscreen(window, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        }
        if (size_pending && !s.fullscreen) {
            SDL_SetWindowSize(window, s.window_width, s.window_height);
            size_pending = false;
        }
    }

    ~Screen() {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
    }

    bool open(const settings::Settings& chosen, std::string& error) {
        window = SDL_CreateWindow("Sortie", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, chosen.window_width,
                                  chosen.window_height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                      (chosen.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
        applied_w = chosen.window_width;
        applied_h = chosen.window_height;
        applied_fullscreen = chosen.fullscreen;
        if (window == nullptr) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        if (SDL_GetWindowSurface(window) != nullptr) {
            direct = true;
            how = "the window surface";
            return true;
        }
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (renderer == nullptr) {
            error = std::string("cannot draw in the window: ") + SDL_GetError();
            return false;
        }
        SDL_RendererInfo info{};
        how = std::string("the ") +
              (SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr ? info.name : "SDL") + " renderer";
        return true;
    }

    // The picture size for the window as it is now.
    void picture_size(int& w, int& h) const {
        w = h = 0;
        if (direct) {
            if (const SDL_Surface* surface = SDL_GetWindowSurface(window)) {
                w = surface->w;
                h = surface->h;
            }
        } else if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
            w = h = 0;
        }
        if (w <= 0 || h <= 0) {
            w = kStartWidth;
            h = kStartHeight;
        }
        if (w > kMaxPictureWidth) {
            h = h * kMaxPictureWidth / w;
            w = kMaxPictureWidth;
        }
    }

    bool show(render::Picture& picture, std::string& error) {
        if (direct) return show_direct(picture, error);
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

    bool show_direct(render::Picture& picture, std::string& error) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) {
            error = std::string("cannot reach the window's pixels: ") + SDL_GetError();
            return false;
        }
        bool ok = true;
        if (surface->w == picture.width() && surface->h == picture.height()) {
            // The usual case: the picture was drawn at the window's size.
            if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
            ok = SDL_ConvertPixels(picture.width(), picture.height(), SDL_PIXELFORMAT_RGBA32, picture.bytes().data(),
                                   picture.width() * 4, surface->format->format, surface->pixels, surface->pitch) == 0;
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        } else {
            // A window wider than the renderer draws (or one resized since the picture was made):
            // stretched.
            SDL_Surface* from =
                SDL_CreateRGBSurfaceWithFormatFrom(picture.bytes().data(), picture.width(), picture.height(), 32,
                                                   picture.width() * 4, SDL_PIXELFORMAT_RGBA32);
            ok = from != nullptr && SDL_BlitScaled(from, nullptr, surface, nullptr) == 0;
            if (from != nullptr) SDL_FreeSurface(from);
        }
        if (ok) ok = SDL_UpdateWindowSurface(window) == 0;
        if (!ok) error = std::string("cannot show the picture: ") + SDL_GetError();
        return ok;
    }
};

// Starts SDL's video on a real display. Left to itself SDL falls back to its offscreen driver,
// which "succeeds" with no screen at all, so without an explicit SDL_VIDEODRIVER only the
// drivers whose display is there are tried, each on its own (this SDL takes one name at a time).
bool start_video(std::string& why) {
    // The game ends on Ctrl+C and SIGTERM by its own handlers, which save the player's progress.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own pixels rather than a texture in an OpenGL context, unless the player
    // chose otherwise. Set here, before the sound device's thread starts: SDL's hints are not
    // guarded, and that thread reads them.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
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
    bool pads = false;  ///< game controllers can be opened
    Video() {
        ok = start_video(why);
        // Controllers already plugged in are announced as added once this starts.
        if (ok) pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    ~Video() {
        if (pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;
};

// Ctrl+C and SIGTERM ask the game to end as the window's close button does: the handler only
// records the signal, and the frame loop, which never waits longer than a step, leaves by its one
// way out. A second signal while the game is closing ends the process at once.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

extern "C" void on_stop_signal(int signal) {
    if (g_stop_signal.exchange(signal) != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

// Installs the handlers for the life of one play and puts the old ones back after it.
class StopSignals {
public:
    StopSignals() {
        g_stop_signal = 0;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &old_int_);
        sigaction(SIGTERM, &action, &old_term_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    [[nodiscard]] static int received() { return g_stop_signal.load(); }

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

// How a play ended, for the log line of its way out.
std::string way_out_reason(bool window_closed, bool quit, int signal, bool host_closed, bool draw_failed) {
    if (signal == SIGINT) return "Ctrl+C (SIGINT)";
    if (signal == SIGTERM) return "SIGTERM";
    if (signal != 0) return "signal " + std::to_string(signal);
    if (window_closed) return "the window was closed";
    if (quit) return "Esc with no screen to go back to";
    if (host_closed) return "the host application closed the game";
    if (draw_failed) return "the window could not be drawn";
    return "the game ended";
}

}  // namespace

std::string video_unavailable() {
    const Video video;
    return video.ok ? std::string() : video.why;
}

namespace {

// Every way out of a play comes through here, once, before the session closes and commits the
// store: the window's close button, Esc where no screen binds keys, Ctrl+C, SIGTERM, the host
// application closing the game, a window that cannot be drawn, a game that could not start.
// Whatever must be closed whole on the way out (a recording, say) is closed here.
void on_way_out(engine::World& world, const std::string& reason, sound::SoundDevice* device, Recording* recording,
                engine::Session& session) {
    world.log().write("play: closing: " + reason);
    // The recording's closing checks see the world as the player left it.
    if (recording != nullptr) recording->finish(world, session);
    // The manager lets go of the device's mixer before the device stops and goes.
    if (device != nullptr) {
        if (audio::AudioManager* audio = audio::AudioManager::try_get(world)) audio->set_output(nullptr);
    }
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

// The window's play, one pass of its loop at a time: the events waiting, the frames due (through
// the session's frame driver, the controls plugged in before each), then the picture when it is
// due. A loop of ours calls wait() between passes; a caller that is handed frames from outside
// (a browser's animation callback) calls frame() alone.
class Play {
public:
    Play(engine::Session& session, Screen& screen, render::TextRenderer& text, Recording* recording,
         const settings::Loaded& chosen, const std::filesystem::path& settings_file, std::ostream& err)
        : world_(session.world()),
          driver_(session.driver()),
          screen_(screen),
          err_(err),
          controls_(world_, driver_, text, recording, chosen.settings, settings_file,
                    [&screen](const settings::Settings& s) { screen.follow(s); }, err),
          ticks_per_second_(static_cast<double>(SDL_GetPerformanceFrequency())),
          last_(seconds_now()) {}

    // A host that closes the application, a signal and the window's own close all end the play.
    [[nodiscard]] bool running() const {
        return !draw_failed_ && !controls_.quit() && !android::quit_requested(world_) && StopSignals::received() == 0;
    }

    // Nothing is due before the next step: sleeps until then, or until an event comes.
    void wait() {
        if (pacer_never_drawn_ || owed_ + (seconds_now() - last_) >= engine::kFrameStep) return;
        const double wait = engine::kFrameStep - owed_ - (seconds_now() - last_);
        measure();
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>(std::ceil(wait * 1000.0)))) != 0) handle(e);
    }

    void frame() {
        measure();
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) handle(e);
        if (!running()) return;
        const double now = seconds_now();
        owed_ = std::min(owed_ + (now - last_), kMaxStepsPerFrame * engine::kFrameStep);
        last_ = now;
        bool stepped = false;
        while (owed_ >= engine::kFrameStep && !android::quit_requested(world_)) {
            driver_.frame();
            owed_ -= engine::kFrameStep;
            stepped = true;
        }
        if (const bool aim = controls_.aiming(); aim != relative_) {
            relative_ = aim;
            SDL_SetRelativeMouseMode(aim ? SDL_TRUE : SDL_FALSE);
        }
        controls_.follow_touch(now);
        // A window out of sight is not drawn at all; the game goes on.
        if ((SDL_GetWindowFlags(screen_.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return;
        if (!pacer_.due(world_, pw_, ph_, controls_.overlay_state(), controls_.changes(), stepped, now)) return;
        draw(now);
    }

    ~Play() {
        for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    }
    Play(const Play&) = delete;
    Play& operator=(const Play&) = delete;

    [[nodiscard]] bool draw_failed() const { return draw_failed_; }
    [[nodiscard]] std::string way_out() const {
        return way_out_reason(controls_.closed(), controls_.quit(), StopSignals::received(),
                              android::quit_requested(world_), draw_failed_);
    }

private:
    [[nodiscard]] double seconds_now() const {
        return static_cast<double>(SDL_GetPerformanceCounter()) / ticks_per_second_;
    }

    // The picture's size for the window as it is now, and the window's.
    void measure() {
        screen_.picture_size(pw_, ph_);
        SDL_GetWindowSize(screen_.window, &ww_, &wh_);
    }

    void handle(const SDL_Event& e) {
        if (e.type == SDL_CONTROLLERDEVICEADDED) {
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(pad);
                const char* name = SDL_GameControllerName(pad);
                world_.log().write(std::string("play: game controller ") + (name != nullptr ? name : "(no name)"));
            }
        } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
            if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(e.cdevice.which)) {
                pads_.erase(std::remove(pads_.begin(), pads_.end(), pad), pads_.end());
                SDL_GameControllerClose(pad);
            }
        }
        controls_.handle(e, pw_, ph_, ww_, wh_);
    }

    void draw(double now) {
        if (picture_.width() != pw_ || picture_.height() != ph_) picture_ = render::Picture(pw_, ph_);
        const double render_began = seconds_now();
        controls_.draw(picture_, controls_.frame_counter() ? counter_.text(now) : std::string());
        const double render_seconds = seconds_now() - render_began;
        std::string error;
        if (!screen_.show(picture_, error)) {
            err_ << "sortie play: " << engine::shown(error) << '\n';
            draw_failed_ = true;
            return;
        }
        pacer_.drawn(world_, pw_, ph_, controls_.overlay_state(), controls_.changes(), now);
        pacer_never_drawn_ = false;
        counter_.shown(seconds_now(), render_seconds);
    }

    engine::World& world_;
    engine::FrameDriver& driver_;
    Screen& screen_;
    std::ostream& err_;
    Controls controls_;
    render::Picture picture_;
    redraw::FrameCounter counter_;
    redraw::Pacer pacer_;
    bool pacer_never_drawn_ = true;
    bool relative_ = false;
    bool draw_failed_ = false;
    int pw_ = 0, ph_ = 0, ww_ = 0, wh_ = 0;
    double ticks_per_second_;
    double last_;
    double owed_ = 0;  ///< real seconds not yet run as steps
    std::vector<SDL_GameController*> pads_;
};

engine::SessionOptions play_session(const Options& options, const std::filesystem::path& assets,
                                    std::shared_ptr<engine::LogSink> log_sink) {
    engine::SessionOptions so;
    so.assets = assets;
    if (options.seed) so.seed = *options.seed;
    so.log_sink = std::move(log_sink);
    so.settings = world_settings(options);
    // The window is the player's game: their own progress, unless --store names another.
    so.store = engine::StorePolicy::from_option(options.store, engine::StorePolicy::player());
    return so;
}

// Sound through SDL's device when there is one; else the game plays silent, as headless.
std::unique_ptr<sound::SoundDevice> open_sound(engine::World& world) {
    std::string error;
    std::unique_ptr<sound::SoundDevice> device = sound::SoundDevice::open(error);
    if (device != nullptr) {
        audio::AudioManager::get(world).set_output(
            audio::mixer_output(device->mixer(), [&world](const std::string& line) { world.log().write(line); }));
        world.log().write("play: sound through " + device->description());
    } else {
        world.log().write("play: " + error + "; the game plays silent");
    }
    return device;
}

// The first scene, or with a level asked for its mission straight after the start-up's first
// frame, then the window; "" on success, else why the game could not start.
std::string start_game(engine::Session& session, const std::optional<std::string>& level, Screen& screen,
                       const settings::Settings& chosen) {
    std::string error =
        level ? render::bring_to_scene(session, game::SceneName::Game, *level, 0) : session.boot();
    if (error.empty() && screen.open(chosen, error)) session.world().log().write("play: pictures go to " + screen.how);
    return error;
}

// What a play needs before its session is made. Released in reverse order: the recording, the
// display, the font.
struct Equipment {
    std::optional<render::TextRenderer> text;
    std::optional<Video> video;
    Recording recording;
    [[nodiscard]] Recording* recorded() { return recording.is_open() ? &recording : nullptr; }
};

// The font, a display, a level the game has (refused before the player's store hears of it, as
// demo and shot refuse it) and the recording's file, in that order; "" when the play has them all.
std::string equip(Equipment& kit, const Options& options, const std::optional<std::string>& level,
                  const std::filesystem::path& assets) {
    std::string error;
    const std::filesystem::path font = render::find_font(error);
    if (font.empty()) return error;
    if (!kit.text.emplace(font).ok()) return kit.text->error();
    if (!kit.video.emplace().ok) return "no video display: " + kit.video->why;
    if (level) {
        if (std::string refused = levels::refuse(assets, *level); !refused.empty()) return refused;
    }
    if (options.record && !kit.recording.open(*options.record, error)) return error;
    return {};
}

struct Played {
    engine::SaveReport saved;
    bool failed = false;  ///< the game could not start, or the window could not be drawn
};

// The game in a session of its own, from its first scene (or the level's mission) to its one
// way out: whatever ended it, the same steps run in the same order, and the store's last writes
// are committed when the session closes.
Played play(Equipment& kit, const engine::SessionOptions& so, const std::optional<std::string>& level,
            std::ostream& err) {
    Played played;
    engine::Session session(game::modules(), so);
    // The store as it is before the game touches it: the replay starts from the same keys.
    if (kit.recorded() != nullptr) kit.recording.begin(session, so.seed, level);
    std::unique_ptr<sound::SoundDevice> device = open_sound(session.world());
    // The player's own settings; a file that cannot be read is said once, here and in the log,
    // and the game goes on with the defaults.
    const std::filesystem::path settings_file = settings::default_path();
    const settings::Loaded chosen = settings_file.empty() ? settings::Loaded{} : settings::load(settings_file);
    if (!chosen.error.empty()) {
        err << "sortie play: " << engine::shown(chosen.error) << '\n';
        session.world().log().write(chosen.error);
    }
    Screen screen;
    const std::string start_error = start_game(session, level, screen, chosen.settings);
    if (!start_error.empty()) err << "sortie play: " << engine::shown(start_error) << '\n';
    {
        Play window(session, screen, *kit.text, kit.recorded(), chosen, settings_file, err);
        while (start_error.empty() && window.running()) {
            window.wait();
            window.frame();
        }
        played.failed = !start_error.empty() || window.draw_failed();
        on_way_out(session.world(), start_error.empty() ? window.way_out() : "the game could not start: " + start_error,
                   device.get(), kit.recorded(), session);
    }
    played.saved = session.close();
    device.reset();
    return played;
}

}  // namespace

int run_play_command(const Options& options, const std::optional<std::string>& level,
                     const std::filesystem::path& assets, std::shared_ptr<engine::LogSink> log_sink, std::ostream& out,
                     std::ostream& err) {
    const StopSignals signals;
    Equipment kit;
    if (const std::string missing = equip(kit, options, level, assets); !missing.empty()) {
        err << "sortie play: " << engine::shown(missing) << '\n';
        return 1;
    }
    const Played played = play(kit, play_session(options, assets, std::move(log_sink)), level, err);
    out << "sortie play: closed\n";
    if (!played.saved.saved()) {
        // The store's own line reaches standard error through the log only when the log is
        // shown there (--verbose without --log).
        if (options.log || !options.verbose) err << engine::shown(played.saved.message()) << '\n';
        return 1;
    }
    return played.failed ? 1 : 0;
}

}  // namespace app::window
