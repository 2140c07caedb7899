#include "apps/program.h"

#include <memory>
#include <system_error>

#include "apps/boot.h"
#include "apps/game_hooks.h"
#include "apps/log_forward.h"
#include "apps/script.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/world.h"

namespace app {

namespace {

std::shared_ptr<engine::LogSink> open_log_sink(const Options& o) {
    return o.log ? std::shared_ptr<engine::LogSink>(engine::Log::file_sink(*o.log))
                 : std::shared_ptr<engine::LogSink>(engine::Log::stderr_sink());
}

int run_demo(const Options& o, const std::filesystem::path& assets, std::ostream& out, std::ostream& err) {
    engine::ComponentRegistry registry;
    register_components(registry);
    engine::Log log(forward_to(open_log_sink(o)));
    const std::unique_ptr<engine::Store> store = engine::Store::open(engine::Store::choose_path(o.store), log);
    int status = 0;
    {
        engine::WorldOptions wo;
        wo.assets = assets;
        if (o.seed) wo.seed = *o.seed;
        engine::World world(registry, *store, log, std::move(wo));
        if (std::string error = boot_first_scene(world); !error.empty()) {
            err << "sortie demo: " << error << '\n';
            status = 1;
        } else {
            for (int i = 0; i < kDemoFrames; ++i) world.tick();
            out << "demo: " << kDemoFrames << " frames run; the scene is " << world.active_scene() << '\n';
        }
    }
    // The world's last callbacks may still write: commit once it is gone.
    store->commit();
    return status;
}

int run_script_command(const Options& o, const std::filesystem::path& assets, std::ostream& out, std::ostream& err) {
    if (o.args.empty()) {
        err << "sortie script: name one or more scenario files\n";
        return 2;
    }
    ScriptOptions so;
    so.assets = assets;
    if (o.seed) so.seed = *o.seed;
    so.store = o.store;
    so.log_sink = open_log_sink(o);
    return run_scripts(o.args, so, out);
}

}  // namespace

std::filesystem::path choose_assets(const Options& options, const std::filesystem::path& exe_dir) {
    if (options.assets) return *options.assets;
    if (!exe_dir.empty()) {
        const auto installed = exe_dir / ".." / "share" / "sortie" / "assets";
        std::error_code ec;
        if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    }
    return engine::WorldOptions{}.assets;
}

int run_program(const std::vector<std::string>& words, const std::filesystem::path& exe_dir, std::ostream& out,
                std::ostream& err) {
    const Options o = parse_options(words);
    if (!o.error.empty()) {
        err << "sortie: " << o.error << "\n" << usage();
        return 2;
    }
    if (o.help) {
        out << usage();
        return 0;
    }
    if (o.check && o.command != "play") {
        err << "sortie: --check goes with play only\n";
        return 2;
    }
    const std::filesystem::path assets = choose_assets(o, exe_dir);

    if (o.command == "script") return run_script_command(o, assets, out, err);
    if (o.command == "demo") {
        if (!o.args.empty()) {
            err << "sortie demo: takes no arguments\n";
            return 2;
        }
        return run_demo(o, assets, out, err);
    }
    if (o.command == "play") {
        err << "sortie play: the window build is not available in this build\n";
        if (o.check) return 1;
        err << "sortie play: running the headless demo instead\n";
        return run_demo(o, assets, out, err);
    }
    if (o.command == "shot") {
        err << "sortie shot: rendering a scene to a picture is not available in this build\n";
        return 1;
    }
    if (o.command.empty()) {
        err << usage();
    } else {
        err << "sortie: unknown command \"" << o.command << "\"\n" << usage();
    }
    return 2;
}

}  // namespace app
