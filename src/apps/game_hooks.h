#pragma once
// Where the game plugs into the program. The apps know the engine; everything the game adds (its
// component types, its script commands) comes in through these two calls, so that `play`,
// `demo`, `script` and the tests see the same game.

#include "engine/registry.h"

namespace app {

class ScriptCommands;

/// Registers every component type that scene files may name: the engine's, then the game's.
void register_components(engine::ComponentRegistry& registry);

/// Adds the game's own scenario-script commands (and per-file set-ups) to a table that already
/// holds the engine-level ones.
void register_script_commands(ScriptCommands& commands);

}  // namespace app
