#pragma once
// The one list of what the game is made of. A new subsystem is a folder with a module entry
// point and one line in modules.cpp.

#include "engine/module.h"

namespace game {

/// Every module, in the order their registrations and per-world hooks run: the engine's widgets,
/// the platform stand-ins, then the game's own subsystems.
[[nodiscard]] engine::Modules modules();

}  // namespace game
