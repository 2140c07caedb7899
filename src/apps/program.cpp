#include "apps/program.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "apps/demo.h"
#include "apps/log_file.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/window.h"
#include "apps/window_script.h"
#include "engine/registry.h"
#include "engine/script.h"
#include "engine/store.h"
#include "engine/text.h"
#include "engine/world.h"
#include "game/modules.h"

namespace app {

namespace {

// Both arms are wrapped in the same shared_ptr type so that the conditional has a single type
// whatever the two factories return.
std::shared_ptr<engine::LogSink> open_log_sink(const Options& o) {
    return o.log ? std::shared_ptr<engine::LogSink>(engine::Log::file_sink(*o.log))
                 : std::shared_ptr<engine::LogSink>(engine::Log::stderr_sink());
}

// The window's log: its own file in the state folder (the terminal that started a game is no
// place for its marker lines), and the terminal as well with --verbose. The errors the program
// writes itself reach the terminal either way.
std::shared_ptr<engine::LogSink> open_play_log_sink(const Options& o, std::ostream& err) {
    const std::filesystem::path file = log_file::default_path();
    if (o.log || file.empty()) return open_log_sink(o);
    bool on_file = false;
    std::unique_ptr<engine::LogSink> sink = log_file::rotating_sink(file, log_file::kCapBytes, &on_file);
    // A file that could not be opened already sends its lines here, and said so.
    if (!on_file) return sink;
    if (o.verbose) return log_file::both(std::move(sink), engine::Log::stderr_sink());
    err << "sortie play: the log is in " << file.string() << " (--verbose shows it here too)\n";
    return sink;
}

int run_script_command(const Options& o, const std::filesystem::path& assets, std::ostream& out, std::ostream& err) {
    if (o.args.empty()) {
        err << "sortie script: name one or more scenario files\n";
        return 2;
    }
    engine::ScriptOptions so;
    so.modules = script_modules();
    so.assets = assets;
    if (o.seed) so.seed = *o.seed;
    so.store = o.store;
    so.settings = world_settings(o);
    so.log_sink = open_log_sink(o);
    // The store's own line about lost progress reaches standard error through the log, unless
    // the log goes to a file.
    if (o.log) so.unsaved_lines = &err;
    return engine::run_scripts(o.args, so, out);
}

}  // namespace

// An --assets path is returned as given, without a look at whether it exists; only the installed
// folder is probed. An empty exe_dir skips that probe, which would otherwise be taken relative to
// the working directory.
std::filesystem::path choose_assets(const Options& options, const std::filesystem::path& exe_dir) {
    if (options.assets) return *options.assets;
    if (!exe_dir.empty()) {
        const auto installed = exe_dir / ".." / "share" / "sortie" / "assets";
        std::error_code ec;
        // The error_code overload answers false instead of throwing when the folder cannot be
        // examined, so the default below is used. Normalising works on the text alone:
        // /opt/bin/../share/sortie/assets becomes /opt/share/sortie/assets.
        if (std::filesystem::is_directory(installed, ec)) return installed.lexically_normal();
    }
    return engine::WorldOptions{}.assets;
}

namespace {

int run_parsed(const std::vector<std::string>& words, const std::filesystem::path& exe_dir, std::ostream& out,
               std::ostream& err) {
    const Options o = parse_options(words);
    if (!o.error.empty()) {
        err << "sortie: " << engine::shown(o.error) << "\n" << usage();
        return 2;
    }
    const std::optional<std::string>& level = o.level;
    const std::optional<double>& seconds = o.seconds;
    if (level && o.command != "demo" && o.command != "play" && o.command != "shot") {
        err << "sortie: --level goes with demo, play and shot only\n";
        return 2;
    }
    if (seconds && o.command != "shot") {
        err << "sortie: --seconds goes with shot only\n";
        return 2;
    }
    if (o.verbose && o.command != "play") {
        err << "sortie: --verbose goes with play only\n";
        return 2;
    }
    if (o.record && o.command != "play") {
        err << "sortie: --record goes with play only\n";
        return 2;
    }
    if (o.bot && o.command != "shot") {
        err << "sortie: --bot goes with shot only\n";
        return 2;
    }
    if (!o.press.empty() && o.command != "shot") {
        err << "sortie: --press goes with shot only\n";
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
        if (level && !demo::valid_level(*level)) {
            err << "sortie demo: --level takes a level's two digits (01, 02, ...), not \"" << engine::shown(*level) << "\"\n";
            return 2;
        }
        return demo::run_demo_command(o, level.value_or("01"), assets, open_log_sink(o), out, err);
    }
    if (o.command == "play") {
        if (!o.args.empty()) {
            err << "sortie play: takes no arguments\n";
            return 2;
        }
        if (level && !demo::valid_level(*level)) {
            err << "sortie play: --level takes a level's two digits (01, 02, ...), not \"" << engine::shown(*level) << "\"\n";
            return 2;
        }
        if (const std::string why = window::video_unavailable(); !why.empty()) {
            err << "sortie play: no video display here (" << why << ")\n";
            if (o.check) return 1;
            err << "sortie play: running the headless demo instead\n";
            if (o.record) err << "sortie play: the demo is not recorded: --record records the window\n";
            return demo::run_demo_command(o, level.value_or("01"), assets, open_log_sink(o), out, err);
        }
        std::string font_error;
        const std::filesystem::path font = render::find_font(font_error);
        if (font.empty()) {
            err << "sortie play: " << font_error << "\n";
            return 1;
        }
        if (const render::TextRenderer text(font); !text.ok()) {
            err << "sortie play: " << text.error() << "\n";
            return 1;
        }
        if (o.check) return 0;
        // With no state folder to keep it in, the log stays on the terminal, as --verbose has it.
        Options play = o;
        if (!o.log && log_file::default_path().empty()) play.verbose = true;
        return window::run_play_command(play, level, assets, open_play_log_sink(play, err), out, err);
    }
    if (o.command == "shot") {
        if (o.args.size() != 2) {
            err << "sortie shot: name a scene and the PNG file to write: sortie shot SCENE OUT.png\n";
            return 2;
        }
        render::ShotRequest request;
        request.scene = o.args[0];
        request.out = o.args[1];
        if (level) request.level = *level;
        if (seconds) request.seconds = *seconds;
        request.presses = o.press;
        request.bot = o.bot;
        return render::run_shot_command(o, request, assets, open_log_sink(o), out, err);
    }
    if (o.command.empty()) {
        err << usage();
    } else {
        err << "sortie: unknown command \"" << engine::shown(o.command) << "\"\n" << usage();
    }
    return 2;
}

}  // namespace

int run_program(const std::vector<std::string>& words, const std::filesystem::path& exe_dir, std::ostream& out,
                std::ostream& err) {
    // Options, paths, scene names and stored texts reach the terminal in these lines: escaped,
    // none of them can move its cursor or retitle it.
    engine::EscapingStream safe_out(out);
    engine::EscapingStream safe_err(err);
    return run_parsed(words, exe_dir, safe_out, safe_err);
}

}  // namespace app
