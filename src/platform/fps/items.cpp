#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/world.h"
#include "platform/fps/effects.h"
#include "platform/fps/fps.h"

namespace fps {

namespace {

constexpr std::string_view kPickUp = "PickUpItem";

// Adds in 64 bits and caps the result, so a nearly full count cannot wrap to a negative one:
// 2147483600 plus 100 gives 2147483647. A negative addition counts as zero, so a pickup never
// takes rounds away.
std::int32_t add_rounds(std::int32_t have, std::int32_t more) {
    const auto sum = static_cast<std::int64_t>(have) + std::max<std::int32_t>(0, more);
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

// The message is for this item now: it is addressed to pickups, this component has not
// answered before, and it is switched on. A root already marked for destruction by a sibling
// component still lets this one answer.
bool answers(const engine::Component& item, bool taken, std::string_view message) {
    return message == kPickUp && !taken && item.enabled() && item.object().active_in_hierarchy();
}

PlayerController* player_on(engine::GameObject* argument) {
    return argument != nullptr ? argument->get_in_children<PlayerController>() : nullptr;
}

// The player the argument names, else the world's; these items do not need the argument.
PlayerController* any_player(engine::Component& item, engine::GameObject* argument) {
    if (PlayerController* p = player_on(argument)) return p;
    return item.world().find_component<PlayerController>();
}

WeaponSet* weapons_of(engine::Component& item, engine::GameObject* argument) {
    PlayerController* p = any_player(item, argument);
    // A dead player looks the same to callers as no player, so ammunition, grenade and weapon
    // items log a refusal for one, whereas HealthItem returns silently.
    if (p == nullptr || p->dead()) return nullptr;
    return p->weapon_set();
}

void refuse(engine::Component& item, std::string_view why) {
    item.world().log().write(std::string(item.type_name()) + " " + item.object().path() + ": " + std::string(why));
}

// The item is taken: heard where it lay, then gone. `what` tells the kinds apart for listeners.
void take_away(engine::Component& item, std::string_view what) {
    raise_effect(item.world(), "pickup", item.object().position(), what);
    if (!item.object().pending_destroy()) item.world().destroy(item.object());
}

}  // namespace

void HealthItem::visit_fields(engine::FieldVisitor& v) { v.field("amount", amount); }

void HealthItem::on_message(std::string_view name, engine::GameObject* argument) {
    if (!answers(*this, taken_, name)) return;
    PlayerController* player = player_on(argument);
    if (player == nullptr) return refuse(*this, "PickUpItem without a player controller on the argument");
    if (player->dead()) return;
    taken_ = true;
    player->heal(amount, true);
    take_away(*this, "health");
}

void AmmoItem::visit_fields(engine::FieldVisitor& v) { v.field("rounds", rounds); }

void AmmoItem::on_message(std::string_view name, engine::GameObject* argument) {
    if (!answers(*this, taken_, name)) return;
    WeaponSet* set = weapons_of(*this, argument);
    if (set == nullptr) return refuse(*this, "PickUpItem finds no living player with a weapon set");
    taken_ = true;
    for (std::size_t i = 0; i < set->size(); ++i) {
        Weapon* w = set->at(i);
        if (w->hasWeapon && w->magazine > 0 && !w->grenade && !w->melee) w->ammo = add_rounds(w->ammo, rounds);
    }
    take_away(*this, "ammo");
}

void GrenadeItem::visit_fields(engine::FieldVisitor& v) { v.field("count", count); }

void GrenadeItem::on_message(std::string_view name, engine::GameObject* argument) {
    if (!answers(*this, taken_, name)) return;
    WeaponSet* set = weapons_of(*this, argument);
    Weapon* grenade = set != nullptr ? set->grenade_weapon() : nullptr;
    if (grenade == nullptr) return refuse(*this, "PickUpItem finds no living player with a grenade weapon");
    taken_ = true;
    grenade->ammo = add_rounds(grenade->ammo, count);
    take_away(*this, "grenade");
}

void WeaponItem::visit_fields(engine::FieldVisitor& v) {
    v.field("weaponIndex", weaponIndex);
    v.field("rounds", rounds);
}

void WeaponItem::on_message(std::string_view name, engine::GameObject* argument) {
    if (!answers(*this, taken_, name)) return;
    WeaponSet* set = weapons_of(*this, argument);
    Weapon* w = set != nullptr && weaponIndex >= 0 ? set->at(static_cast<std::size_t>(weaponIndex)) : nullptr;
    if (w == nullptr) return refuse(*this, "PickUpItem finds no weapon at weaponIndex " + std::to_string(weaponIndex));
    taken_ = true;
    w->hasWeapon = true;
    w->ammo = add_rounds(w->ammo, rounds);
    if (w->magazine > 0 && !w->grenade && !w->melee) {
        // Picked up loaded: the magazine fills at once, without a reload's wait.
        w->cancel_reload();
        const std::int32_t taken = std::min(std::max(0, w->magazine - w->bulletsLeft), w->ammo);
        w->bulletsLeft += taken;
        w->ammo -= taken;
    }
    set->select(weaponIndex);
    take_away(*this, "weapon");
}

}  // namespace fps
