#pragma once
// The advertising and native bridge subsystem as a module: the command bridge and the advert
// wrapper, with their script commands.

#include "engine/module.h"

namespace game {

[[nodiscard]] const engine::Module& ads_module();

}  // namespace game
