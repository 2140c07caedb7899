#pragma once
// The headless demo: the game booted from its first scene, the start-up run to the menu, a level
// chosen in the menu's place, and a bot that plays the mission through the shooter framework's
// input, as a player at the controls would.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "apps/options.h"
#include "engine/log.h"
#include "engine/module.h"
#include "engine/session.h"
#include "engine/world.h"

namespace app::demo {

// ---- The whole demo ----

struct DemoOptions {
    /// The world the demo plays in; its store is the demo's own (memory) unless told otherwise,
    /// so a demo never touches a player's progress by accident.
    engine::SessionOptions session;
    std::string level = "01";  ///< two digits
    /// Scaled seconds the start-up may take to reach the menu (the splash takes a few).
    double startup_seconds = 120.0;
    /// Scaled seconds of the mission after which the demo gives up.
    double mission_seconds = 600.0;
};

enum class Outcome {
    won,         ///< the complete screen showed
    lost,        ///< the failed screen showed
    unfinished,  ///< neither within the time given
    failed,      ///< the game could not be brought to the mission (message says why)
};

struct DemoResult {
    Outcome outcome = Outcome::failed;
    std::string level;
    double seconds = 0;                            ///< scaled mission time to the end call (or to giving up)
    std::int32_t cash_before = 0, cash_after = 0;  ///< "GameCash" as the mission began and ended
    std::string message;                           ///< failed: why; lost: how ("killed", "out of time")
    engine::SaveReport saved;                      ///< what the demo's store could not save when it closed
};

/// True for a level number as the menu stores it: exactly two digits, not "00".
[[nodiscard]] bool valid_level(std::string_view level);

/// Runs the demo in a session of its own over `modules` (the game's).
[[nodiscard]] DemoResult run_demo(engine::Modules modules, const DemoOptions& options);

/// The closing line: "demo: level 01 won in 73.4 s, cash 500 -> 745" and the like.
[[nodiscard]] std::string summary(const DemoResult& result);

/// `sortie demo`: the demo with the program's options (the store, the seed, the assets), its log
/// going to `log_sink`; the closing line to `out`, a reason it could not run to `err`. Returns the
/// exit status: 0 when the mission was won and its store saved every frame, else 1.
int run_demo_command(const Options& options, const std::string& level, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err);

}  // namespace app::demo
