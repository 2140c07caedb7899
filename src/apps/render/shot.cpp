#include "apps/render/shot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "apps/demo.h"
#include "apps/levels.h"
#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "engine/script.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/text.h"
#include "game/data/SceneName.h"
#include "game/bot/bot.h"
#include "game/data/StaticKey.h"
#include "game/modules.h"

namespace app::render {

std::string bring_to_scene(engine::Session& session, std::string_view scene, std::string_view level, double seconds) {
    if (std::string error = session.boot(); !error.empty()) return error;
    engine::World& world = session.world();
    engine::FrameDriver& driver = session.driver();
    if (world.active_scene() != scene) {
        driver.frame();
        if (scene == game::SceneName::Game) world.store().set_string(game::StaticKey::LevelToPlay, level);
        if (!world.load_scene(scene)) return "the scene \"" + std::string(scene) + "\" cannot be loaded";
        driver.frame();
        if (world.active_scene() != scene) return "the scene \"" + std::string(scene) + "\" did not open";
    }
    run_seconds(driver, seconds);
    return {};
}

void run_seconds(engine::FrameDriver& driver, double seconds) {
    driver.run(std::llround(std::max(0.0, seconds) / engine::kFrameStep));
}

std::string run_presses(engine::World& world, const std::vector<std::string>& presses) {
    for (const std::string& press : presses) {
        // Split at the last dot, so an object's name may hold dots but a handler's may not:
        // "A.B.Fire" is the handler "Fire" on "A.B". A dot at either end leaves one half empty and
        // is refused.
        const auto dot = press.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == press.size()) {
            return "--press takes Object.Handler, not \"" + press + "\"";
        }
        const std::string_view name = std::string_view(press).substr(0, dot);
        const std::string_view handler = std::string_view(press).substr(dot + 1);
        // Looked up anew for each press, since an earlier handler may have changed which objects
        // are there.
        engine::GameObject* o = engine::find_object(world, name);
        if (o == nullptr) {
            return "--press " + press + ": no active object named \"" + std::string(name) +
                   "\" nor carrying a component of that type";
        }
        bool ran = false;
        for (std::size_t i = 0; i < o->components().size() && !ran; ++i) {
            // The handler may destroy the object: nothing of it is touched afterwards.
            engine::Component& c = *o->components()[i];
            // The first component that has the handler takes the press; others on the same object
            // that have it too are not called.
            if (c.has_handler(handler)) {
                c.call_handler(handler);
                ran = true;
            }
        }
        if (!ran)
            return "--press " + press + ": no component of " + o->path() + " has a handler " + std::string(handler);
    }
    return {};
}

int run_shot_command(const Options& options, const ShotRequest& request, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err) {
    if (!engine::World::plain_name(request.scene)) {
        err << "sortie shot: \"" << engine::shown(request.scene) << "\" is not a scene name (letters, digits and _ only)\n";
        return 1;
    }
    std::error_code ec;
    const std::filesystem::path file = assets / "scenes" / (request.scene + ".json");
    if (!std::filesystem::is_regular_file(file, ec)) {
        err << "sortie shot: the scene \"" << engine::shown(request.scene) << "\" is not available: " << engine::shown(file.string())
            << " does not exist\n";
        return 1;
    }
    if (!demo::valid_level(request.level)) {
        err << "sortie shot: --level takes a level's two digits (01, 02, ...), not \"" << engine::shown(request.level) << "\"\n";
        return 1;
    }
    // A level beyond the mission scene's would quietly play another one.
    if (request.scene == game::SceneName::Game) {
        if (const std::string refused = levels::refuse(assets, request.level, levels::Uncounted::allowed); !refused.empty()) {
            err << "sortie shot: " << refused << '\n';
            return 1;
        }
    }
    std::string error;
    const std::filesystem::path font = find_font(error);
    if (font.empty()) {
        err << "sortie shot: " << engine::shown(error) << '\n';
        return 1;
    }
    TextRenderer text(font);
    if (!text.ok()) {
        err << "sortie shot: " << text.error() << '\n';
        return 1;
    }

    engine::SessionOptions so;
    so.assets = assets;
    if (options.seed) so.seed = *options.seed;
    so.log_sink = std::move(log_sink);
    so.settings = world_settings(options);
    // A picture is no reason to touch the player's progress: the store is fresh unless named.
    so.store = engine::StorePolicy::from_option(options.store, engine::StorePolicy::memory());
    Picture picture(request.width, request.height);
    {
        engine::Session session(game::modules(), so);
        engine::World& world = session.world();
        // The scene up and its first frame run, then the presses, then the time asked for.
        error = bring_to_scene(session, request.scene, request.level, 0);
        if (error.empty()) error = run_presses(world, request.presses);
        if (error.empty()) {
            game::Bot bot;
            engine::FrameDriver& driver = session.driver();
            engine::PluggedStep plugged;
            if (request.bot) plugged = {driver, driver.before_frame([&bot](engine::World& w) { bot.step(w); })};
            run_seconds(driver, request.seconds);
        }
        if (!error.empty()) {
            err << "sortie shot: " << engine::shown(error) << '\n';
            return 1;
        }
        render_frame(picture, world, text);
    }
    error = write_png(picture, request.out);
    if (!error.empty()) {
        err << "sortie shot: cannot write " << engine::shown(request.out.string() + ": " + error) << '\n';
        return 1;
    }
    out << "sortie shot: " << request.scene << " -> " << request.out.string() << " (" << picture.width() << "x"
        << picture.height() << ")\n";
    return 0;
}

}  // namespace app::render
