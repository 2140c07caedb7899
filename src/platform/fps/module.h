#pragma once
// The shooter framework as a module: its component types and the script commands that play the shooter's part (kills,
// damage, contacts).

#include "engine/module.h"

namespace fps {

/// The shooter framework's module.
[[nodiscard]] const engine::Module& module();

}  // namespace fps
