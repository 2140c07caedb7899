#pragma once
// Advertising and the native bridge: the advert wrapper, as a module.

#include "engine/module.h"

namespace game {

[[nodiscard]] const engine::Module& ads_module();

}  // namespace game
