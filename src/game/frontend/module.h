#pragma once
// The front end of the "MainMenu" scene: the menu controller, level selection and the weapon
// store (which also serves inside a mission), as a module.

#include "engine/module.h"

namespace game {

[[nodiscard]] const engine::Module& frontend_module();

}  // namespace game
