#include "engine/show_with.h"

namespace engine {

void ShowWith::visit_fields(FieldVisitor& v) {
    v.field("source", source);
    v.field("target", target);
    v.field("invert", invert);
}

void ShowWith::follow() {
    const GameObject* s = source.get();
    GameObject* t = target.get();
    if (s == nullptr || t == nullptr) return;
    t->set_active(s->active_in_hierarchy() != invert);
}

}  // namespace engine
