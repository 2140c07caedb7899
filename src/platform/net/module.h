#pragma once
// The HTTP client as a module: each world gets its client, and its "http" probe of background
// work, when the world is made.

#include "engine/module.h"

namespace net {

/// The HTTP client's module.
[[nodiscard]] const engine::Module& module();

}  // namespace net
