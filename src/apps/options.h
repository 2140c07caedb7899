#pragma once
// The `sortie` program's common options, accepted before or after the subcommand.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    std::string command;                    ///< play, demo, script, shot; "" when none was given
    std::vector<std::string> args;          ///< the subcommand's own words (script files, ...)
    std::optional<std::string> store;       ///< --store PATH
    std::optional<std::uint64_t> seed;      ///< --seed N
    std::optional<std::string> log;         ///< --log PATH
    std::optional<std::string> assets;      ///< --assets DIR
    std::optional<std::string> level;       ///< --level NN: the mission of demo, play and shot
    std::optional<double> seconds;          ///< --seconds S: how long shot plays before its picture
    std::vector<std::string> press;         ///< --press Object.Handler, repeatable: shot runs them in order
    std::optional<std::string> record;      ///< --record FILE: play writes what the player does as a script
    std::optional<std::string> config_url;  ///< --config-url URL: the configuration service
    std::optional<std::string> config_ca;   ///< --config-ca FILE: CA certificates to check it by
    /// --host-command CMD: the host application is this program, started without a shell
    std::optional<std::string> host_command;
    bool verbose = false;  ///< --verbose: play writes its log to the terminal as well as its file
    bool bot = false;    ///< shot --bot: the demo's bot plays the mission through the seconds before the picture
    bool help = false;
    bool check = false;  ///< play --check: only tell whether the window build is there
    std::string error;   ///< set when the words could not be read
};

[[nodiscard]] Options parse_options(const std::vector<std::string>& words);
[[nodiscard]] std::string usage();

/// The settings every world of the program gets (engine::WorldOptions::settings): the
/// configuration service from --config-url, else from `env_config_url` (SORTIE_CONFIG_URL), and
/// --config-ca, and the host program from --host-command.
[[nodiscard]] std::map<std::string, std::string, std::less<>> world_settings(
    const Options& options, const std::optional<std::string>& env_config_url);
/// The same with SORTIE_CONFIG_URL read from the environment.
[[nodiscard]] std::map<std::string, std::string, std::less<>> world_settings(const Options& options);

}  // namespace app
