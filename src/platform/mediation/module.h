#pragma once
// The advert mediation stand-in as a module: the script commands that steer its policies and
// check its requests, its consent key, and the background work of an advert on screen.

#include "engine/module.h"

namespace mediation {

/// The advert mediation package's module.
[[nodiscard]] const engine::Module& module();

}  // namespace mediation
