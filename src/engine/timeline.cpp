#include "engine/timeline.h"

#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

void Timeline::visit_fields(FieldVisitor& v) {
    v.field("seconds", seconds);
    v.field("onEnd", onEnd);
}

void Timeline::visit_handlers(Handlers& h) {
    h.on("Restart", [&] { Restart(); });
}

void Timeline::on_enable() {
    elapsed_ = 0.0f;
    playing_ = true;
}

void Timeline::on_disable() { playing_ = false; }

void Timeline::Restart() {
    if (playing_) elapsed_ = 0.0f;
}

void Timeline::update() {
    if (!playing_) return;
    elapsed_ += static_cast<float>(world().time().delta);
    // Slack for the sum of float steps: 3 s of 1/60 s steps may fall short of 3 by a hair.
    if (elapsed_ + 1e-5f < seconds) return;
    playing_ = false;
    // The bindings may hide this object or destroy it; nothing of it is touched after them.
    run_bindings(world(), onEnd, "timeline " + object().path());
}

}  // namespace engine
