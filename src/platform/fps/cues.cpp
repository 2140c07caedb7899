#include "platform/fps/cues.h"

#include <vector>

#include "engine/ui.h"
#include "engine/world.h"
#include "platform/fps/effects.h"

namespace fps {

namespace {

struct HurtMemory {
    std::deque<Hurt> hurts;
};

void forget_old_hurts(std::deque<Hurt>& hurts, double now) {
    while (!hurts.empty() && (hurts.size() > kHurtMemory || now - hurts.front().real_time > kHurtMemorySeconds)) {
        hurts.pop_front();
    }
}

void hear_cue(engine::World& world, const Effect& effect) {
    if (effect.name == "player_hurt") {
        auto& memory = world.context().get_or_emplace<HurtMemory>();
        memory.hurts.push_back({effect.where, world.time().real_time});
        forget_old_hurts(memory.hurts, world.time().real_time);
    }
    // One listener for every component, found when the event is raised: a component that dies
    // leaves nothing behind in the world's listeners.
    // Gathered first: a binding may show, hide or create what the walk would visit.
    std::vector<OnEffect*> hearing;
    for (OnEffect* on : world.view<OnEffect>()) {
        if (on->effect == effect.name) hearing.push_back(on);
    }
    for (OnEffect* on : hearing) {
        if (on->is_active_and_enabled()) engine::run_bindings(world, on->run, "OnEffect " + on->object().path());
    }
}

}  // namespace

std::deque<Hurt> recent_hurts(const engine::World& world) {
    const HurtMemory* memory = world.context().find<HurtMemory>();
    if (memory == nullptr) return {};
    std::deque<Hurt> hurts = memory->hurts;
    forget_old_hurts(hurts, world.time().real_time);
    return hurts;
}

void OnEffect::visit_fields(engine::FieldVisitor& v) {
    v.field("effect", effect);
    v.field("run", run);
}

void install_cues(engine::World& world) {
    listen_to_effects(world, [&world](const Effect& effect) { hear_cue(world, effect); });
}

}  // namespace fps
