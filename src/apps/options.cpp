#include "apps/options.h"

#include "game/ads/RemoteConfig.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace app {

Options parse_options(const std::vector<std::string>& words) {
    Options o;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= words.size()) {
                o.error = w + " needs a value";
                return;
            }
            into = words[++i];
        };
        if (w == "--help" || w == "-h") {
            o.help = true;
        } else if (w == "--verbose") {
            o.verbose = true;
        } else if (w == "--check") {
            o.check = true;
        } else if (w == "--store") {
            value(o.store);
            // An empty path would be taken for the current folder.
            if (o.store && o.store->empty()) o.error = "--store needs a path; \"\" is empty";
        } else if (w == "--log") {
            value(o.log);
        } else if (w == "--assets") {
            value(o.assets);
        } else if (w == "--config-url") {
            value(o.config_url);
        } else if (w == "--config-ca") {
            value(o.config_ca);
        } else if (w == "--host-command") {
            value(o.host_command);
            if (o.host_command && o.host_command->find_first_not_of(" \t") == std::string::npos) {
                o.error = "--host-command needs a command line";
            }
        } else if (w == "--level") {
            value(o.level);
        } else if (w == "--record") {
            value(o.record);
        } else if (w == "--press") {
            std::optional<std::string> binding;
            value(binding);
            if (binding) {
                const auto dot = binding->rfind('.');
                if (dot == std::string::npos || dot == 0 || dot + 1 == binding->size()) {
                    o.error = "--press takes Object.Handler, not \"" + *binding + "\"";
                } else {
                    o.press.push_back(*binding);
                }
            }
        } else if (w == "--bot") {
            o.bot = true;
        } else if (w == "--seconds") {
            std::optional<std::string> text;
            value(text);
            if (text) {
                char* end = nullptr;
                const double v = std::strtod(text->c_str(), &end);
                if (text->empty() || end != text->c_str() + text->size() || !std::isfinite(v) || v < 0 || v > 3600) {
                    o.error = "--seconds takes a number of seconds from 0 to 3600, not \"" + *text + "\"";
                } else {
                    o.seconds = v;
                }
            }
        } else if (w == "--seed") {
            std::optional<std::string> text;
            value(text);
            if (text) {
                std::uint64_t n = 0;
                const auto* end = text->data() + text->size();
                const auto [p, ec] = std::from_chars(text->data(), end, n);
                if (ec != std::errc() || p != end) {
                    o.error = "--seed takes a whole number, not \"" + *text + "\"";
                } else {
                    o.seed = n;
                }
            }
        } else if (w.size() > 2 && w.compare(0, 2, "--") == 0 && o.command != "script") {
            o.error = "unknown option " + w;
        } else if (o.command.empty()) {
            o.command = w;
        } else {
            o.args.push_back(w);
        }
        if (!o.error.empty()) break;
    }
    return o;
}

std::string usage() {
    return "usage: sortie [options] COMMAND [args]\n"
           "commands:\n"
           "  play [--level NN] the game in a window, from the start-up through the menu, or\n"
           "                    straight into level NN's mission; without a display, the\n"
           "                    headless demo instead (level NN, default 01); --record FILE\n"
           "                    writes what the player does as a script that replays it\n"
           "  demo [--level NN] the whole game headless: the start-up, then a bot plays level NN\n"
           "                    (default 01); exits 0 when the bot wins\n"
           "  script FILE...    run scenario scripts headless\n"
           "  shot SCENE OUT.png [--level NN] [--seconds S] [--press Object.Handler]... [--bot]\n"
           "                    render a scene headless to a 1280x720 PNG picture: the game\n"
           "                    booted, brought to SCENE (Game plays level NN, default 01), its\n"
           "                    first frame run, each --press handler run in order (as a\n"
           "                    script's call), then S seconds run there (default 1), played\n"
           "                    by the demo's bot with --bot; the\n"
           "                    store is in memory unless --store names one\n"
           "options (before or after the command):\n"
           "  --store PATH      the progress store (\":memory:\" keeps nothing); scripts use a\n"
           "                    fresh store in memory for each file unless it is given\n"
           "  --seed N          seed of the random generator\n"
           "  --log PATH        write the log to a file instead of standard error (play: instead\n"
           "                    of its own file, $XDG_STATE_HOME/sortie/log.txt)\n"
           "  --verbose         play: the log to standard error as well as to its file\n"
           "  --assets DIR      the assets folder\n"
           "  --config-url URL  the configuration service that the switch request asks: its\n"
           "                    base (https://HOST, to which /s/SwitchingState.aspx is added)\n"
           "                    or that whole endpoint; plain http only to this machine, for\n"
           "                    tests; else SORTIE_CONFIG_URL; with neither, the request\n"
           "                    changes nothing\n"
           "  --config-ca FILE  CA certificates (PEM) to check the service's certificate\n"
           "                    against instead of the system's, for tests\n"
           "  --host-command CMD\n"
           "                    the host application is the program CMD (its words split as a\n"
           "                    shell would, but run without one): each command message goes\n"
           "                    to its standard input as a line, and each line of its standard\n"
           "                    output is a result message; without it a simulated host answers\n"
           "  --help            this text\n"
           "  play --check      exit 0 only when a window can be opened here (a video\n"
           "                    display and a font with Chinese glyphs, or SORTIE_FONT)\n";
}

// Takes the environment's value as a parameter, so the result depends on the arguments alone. A
// setting that was not given has no entry in the map.
std::map<std::string, std::string, std::less<>> world_settings(const Options& options,
                                                               const std::optional<std::string>& env_config_url) {
    std::map<std::string, std::string, std::less<>> out;
    // The option wins over the environment. An empty variable counts as unset, while an empty
    // --config-url is still stored and keeps the variable from being used.
    if (options.config_url) {
        out.emplace(game::kConfigUrlSetting, *options.config_url);
    } else if (env_config_url && !env_config_url->empty()) {
        out.emplace(game::kConfigUrlSetting, *env_config_url);
    }
    if (options.config_ca) out.emplace(game::kConfigCaSetting, *options.config_ca);
    if (options.host_command) out.emplace("host-command", *options.host_command);
    return out;
}

std::map<std::string, std::string, std::less<>> world_settings(const Options& options) {
    const char* env = std::getenv("SORTIE_CONFIG_URL");
    // getenv returns null for an unset variable, and a std::string must not be built from null, so
    // that case becomes nullopt.
    return world_settings(options, env == nullptr ? std::nullopt : std::optional<std::string>(env));
}

}  // namespace app
