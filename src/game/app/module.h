#pragma once
// Start-up, the dictionary and the audio controller, as a module.

#include "engine/module.h"

namespace game {

[[nodiscard]] const engine::Module& app_module();

}  // namespace game
