#pragma once
// The game's stored keys and its level and weapon catalogues, as a module.

#include "engine/module.h"

namespace game {

/// The catalogue component and every stored key the game declares.
[[nodiscard]] const engine::Module& data_module();

}  // namespace game
