#include "game/ads/Const.h"

#include "engine/world.h"

namespace game {

Const::Switches& Const::switches(engine::World& world) { return world.context().get_or_emplace<Switches>(); }

Const::Service& Const::service(engine::World& world) { return world.context().get_or_emplace<Service>(); }

std::string Const::SERVER_URL(const engine::World& world) {
    const Service* s = world.context().find<Service>();
    if (s == nullptr || s->base.empty()) return {};
    std::string base = s->base;
    // The whole endpoint is used as it is given; a base gets the path added once.
    const std::string_view path = std::string_view(base).substr(0, base.find_first_of("?#"));
    if (path.ends_with(SERVER_PATH)) return base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(SERVER_PATH);
}

}  // namespace game
