#pragma once
// The mission: its controller, the small level behaviours, and the steps it installs into the
// shooter framework, as a module.

#include "engine/module.h"

namespace game {

[[nodiscard]] const engine::Module& mission_module();

}  // namespace game
