#pragma once
// The Android bridge stand-in as a module: the engine's player class in each world (whose static
// field holds the host activity), and the script commands that steer and read the host.

#include "engine/module.h"

namespace android {

/// The Android bridge's module.
[[nodiscard]] const engine::Module& module();

}  // namespace android
