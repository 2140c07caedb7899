#include "platform/fps/ammo_readout.h"

#include "platform/fps/fps.h"

namespace fps {

void AmmoReadout::visit_fields(engine::FieldVisitor& v) {
    v.field("weapons", weapons);
    v.field("spare", spare);
    v.field("magazine", magazine);
    v.field("spareLabel", spareLabel);
    v.field("magazineLabel", magazineLabel);
}

bool AmmoReadout::counts_rounds(WeaponSet* set) {
    const Weapon* in_hand = set != nullptr ? set->current() : nullptr;
    return in_hand != nullptr && !in_hand->melee;
}

void AmmoReadout::follow() {
    const bool on = counts_rounds(weapons.get());
    for (const engine::ObjectRef* ref : {&spare, &magazine, &spareLabel, &magazineLabel}) engine::show(*ref, on);
}

}  // namespace fps
