#include "apps/render/shot.h"

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "apps/boot.h"
#include "apps/demo.h"
#include "apps/game_hooks.h"
#include "apps/log_forward.h"
#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/text.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "game/data/StaticKey.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"

namespace app::render {

std::string bring_to_scene(engine::World& world, std::string_view scene, std::string_view level, double seconds) {
    if (std::string error = boot_first_scene(world); !error.empty()) return error;
    if (world.active_scene() != scene) {
        world.tick();
        if (scene == kMissionScene) world.store().set_string(game::StaticKey::LevelToPlay, level);
        if (!world.load_scene(scene)) return "the scene \"" + std::string(scene) + "\" cannot be loaded";
        world.tick();
        if (world.active_scene() != scene) return "the scene \"" + std::string(scene) + "\" did not open";
    }
    const auto frames = static_cast<long long>(std::llround(std::max(0.0, seconds) / engine::kFrameStep));
    for (long long i = 0; i < frames; ++i) world.tick();
    return {};
}

int run_shot_command(const Options& options, const ShotRequest& request, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err) {
    if (!engine::World::plain_name(request.scene)) {
        err << "sortie shot: \"" << request.scene << "\" is not a scene name (letters, digits and _ only)\n";
        return 1;
    }
    std::error_code ec;
    const std::filesystem::path file = assets / "scenes" / (request.scene + ".json");
    if (!std::filesystem::is_regular_file(file, ec)) {
        err << "sortie shot: the scene \"" << request.scene << "\" is not available: " << file.string()
            << " does not exist\n";
        return 1;
    }
    if (!demo::valid_level(request.level)) {
        err << "sortie shot: --level takes a level's two digits (01, 02, ...), not \"" << request.level << "\"\n";
        return 1;
    }
    std::string error;
    const std::filesystem::path font = find_font(error);
    if (font.empty()) {
        err << "sortie shot: " << error << '\n';
        return 1;
    }
    TextRenderer text(font);
    if (!text.ok()) {
        err << "sortie shot: " << text.error() << '\n';
        return 1;
    }

    engine::ComponentRegistry registry;
    register_components(registry);
    engine::Log log(forward_to(std::move(log_sink)));
    // A picture is no reason to touch the player's progress: the store is fresh unless named.
    const std::unique_ptr<engine::Store> store = engine::Store::open(options.store.value_or(":memory:"), log);
    Picture picture(request.width, request.height);
    {
        engine::WorldOptions wo;
        wo.assets = assets;
        if (options.seed) wo.seed = *options.seed;
        engine::World world(registry, *store, log, std::move(wo));
        error = bring_to_scene(world, request.scene, request.level, request.seconds);
        if (error.empty() && request.scene == kMissionScene) {
            const game::GameManager* mission = game::find_mission(world);
            if (mission != nullptr && std::stoi(request.level) > mission->levelCount()) {
                error = "level " + request.level + " does not exist; the game has " +
                        std::to_string(mission->levelCount());
            }
        }
        if (!error.empty()) {
            err << "sortie shot: " << error << '\n';
            return 1;
        }
        render_frame(picture, world, text);
    }
    store->commit();
    error = write_png(picture, request.out);
    if (!error.empty()) {
        err << "sortie shot: cannot write " << request.out.string() << ": " << error << '\n';
        return 1;
    }
    out << "sortie shot: " << request.scene << " -> " << request.out.string() << " (" << picture.width() << "x"
        << picture.height() << ")\n";
    return 0;
}

}  // namespace app::render
