#pragma once
// `sortie shot SCENE OUT.png`: the game booted headless, brought to a scene, and one frame of it
// rendered to a PNG file. Needs no display.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/options.h"
#include "engine/frame_driver.h"
#include "engine/log.h"
#include "engine/session.h"
#include "engine/world.h"

namespace app::render {

struct ShotRequest {
    std::string scene;
    std::filesystem::path out;
    std::string level = "01";  ///< two digits; used for the mission scene
    double seconds = 1.0;      ///< of game time run in the scene before the picture is taken
    /// "Object.Handler" each (Object: a name, or a component type's name), run in order once the
    /// scene is up and its first frame has run, before the `seconds` are: a way to a screen that
    /// only a button opens.
    std::vector<std::string> presses;
    /// The demo's bot plays the mission through the `seconds`, so the picture shows a fight.
    bool bot = false;
    int width = 1280, height = 720;
};

/// Boots the first scene; for another scene runs one frame (so the first scene's objects start),
/// stores `level` as the level to play when `scene` is the mission scene, and loads `scene`. Then
/// runs `seconds` of frames there, all through the session's frame driver. "" on success, else
/// why the scene was not reached. A level the game does not have is the caller's to refuse
/// first (app::levels::refuse), before the session opens a store.
[[nodiscard]] std::string bring_to_scene(engine::Session& session, std::string_view scene, std::string_view level,
                                         double seconds);

/// Runs whole frames of 1/60 s covering `seconds` (none for a negative time).
void run_seconds(engine::FrameDriver& driver, double seconds);

/// Runs each "Object.Handler" of `presses` in order, as a script's `call` does. "" on success,
/// else why one could not run (nothing after it runs).
[[nodiscard]] std::string run_presses(engine::World& world, const std::vector<std::string>& presses);

/// `sortie shot`: the request's scene in a world of its own (the store in memory unless --store
/// names one), its picture written to the request's file. Returns the exit status: 0 when the
/// file was written, 1 when the scene, the level, the font or the file failed (`err` says why).
int run_shot_command(const Options& options, const ShotRequest& request, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err);

}  // namespace app::render
