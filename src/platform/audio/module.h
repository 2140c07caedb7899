#pragma once
// The audio manager as a module: its component type and the script commands that read what plays.

#include "engine/module.h"

namespace audio {

/// The audio manager's module.
[[nodiscard]] const engine::Module& module();

}  // namespace audio
