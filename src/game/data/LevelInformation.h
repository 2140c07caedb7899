#pragma once
// One record of the level catalogue, set in the scene file of the catalogue's object and never
// written by code. Level n is the record at position n - 1.

#include <cstdint>
#include <string>

#include "engine/fields.h"

namespace game::LevelDataType {

struct LevelInformation {
    std::string levelNo;                   ///< the number as text; informational, lookups go by position
    std::string levelDescription;          ///< objective text, an English key of the dictionary
    std::int32_t levelM4Ammo = 0;          ///< rifle ammunition at mission start
    std::int32_t levelGrenadeAmmo = 0;     ///< grenades at mission start
    float LevelTime = 0.0f;                ///< time limit, seconds
    bool noWeapons = false;                ///< starts unarmed: no rifle, weapon slot 0, bought weapons not applied
    bool sniperMode = false;               ///< sniper rifle in hand, fire button instead of stick, far cameras
    bool lowHealth = false;                ///< starts with 10 hit points
    bool premiumWeapon = false;            ///< the rifle is replaced by a random shotgun, MP5 or AK47
    bool grenadeMode = false;              ///< no rifle, 100 grenades
    bool escapeMode = false;               ///< a destination point is placed; reaching it wins
    std::int32_t levelCompleteBounes = 0;  ///< cash paid when the mission is won

    void visit_fields(engine::FieldVisitor& v) {
        v.field("levelNo", levelNo);
        v.field("levelDescription", levelDescription);
        v.field("levelM4Ammo", levelM4Ammo);
        v.field("levelGrenadeAmmo", levelGrenadeAmmo);
        v.field("LevelTime", LevelTime);
        v.field("noWeapons", noWeapons);
        v.field("sniperMode", sniperMode);
        v.field("lowHealth", lowHealth);
        v.field("premiumWeapon", premiumWeapon);
        v.field("grenadeMode", grenadeMode);
        v.field("escapeMode", escapeMode);
        v.field("levelCompleteBounes", levelCompleteBounes);
    }

    [[nodiscard]] const std::string& getLevelNo() const { return levelNo; }
    [[nodiscard]] const std::string& getLevelDescription() const { return levelDescription; }
    [[nodiscard]] std::int32_t getLevelM4Ammo() const { return levelM4Ammo; }
    [[nodiscard]] std::int32_t getLevelGrenadeAmmo() const { return levelGrenadeAmmo; }
    /// True when the level has no weapons (`noWeapons`).
    [[nodiscard]] bool getWeaponStatus() const { return noWeapons; }
    [[nodiscard]] bool getSniperStatus() const { return sniperMode; }
};

}  // namespace game::LevelDataType
