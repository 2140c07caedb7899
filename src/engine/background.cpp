/*
 * Ties the probe registry to the world's context, so it belongs to that world.
 */
#include "engine/background.h"

#include "engine/world.h"

namespace engine {

BackgroundWork& BackgroundWork::of(World& world) { return world.context().get_or_emplace<BackgroundWork>(); }

}  // namespace engine
