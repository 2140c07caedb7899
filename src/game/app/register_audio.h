#pragma once
// The audio component types that scene files may name.

#include "engine/registry.h"

namespace game {

/// Registers the audio controller (AudioClipFiles) and the audio manager's own component.
void register_app_audio(engine::ComponentRegistry& registry);

}  // namespace game
