#pragma once
// One record of the weapon catalogue, held by the weapon store in browsing order and set in its
// scene file. A record's position in that list is not its `index`.

#include <cstdint>
#include <string>

#include "engine/fields.h"

namespace game::weaponDataType {

struct WeaponInformation {
    std::int32_t index = 0;    ///< position in the mission's weapon set; suffix of the per-weapon keys
    std::string name;          ///< display name, an English key of the dictionary
    std::string weaponDetail;  ///< description, shown untranslated
    std::string sprite;        ///< picture shown in the store (a sprite name)
    std::int32_t price = 0;    ///< cash for buying it, and for each upgrade step
    std::int32_t damage = 0;   ///< added to the stored damage by each upgrade step
    std::int32_t force = 0;    ///< added to the stored force by each upgrade step

    void visit_fields(engine::FieldVisitor& v) {
        v.field("index", index);
        v.field("name", name);
        v.field("weaponDetail", weaponDetail);
        v.field("sprite", sprite);
        v.field("price", price);
        v.field("damage", damage);
        v.field("force", force);
    }
};

}  // namespace game::weaponDataType
