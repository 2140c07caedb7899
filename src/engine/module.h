#pragma once
// A module is what one subsystem brings into a world: its component types, its scenario-script
// commands, the per-world hooks and services it installs, and the stored keys it reads and
// writes. A program lists its modules once and hands the list to every Session, so adding a
// subsystem is one folder and one line in that list, and nothing is registered process-wide.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store.h"

namespace engine {

class ComponentRegistry;
class ScriptCommands;
class World;

struct Module {
    std::string_view name;
    /// Registers the component types that scene files may name.
    void (*components)(ComponentRegistry& registry) = nullptr;
    /// Adds the module's scenario-script commands.
    void (*script_commands)(ScriptCommands& commands) = nullptr;
    /// Installs per-world hooks and services; runs when a world is made, before its first scene,
    /// in the order of the module list.
    void (*on_world)(World& world) = nullptr;
    /// Adds the stored keys the module reads or writes.
    void (*keys)(std::vector<KeyDeclaration>& keys) = nullptr;
};

using Modules = std::span<const Module>;

/// The engine's own module: widgets, colliders, cameras, sound receivers, and the engine-level
/// script commands (set-up, time, input, checks and read-outs).
[[nodiscard]] const Module& engine_module();

}  // namespace engine
