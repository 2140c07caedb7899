/*
 * Builds per-world settings on first use and derives the service endpoint from them at each call.
 */
#include "game/ads/Const.h"

#include "engine/world.h"

namespace game {

Const::Switches& Const::switches(engine::World& world) { return world.context().get_or_emplace<Switches>(); }

Const::Service& Const::service(engine::World& world) { return world.context().get_or_emplace<Service>(); }

std::string Const::SERVER_URL(const engine::World& world) {
    // Looks up without creating, as the world is const.
    const Service* s = world.context().find<Service>();
    if (s == nullptr || s->base.empty()) return {};
    // SERVER_PATH brings its own slash: "host//" becomes "host/s/...".
    std::string base = s->base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(SERVER_PATH);
}

}  // namespace game
