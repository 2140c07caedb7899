#pragma once
// Start-up, the dictionary, the audio controller, the analytics stub and the labels' number
// formats, as a module.

#include "engine/module.h"

namespace game {

[[nodiscard]] const engine::Module& app_module();

}  // namespace game
