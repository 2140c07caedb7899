#pragma once
// `sortie play`: the game in an SDL window, drawn by the software renderer, run in fixed steps
// of 1/60 s, played with mouse and keyboard.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "apps/options.h"
#include "engine/log.h"

namespace app::window {

/// "" when SDL can open a video display here; otherwise SDL's reason.
[[nodiscard]] std::string video_unavailable();

/// Plays the game from its first scene in a window until it is closed. The store is the
/// player's progress (--store, else the default file). With a `level` (two digits) the window
/// opens on that level's mission, right after the first scene's first frame, instead of going
/// through the menu. Returns the exit status: 0 after a normal close, 1 when the window, the font
/// or the first scene could not be had (`err` says why).
int run_play_command(const Options& options, const std::optional<std::string>& level,
                     const std::filesystem::path& assets, std::shared_ptr<engine::LogSink> log_sink, std::ostream& out,
                     std::ostream& err);

}  // namespace app::window
