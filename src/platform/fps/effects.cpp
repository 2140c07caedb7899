#include "platform/fps/effects.h"

#include <deque>
#include <utility>

#include "engine/world.h"

namespace fps {

namespace {

// A deque: a listener added while the others hear an event leaves them where they are, so each is
// called in place rather than copied for every event.
struct EffectListeners {
    std::deque<EffectListener> listeners;
};

}  // namespace

void listen_to_effects(engine::World& world, EffectListener listener) {
    world.context().get_or_emplace<EffectListeners>().listeners.push_back(std::move(listener));
}

void raise_effect(engine::World& world, std::string_view name, engine::Vec3 where, std::string_view variant) {
    EffectListeners* table = world.context().find<EffectListeners>();
    if (table == nullptr) return;
    const Effect effect{name, variant, where};
    // By index: a listener may add another while it hears this one.
    for (std::size_t i = 0; i < table->listeners.size(); ++i) table->listeners[i](effect);
}

}  // namespace fps
