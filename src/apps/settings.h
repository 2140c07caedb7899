#pragma once
// The desktop player's own settings, kept in a file of their own apart from the game's progress:
// how the mouse turns the view, the loudness of music and of effects, full screen and the window's
// size. The window's options screen changes them, applies them at once and keeps them.
//
// The file is JSON, every key optional (a key left out keeps its default):
//   {"mouseSensitivity": 0.15, "invertLook": false, "musicVolume": 1, "effectsVolume": 1,
//    "fullscreen": false, "windowWidth": 1280, "windowHeight": 720}
// A file that cannot be read, is no JSON object, or holds a value of the wrong kind or out of its
// range is refused whole: the defaults are used and one line says which file and why.

#include <filesystem>
#include <optional>
#include <string>

namespace engine {
class World;
}

namespace app::settings {

struct Settings {
    float mouse_sensitivity = 0.15f;  ///< degrees of view per pixel of mouse travel
    bool invert_look = false;         ///< moving the mouse up tilts the view down
    float music_volume = 1.0f;        ///< 0..1, on top of what the game sets
    float effects_volume = 1.0f;      ///< 0..1, the shots, hits and the buttons' clicks
    bool fullscreen = false;
    int window_width = 1280, window_height = 720;  ///< the window's size when not full screen

    bool operator==(const Settings&) const = default;
};

/// The ranges a file's values must keep to.
inline constexpr float kMinSensitivity = 0.01f, kMaxSensitivity = 2.0f;
inline constexpr int kMinWindowWidth = 320, kMaxWindowWidth = 7680;
inline constexpr int kMinWindowHeight = 240, kMaxWindowHeight = 4320;

/// `$XDG_CONFIG_HOME/sortie/settings.json`, else `$HOME/.config/sortie/settings.json` (an unset or
/// empty variable, or a relative one as the XDG rules say, counts as absent); empty when neither
/// gives a folder.
[[nodiscard]] std::filesystem::path path_from(const char* xdg_config_home, const char* home);
/// The same from this process's environment.
[[nodiscard]] std::filesystem::path default_path();

/// What a read found: the settings, and when the file was refused, the one line that says why
/// ("settings: FILE ...; the defaults are used"). A file that is not there is no error.
struct Loaded {
    Settings settings;
    std::string error;
};
/// `named` is how the line names the file (its path when empty).
[[nodiscard]] Loaded load(const std::filesystem::path& file, const std::string& named = {});
/// The settings from a file's text; `error` says what is wrong (and the settings are the defaults).
[[nodiscard]] Settings parse(const std::string& text, std::string& error);
/// The file's text for `s`, one key a line.
[[nodiscard]] std::string to_json(const Settings& s);

/// Writes the settings whole or not at all (a file beside it, then renamed over it), making the
/// folder. False with `error` set when they could not be kept.
bool save(const std::filesystem::path& file, const Settings& s, std::string& error);

/// The music and effects volumes reach the world's audio manager as the player's own, on top of
/// what the game sets, which they leave alone.
void apply_volumes(engine::World& world, const Settings& s);

}  // namespace app::settings
