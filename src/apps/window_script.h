#pragma once
// The window's controls in scenario scripts: what a player does at the window (a key, the window
// losing focus, a controller's button) fed through the window's own controls, and the player's
// settings file read and applied as the window reads it. The program's script command runs with
// these beside the game's modules.
//
//   window focus lost|gained    the window loses or regains the focus
//   window key NAME             a key at the window: escape, enter, alt+enter, r, q, g, h, b,
//                               tab, f2, f11
//   window pad BUTTON           a controller's button: a, b, x, y, back, start, lb, rb, up,
//                               down, left, right
//   settings load FILE          the settings file (a relative FILE starts at the script's folder),
//                               applied: a file refused says so in the log and the defaults apply
//   expect-setting NAME VALUE   the setting in effect at the window: mouse-sensitivity,
//                               invert-look, music-volume, effects-volume, fullscreen, window-size
//
// From the first of these on, the window's controls are plugged into the script's frames as the
// window plugs them: they set the player's input each frame, as in play. Nothing here writes a
// settings file.

#include "engine/module.h"

namespace app {

/// The window's module: script commands only.
[[nodiscard]] const engine::Module& window_module();
/// The game's modules, then the window's: what `sortie script` runs with.
[[nodiscard]] engine::Modules script_modules();

}  // namespace app
