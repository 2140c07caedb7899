// The page's program: the game's files packed at /assets. Without ?demo it plays the game on the
// page's canvas: the page's script hands it the pointer, touch and key events as the window's
// controls take them (apps/input.h), and calls sortie_frame from each animation frame, which runs
// the fixed steps due and draws the picture when the pacer says it is due. With ?demo the page
// plays the headless bot and shows its summary line.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/demo.h"
#include "apps/input.h"
#include "apps/program.h"
#include "apps/recording.h"
#include "apps/redraw.h"
#include "apps/levels.h"
#include "apps/render/frame.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/web/page_host.h"
#include "apps/web/page_store.h"
#include "engine/log.h"
#include "engine/session.h"
#include "engine/store.h"
#include "game/ads/RemoteConfig.h"
#include "game/bot/bot.h"
#include "game/data/SceneName.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "platform/audio/audio_manager.h"
#include "platform/audio/mixer.h"
#include "platform/fps/fps.h"
#include "platform/fps/navigation.h"

// clang-format off
EM_JS(void, sortie_present, (const unsigned char* rgba, int width, int height), {
    Module.sortiePresent(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// clang-format on

namespace {

std::string last_summary;

// ---- The page's outside world: its host object and the switch request's service ----

// clang-format off
EM_JS(void, sortie_host_send, (const char* message), {
    Module.sortieHostReceive(UTF8ToString(message));
});
// clang-format on

// Set by the page's script before the game starts.
bool page_has_host = false;
std::string page_config_url;
app::web::PageHost* page_host = nullptr;  // the world's host while it is the page's

// The world's settings as the page's address gave them (?config-url=URL).
std::map<std::string, std::string, std::less<>> page_settings() {
    std::map<std::string, std::string, std::less<>> settings;
    if (!page_config_url.empty()) settings.emplace(game::kConfigUrlSetting, page_config_url);
    return settings;
}

// With a host object on the page, it plays the host; else the simulated host answers.
void install_page_host(engine::World& world) {
    page_host = nullptr;
    if (!page_has_host) return;
    android::set_host_maker(world, [](engine::World& w) {
        auto host = std::make_shared<app::web::PageHost>(w, [](const std::string& m) { sortie_host_send(m.c_str()); });
        page_host = host.get();
        return host;
    });
}

// Beyond this the picture is drawn smaller and stretched: the renderer works on the processor.
constexpr int kMaxPictureWidth = 1280;
// A slow frame is not caught up beyond this many steps, so the game slows instead of stalling.
constexpr int kMaxStepsPerFrame = 5;

class PagePlay {
public:
    // With a `level` (two digits) the page opens on that level's mission, as `play --level` does.
    explicit PagePlay(const std::string& level, int sample_rate)
        : store_log_(std::unique_ptr<engine::LogSink>(engine::Log::stderr_sink())),
          store_(app::web::page_store_backend(store_log_), &store_log_),
          session_(game::modules(), options(store_)),
          text_("sans-serif"),
          input_(session_.world(), &recording_) {
        input_.plug_into(session_.driver());
        // The same mixer as the window's, pulled by the page's Web Audio (sortie_mix).
        if (sample_rate > 0) {
            mixer_ = std::make_shared<audio::Mixer>(sample_rate, 2);
            engine::World& world = session_.world();
            audio::AudioManager::get(world).set_output(
                audio::mixer_output(mixer_, [&world](const std::string& line) { world.log().write(line); }));
            world.log().write("play: sound through the page's Web Audio, " + std::to_string(sample_rate) + " Hz");
        }
        install_page_host(session_.world());
        start_recording(level);
        if (!text_.ok()) {
            error_ = text_.error();
        } else if (level.empty()) {
            error_ = session_.boot();
        } else if (!app::demo::valid_level(level)) {
            error_ = "?level takes a level's two digits (01, 02, ...)";
        } else if (error_ = app::levels::refuse("/assets", level, app::levels::Uncounted::allowed); error_.empty()) {
            error_ = app::render::bring_to_scene(session_, game::SceneName::Game, level, 0);
        }
    }

    void mix(float* out, int frames) {
        if (mixer_) mixer_->mix(out, static_cast<std::size_t>(frames));
    }

    [[nodiscard]] const std::string& scene() { return session_.world().active_scene(); }
    [[nodiscard]] std::optional<engine::StoreValue> stored(std::string_view key) const { return store_.find(key); }

    [[nodiscard]] const std::string& error() const { return error_; }

    void resize(int css_w, int css_h, double ratio) {
        css_w_ = std::max(1, css_w);
        css_h_ = std::max(1, css_h);
        // The device's pixels, up to the width the renderer keeps within a frame's time.
        const double scale = std::min(ratio, static_cast<double>(kMaxPictureWidth) / css_w_);
        pw_ = std::max(1, static_cast<int>(css_w_ * std::max(scale, 0.1)));
        ph_ = std::max(1, static_cast<int>(css_h_ * std::max(scale, 0.1)));
        input_.set_sizes(pw_, ph_, css_w_, css_h_);
        ++resizes_;
    }

    void handle(const app::input::Event& e) { input_.handle(e); }
    [[nodiscard]] const android::HostApplication* host() { return android::HostApplication::find(session_.world()); }

    // The play so far as a script that `sortie script` replays natively, its checks as of now.
    [[nodiscard]] std::string recording() { return recording_.text_so_far(session_.world(), session_); }
    [[nodiscard]] bool aiming() const { return input_.aiming(); }

    // Where the player stands and looks, for the page's tests: JSON, or "null" off the mission.
    [[nodiscard]] std::string player() {
        const auto* controller = session_.world().find_component<fps::PlayerController>();
        if (controller == nullptr) return "null";
        const engine::Vec3 at = controller->body().position();
        return nlohmann::json{{"x", at.x}, {"y", at.y}, {"z", at.z}, {"heading", fps::heading_of(controller->body())}}
            .dump();
    }

    void frame(double now) {
        if (!error_.empty() || android::quit_requested(session_.world())) return;
        if (last_ < 0) last_ = now;
        owed_ = std::min(owed_ + (now - last_), kMaxStepsPerFrame * engine::kFrameStep);
        last_ = now;
        bool stepped = false;
        while (owed_ >= engine::kFrameStep && !android::quit_requested(session_.world())) {
            session_.driver().frame();
            owed_ -= engine::kFrameStep;
            stepped = true;
        }
        engine::World& world = session_.world();
        if (!pacer_.due(world, pw_, ph_, resizes_, input_.changes(), stepped, now)) return;
        if (picture_.width() != pw_ || picture_.height() != ph_) picture_ = app::render::Picture(pw_, ph_);
        app::render::render_frame(picture_, world, text_);
        sortie_present(picture_.bytes().data(), pw_, ph_);
        pacer_.drawn(world, pw_, ph_, resizes_, input_.changes(), now);
    }

    // From now on the mission's bot plays, before each frame and after the page's controls, as it
    // plays in the demo: a page (or its test) hands it a mission begun by hand.
    void hand_to_bot() {
        if (bot_on_) return;
        bot_on_ = true;
        bot_step_ = engine::PluggedStep(session_.driver(),
                                        session_.driver().before_frame([this](engine::World& w) { bot_.step(w); }));
    }

private:
    // Every play in the page is recorded, in the page's memory, for window.sortie.recording().
    static constexpr const char* kRecordingPath = "/tmp/page_recording.sortie";
    static constexpr std::uint64_t kSeed = 1;

    void start_recording(const std::string& level) {
        std::string why;
        if (!recording_.open(kRecordingPath, why)) {
            session_.world().log().write("play: the play is not recorded: " + why);
            return;
        }
        recording_.begin(session_, kSeed, level.empty() ? std::nullopt : std::optional<std::string>(level));
    }

    // The player's own progress, in the page's IndexedDB.
    static engine::SessionOptions options(engine::Store& store) {
        engine::SessionOptions so;
        so.assets = "/assets";
        so.store = engine::StorePolicy::borrow(store);
        so.seed = kSeed;
        so.log_sink = std::shared_ptr<engine::LogSink>(engine::Log::stderr_sink());
        so.settings = page_settings();
        return so;
    }

    std::shared_ptr<audio::Mixer> mixer_;
    engine::Log store_log_;
    engine::Store store_;
    engine::Session session_;
    app::render::TextRenderer text_;
    app::Recording recording_;
    app::input::WindowInput input_;
    app::render::Picture picture_;
    app::redraw::Pacer pacer_;
    std::string error_;
    int css_w_ = 1, css_h_ = 1, pw_ = 1, ph_ = 1;
    std::uint64_t resizes_ = 0;
    double last_ = -1, owed_ = 0;
    game::Bot bot_;
    bool bot_on_ = false;
    engine::PluggedStep bot_step_;  // after the bot: taken out of the driver before the bot goes
};

std::unique_ptr<PagePlay> play;

}  // namespace

// `sortie demo --level LEVEL --seed SEED` on the packed files; returns its exit status, and its
// summary line stays readable through sortie_summary until the next run.
extern "C" EMSCRIPTEN_KEEPALIVE int sortie_demo(const char* level, const char* seed) {
    std::ostringstream out;
    std::vector<std::string> words{"demo", "--assets", "/assets", "--level", level};
    if (seed != nullptr && seed[0] != '\0') {
        words.emplace_back("--seed");
        words.emplace_back(seed);
    }
    const int status = app::run_program(words, {}, out, std::cerr);
    last_summary = out.str();
    while (!last_summary.empty() && last_summary.back() == '\n') last_summary.pop_back();
    return status;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_summary() { return last_summary.c_str(); }

// Starts the game on the canvas, from its first scene or on a level's mission; "" when it runs,
// else why not.
// `sample_rate` is the page's audio output's (0: the game plays silent).
extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_start(int css_w, int css_h, double ratio, const char* level,
                                                         int sample_rate) {
    play = std::make_unique<PagePlay>(level != nullptr ? level : "", sample_rate);
    play->resize(css_w, css_h, ratio);
    return play->error().c_str();
}

// Before sortie_start: whether the page has a host object of its own, and the switch request's
// service (the native build's rule holds: https, or http to a loopback address).
extern "C" EMSCRIPTEN_KEEPALIVE void sortie_outside(int has_host, const char* config_url) {
    page_has_host = has_host != 0;
    page_config_url = config_url != nullptr ? config_url : "";
}

// A result from the page's host object: `bytes` of text, or, when the page found it too long to
// copy in, null and its length.
extern "C" EMSCRIPTEN_KEEPALIVE void sortie_host_result(const char* bytes, int length) {
    // Only to the host of the world that plays now: a page host of a play gone is gone with it.
    if (!play || page_host == nullptr || play->host() != page_host || length < 0) return;
    if (bytes == nullptr) {
        page_host->refused(static_cast<std::size_t>(length));
    } else {
        page_host->result(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void sortie_resize(int css_w, int css_h, double ratio) {
    if (play) play->resize(css_w, css_h, ratio);
}

extern "C" EMSCRIPTEN_KEEPALIVE void sortie_frame(double seconds) {
    if (play) play->frame(seconds);
}

// One event as the window's controls take it: the type and key of app::input::Event by number,
// positions in the canvas's CSS pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void sortie_event(int type, int key, int repeat, int button, double x, double y,
                                                  double dx, double dy) {
    // The page's own script sends these, but a page that embeds the game could send anything.
    if (!play || type < 0 || type > static_cast<int>(app::input::Event::Type::wheel)) return;
    if (key < 0 || key >= static_cast<int>(app::input::Key::count)) key = 0;
    app::input::Event e;
    e.type = static_cast<app::input::Event::Type>(type);
    e.key = static_cast<app::input::Key>(key);
    e.repeat = repeat != 0;
    e.button = button;
    e.x = static_cast<float>(x);
    e.y = static_cast<float>(y);
    e.dx = static_cast<float>(dx);
    e.dy = static_cast<float>(dy);
    play->handle(e);
}

// The scene on the canvas ("" before the game starts).
extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_scene() { return play ? play->scene().c_str() : ""; }

// A stored value for the page's script: its JSON (a number or a text), or "null" when absent.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_key(const char* name) {
    static std::string answer;
    answer = "null";
    if (play && name != nullptr) {
        if (const auto value = play->stored(name)) {
            answer = std::holds_alternative<std::int32_t>(*value)
                         ? std::to_string(std::get<std::int32_t>(*value))
                         : nlohmann::json(std::get<std::string>(*value))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    return answer.c_str();
}

// The next `frames` of sound, interleaved stereo floats, into `out`.
extern "C" EMSCRIPTEN_KEEPALIVE void sortie_mix(float* out, int frames) {
    if (play && frames > 0) play->mix(out, frames);
}

// The page's play so far as a scenario script (window.sortie.recording()); "" before it starts.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_recording() {
    static std::string text;
    text = play ? play->recording() : std::string();
    return text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE int sortie_aiming() { return play && play->aiming() ? 1 : 0; }

// A finger on a touch screen, each followed by its own id from its touch to its lift: `phase` 0
// it touched, 1 it moved, 2 it lifted, 3 the browser took it away; positions in the canvas's CSS
// pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void sortie_touch(int phase, double id, double x, double y) {
    using T = app::input::Event::Type;
    constexpr T kPhases[] = {T::touch_down, T::touch_move, T::touch_up, T::touch_cancel};
    if (!play || phase < 0 || phase > 3) return;
    app::input::Event e;
    e.type = kPhases[phase];
    e.touch = true;
    e.finger_id = static_cast<std::int64_t>(id);
    e.x = static_cast<float>(x);
    e.y = static_cast<float>(y);
    play->handle(e);
}

// The player's place and heading as JSON ("null" off the mission).
extern "C" EMSCRIPTEN_KEEPALIVE const char* sortie_player() {
    static std::string answer;
    answer = play ? play->player() : "null";
    return answer.c_str();
}

int main() { return 0; }

extern "C" EMSCRIPTEN_KEEPALIVE void sortie_bot() {
    if (play) play->hand_to_bot();
}
