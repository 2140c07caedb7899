#pragma once
// `sortie play --record FILE`: what the player does at the window, written down as a scenario
// script that `sortie script FILE` replays headless to the same end. The file starts with the
// seed, the stored keys as the play began and the start; then, frame by frame, the player's input
// (`input move`, `input turn`, `input look`, `input fire`, `input zoom`), the buttons clicked
// (`tap PATH`) and the keys pressed (`key ACTION`), with `frames N` between; each mission's end
// screen is checked where it showed, and a play that closes normally ends the file with checks of
// the scene, the stored keys and the end screens as they were.
// Every line reaches the file as it is written, so a play cut short leaves a valid script.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "platform/fps/fps.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace app {

class Recording {
public:
    /// Opens (truncates) `path` for writing; `error` says why not when the result is false.
    bool open(const std::filesystem::path& path, std::string& error);
    [[nodiscard]] bool is_open() const { return out_.is_open(); }

    /// The head of the script, before the game boots: the seed, every key the modules declare as
    /// `session`'s store holds it now, and the start (`start`, or `start-at` the mission of
    /// `level`).
    void begin(engine::Session& session, std::uint64_t seed, const std::optional<std::string>& level);

    /// Before a frame runs: the player's input for it, and the mouse's look (degrees) already
    /// applied through PlayerController::look. Lines only for what changed.
    void before_frame(engine::World& world, float look_yaw, float look_pitch);
    /// A frame ran. When a mission's end screen has just shown, a check of it follows, so that
    /// the replay is held to every mission's end, not only to where the play closed.
    void after_frame(engine::World& world);
    /// A click at the window pressed this button (between frames).
    void tap(engine::World& world, const engine::GameObject& button);
    /// A key pressed the binding `action` of the topmost screen (between frames).
    void key(std::string_view action);

    /// The play closed normally: the checks of the end as the world stands now, then the file is
    /// closed. Nothing more is written after this.
    void finish(engine::World& world, engine::Session& session);

    /// What the file holds so far, followed by the checks that finish would write now, without
    /// closing it: a play that goes on can be handed over as a script that replays to this point
    /// (the page offers its recording so). Empty when no recording is open.
    [[nodiscard]] std::string text_so_far(engine::World& world, engine::Session& session) const;

    /// The most a recording writes: what a script file may hold, less room for its closing checks.
    static constexpr std::uintmax_t kMaxBytes = (std::uintmax_t{1} << 20) - 16 * 1024;
    /// Waiting frames are written out at least this often, so a play cut short keeps nearly all.
    static constexpr std::uint64_t kFramesPerLine = 60;

private:
    void line(const std::string& text);
    /// The closing checks of the play as the world stands now.
    [[nodiscard]] std::vector<std::string> end_checks(engine::World& world, engine::Session& session) const;
    void flush_frames();

    std::filesystem::path path_;
    std::ofstream out_;
    std::uintmax_t written_ = 0;
    bool full_ = false;
    std::uint64_t frames_ = 0;  ///< frames run since the last line
    fps::PlayerController::Input last_{};
    engine::Handle player_{};  ///< the controller the last input lines were for
    bool have_player_ = false;
    bool end_shown_ = false;  ///< the mission's end screen was up after the last frame
};

/// A float written so that reading it back gives the same float.
[[nodiscard]] std::string exact(float value);

}  // namespace app
