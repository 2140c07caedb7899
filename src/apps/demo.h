#pragma once
// The headless demo: the whole game booted from its first scene and played by a bot as a new
// player would: the start-up, the menu, level selection, a mission won, the weapon store with the
// cash won, and the next level.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
    std::string level = "01";  ///< two digits: the level button tapped in the first level selection
    /// Scaled seconds the start-up may take to reach the menu (the splash takes a few).
    double startup_seconds = 120.0;
    /// Seconds of simulated time (frames of 1/60 s) after which the demo gives up.
    double game_seconds = 3600.0;
};

enum class Outcome {
    completed,   ///< a level won, a weapon bought with its cash, and the next level won
    gave_up,     ///< the bot stopped on its way (message says why: a level lost too often)
    unfinished,  ///< not completed within the time given
    failed,      ///< the game could not be brought to the menu (message says why)
};

/// One mission the bot saw to its end screen.
struct MissionPlayed {
    std::string level;
    bool won = false;
    std::string how;     ///< lost: "killed" or "out of time"
    double seconds = 0;  ///< scaled seconds of play from set-up to the end call
};

struct DemoResult {
    Outcome outcome = Outcome::failed;
    std::string level;                             ///< the first level played
    std::vector<MissionPlayed> missions;           ///< in the order played
    std::string bought;                            ///< the weapon bought, or ""
    std::int32_t price = 0;                        ///< what it cost
    std::vector<std::string> weapons;              ///< owned at the end, in the store's order
    std::int32_t cash_before = 0, cash_after = 0;  ///< "GameCash" as the menu first showed and at the end
    long long frames = 0;                          ///< frames run, the start-up's included
    std::string message;                           ///< failed, gave up: why
    engine::SaveReport saved;                      ///< what the demo's store could not save when it closed

    /// The levels won, in order, a level won twice listed twice.
    [[nodiscard]] std::vector<std::string> levels_won() const;
    /// Simulated seconds: the frames run, at 1/60 s each.
    [[nodiscard]] double seconds() const;
};

/// True for a level number as the menu stores it: exactly two digits, not "00".
[[nodiscard]] bool valid_level(std::string_view level);

/// Runs the demo in a session of its own over `modules` (the game's).
[[nodiscard]] DemoResult run_demo(engine::Modules modules, const DemoOptions& options);

/// The closing line, for example "demo: completed; levels won 01, 02; bought Shotgun for 1000;
/// weapons owned Shotgun, M4; cash 500 -> 745; 3130 frames, 52.2 s simulated".
[[nodiscard]] std::string summary(const DemoResult& result);

/// `sortie demo`: the demo with the program's options (the store, the seed, the assets), its log
/// going to `log_sink`; the closing line to `out`, a reason it could not run to `err`. Returns the
/// exit status: 0 when the demo completed and its store saved every frame, else 1.
int run_demo_command(const Options& options, const std::string& level, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err);

}  // namespace app::demo
