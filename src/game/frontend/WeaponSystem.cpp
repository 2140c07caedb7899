#include "game/frontend/WeaponSystem.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/world.h"
#include "game/app/AudioClipFiles.h"
#include "game/app/LangMgr.h"
#include "game/data/Loadout.h"
#include "game/data/SceneName.h"
#include "game/data/SceneObjects.h"
#include "game/data/StaticKey.h"
#include "game/data/saturating.h"
#include "game/frontend/Menu.h"

namespace game {

namespace {

// Stored level at which the upgrade button disappears; an owned weapon at a lower level still
// shows it.
constexpr std::int32_t kTopLevel = 3;
constexpr std::size_t kIndicators = 3;

// The ownership flag the mission reads for a bought weapon; null for an index it reads none of.
const engine::IntKey* OwnershipKey(std::int32_t index) {
    switch (index) {
        case WeaponSlot::ShootGun:
            return &StaticKey::Product_ShootGun;
        case WeaponSlot::MP5:
            return &StaticKey::Product_MP5;
        case WeaponSlot::AK47:
            return &StaticKey::Product_AK47;
        case WeaponSlot::Sniper:
            return &StaticKey::Product_Sniper;
        default:
            return nullptr;
    }
}

// The world's hand-over step, in the world's context under a type of its own.
struct HandOverSlot {
    WeaponSystem::HandOverHook handOver;
};

// The menu controller on the active scene object named "Menu", or null; the store logs its own
// line for a missing one.
Menu* FindMenu(engine::World& world) {
    std::string why;
    return Menu::Find(world, why);
}

}  // namespace

void WeaponSystem::SetHandOverHook(engine::World& world, HandOverHook hook) {
    world.context().get_or_emplace<HandOverSlot>().handOver = std::move(hook);
}

void WeaponSystem::visit_fields(engine::FieldVisitor& v) {
    v.field("CashScreenGame", CashScreenGame);
    v.field("gamecash", gamecash);
    v.field("name", name);
    v.field("weaponDetail", weaponDetail);
    v.field("sprite", sprite);
    v.field("price", price);
    v.field("buyButton", buyButton);
    v.field("upgradeButton", upgradeButton);
    v.field("gunLevel", gunLevel);
    v.field("gunLevelActiveColor", gunLevelActiveColor);
    v.field("gunLevelDeactiveColor", gunLevelDeactiveColor);
    v.field("WeaponOrder", WeaponOrder);
}

void WeaponSystem::visit_handlers(engine::Handlers& h) {
    h.on("UpdateWeaponInformation", [this] { UpdateWeaponInformation(); })
        .on("NextWeapon", [this] { NextWeapon(); })
        .on("PreviousWeapon", [this] { PreviousWeapon(); })
        .on("BuyWeapon", [this] { BuyWeapon(); })
        .on("UpgradeWeapon", [this] { UpgradeWeapon(); })
        .on("closecashscreen", [this] { closecashscreen(); });
}

void WeaponSystem::on_enable() {
    engine::World& w = world();
    // The standard rifle, which the mission hands out unless a level takes it away.
    w.store().set(StaticKey::indexed(StaticKey::HaseWeapon, WeaponSlot::Rifle), 1);
    if (InMission()) {
        if (gamecash.get() != nullptr) {
            WriteCash(gamecash.get());
        } else {
            w.log().write("WeaponSystem on \"" + object().path() +
                          "\": no cash label (gamecash); the cash is not shown on opening");
        }
    }
    UpdateWeaponInformation();
}

bool WeaponSystem::InMission() const { return world().active_scene() == SceneName::Game; }

// The pointer leads into WeaponOrder itself, so it holds only while that list is left unchanged.
// `position` is written only when the list is not empty.
const weaponDataType::WeaponInformation* WeaponSystem::ShownWeapon(std::int32_t& position) {
    engine::World& w = world();
    if (WeaponOrder.empty()) {
        w.log().write("WeaponSystem on \"" + object().path() + "\": the weapon list (WeaponOrder) is empty");
        return nullptr;
    }
    position = w.store().get(StaticKey::LastWeaponSelected);
    // The sign is tested before the cast to an unsigned size. With four weapons, positions 0 to 3
    // pass, while -1 or 4 is replaced by 0 and stored, so the next read starts from a valid
    // position.
    if (position < 0 || static_cast<std::size_t>(position) >= WeaponOrder.size()) {
        position = 0;
        w.store().set(StaticKey::LastWeaponSelected, position);
    }
    return &WeaponOrder[static_cast<std::size_t>(position)];
}

void WeaponSystem::UpdateWeaponInformation() {
    engine::World& w = world();
    engine::Store& store = w.store();
    std::int32_t position = 0;
    const weaponDataType::WeaponInformation* weapon = ShownWeapon(position);
    if (weapon == nullptr) return;

    if (engine::Text* t = name.get()) t->text = LangMgr::Instance(w).getWord(weapon->name);
    w.log().write(std::string(kRedrawMarker) + weapon->name);
    if (engine::Text* t = weaponDetail.get()) t->text = weapon->weaponDetail;
    if (engine::Image* i = sprite.get()) i->sprite = weapon->sprite;
    if (engine::Text* t = price.get()) t->text = std::to_string(weapon->price);

    const bool owned = store.get(StaticKey::indexed(StaticKey::HaseWeapon, weapon->index)) != 0;
    const std::int32_t level = store.get(StaticKey::indexed(StaticKey::TAVN_Weapon_Level, weapon->index));
    engine::show(buyButton, !owned);
    engine::show(upgradeButton, owned && level < kTopLevel);
    ColourLevelBar(level);

    if (!InMission()) {
        if (Menu* menu = FindMenu(w)) {
            menu->UpdateCash();
        } else {
            w.log().write(
                "WeaponSystem: no active object \"Menu\" with the menu controller; its cash labels "
                "are not refreshed");
        }
        return;
    }
    std::string missing;
    engine::Text* text = find_mission_cash_label(w, missing);
    if (text == nullptr) {
        w.log().write("WeaponSystem: " + missing + "; the weapon screen's cash is not shown");
        return;
    }
    WriteCash(text);
}

// For level 2 the counters at positions 0, 1 and 2 are 1, 0 and -1, so only the middle indicator
// is inactive. Level 0 gives -1, -2 and -3, and level 4 gives 3, 2 and 1; neither reaches zero, so
// all three are active.
bool WeaponSystem::IndicatorActive(std::int32_t level, std::int32_t position) {
    // 64 bits: a stored level at the 32-bit limits must not wrap the counter.
    const std::int64_t counter = static_cast<std::int64_t>(level) - 1 - position;
    return counter != 0;
}

void WeaponSystem::ColourLevelBar(std::int32_t level) {
    engine::GameObject* bar = gunLevel.get();
    if (bar == nullptr) return;
    for (std::size_t i = 0; i < kIndicators; ++i) {
        engine::GameObject* indicator = bar->child(i);
        engine::Image* image = indicator != nullptr ? indicator->get<engine::Image>() : nullptr;
        if (image == nullptr) {
            world().log().write("WeaponSystem: the level bar \"" + bar->path() + "\" has no Image at child " +
                                std::to_string(i));
            // One faulty child does not stop the remaining indicators from being coloured.
            continue;
        }
        image->color =
            IndicatorActive(level, static_cast<std::int32_t>(i)) ? gunLevelActiveColor : gunLevelDeactiveColor;
    }
}

// `label` must not be null; callers check it first.
void WeaponSystem::WriteCash(engine::Text* label) {
    label->text = std::to_string(world().store().get(StaticKey::GameCash));
}

void WeaponSystem::PlayButtonSound() {
    if (AudioClipFiles* audio = AudioClipFiles::instance(world())) audio->PlayUIButtonSound();
}

void WeaponSystem::ShowPosition(std::int32_t position) {
    // Stored before the redraw, which takes the position from the store and not from this
    // argument.
    world().store().set(StaticKey::LastWeaponSelected, position);
    UpdateWeaponInformation();
}

void WeaponSystem::NextWeapon() {
    PlayButtonSound();
    std::int32_t position = 0;
    if (ShownWeapon(position) == nullptr) return;
    // A non-null weapon means the list has at least one entry, so size() - 1 cannot wrap below
    // zero.
    const auto last = static_cast<std::int32_t>(WeaponOrder.size() - 1);
    // With four weapons, position 3 goes to 0; with a single weapon the position stays 0.
    ShowPosition(position + 1 > last ? 0 : position + 1);
}

void WeaponSystem::PreviousWeapon() {
    PlayButtonSound();
    std::int32_t position = 0;
    if (ShownWeapon(position) == nullptr) return;
    const auto last = static_cast<std::int32_t>(WeaponOrder.size() - 1);
    // With four weapons, position 0 goes to 3.
    ShowPosition(position - 1 < 0 ? last : position - 1);
}

void WeaponSystem::BuyWeapon() {
    PlayButtonSound();
    engine::World& w = world();
    engine::Store& store = w.store();
    std::int32_t position = 0;
    const weaponDataType::WeaponInformation* weapon = ShownWeapon(position);
    if (weapon == nullptr) return;
    const std::int32_t cash = store.get(StaticKey::GameCash);
    if (cash >= weapon->price) {
        // The cash, the flags and the mission's hand-over land in one frame's commit.
        store.set(StaticKey::GameCash, saturate_int32(static_cast<std::int64_t>(cash) - weapon->price));
        if (const engine::IntKey* owned = OwnershipKey(weapon->index)) store.set(*owned, 1);
        store.set(StaticKey::indexed(StaticKey::HaseWeapon, weapon->index), 1);
        if (InMission()) {
            const HandOverSlot* slot = w.context().find<HandOverSlot>();
            if (slot == nullptr || !slot->handOver || !slot->handOver(w)) {
                w.log().write(
                    "WeaponSystem: no active object \"GameManager\" with the mission controller; the "
                    "weapon is handed over at the next mission");
            }
        }
    } else {
        ShowNotEnoughCash();
    }
    UpdateWeaponInformation();
}

// The mission has its screen linked directly in CashScreenGame, while the menu scene's screen is
// reached through Menu, so each branch logs its own missing piece.
void WeaponSystem::ShowNotEnoughCash() {
    engine::World& w = world();
    if (InMission()) {
        if (engine::GameObject* screen = CashScreenGame.get()) {
            screen->set_active(true);
        } else {
            w.log().write("WeaponSystem on \"" + object().path() +
                          "\": no not-enough-cash screen (CashScreenGame); it is not shown");
        }
        return;
    }
    Menu* menu = FindMenu(w);
    if (menu == nullptr || menu->moreCashScreen.get() == nullptr) {
        w.log().write(
            "WeaponSystem: no active object \"Menu\" with a more-cash screen (moreCashScreen); it is "
            "not shown");
        return;
    }
    menu->moreCashScreen->set_active(true);
}

void WeaponSystem::UpgradeWeapon() {
    PlayButtonSound();
    engine::Store& store = world().store();
    std::int32_t position = 0;
    const weaponDataType::WeaponInformation* weapon = ShownWeapon(position);
    if (weapon == nullptr) return;
    const std::int32_t cash = store.get(StaticKey::GameCash);
    if (cash < weapon->price) {
        // Too little cash changes nothing in the store and, unlike BuyWeapon, opens no screen;
        // only the store's own label is rewritten.
        if (gamecash.get() != nullptr) WriteCash(gamecash.get());
    } else {
        const std::int32_t k = weapon->index;
        // Each key is built once because it serves both the read and the write of its value.
        const auto levelKey = StaticKey::indexed(StaticKey::TAVN_Weapon_Level, k);
        const auto damageKey = StaticKey::indexed(StaticKey::TAVN_Weapon_Damage, k, weapon->damage);
        const auto forceKey = StaticKey::indexed(StaticKey::TAVN_Weapon_Force, k, weapon->force);
        // The subtraction is done in 64 bits before being brought back to 32. Cash 500 at price
        // 300 leaves 200.
        store.set(StaticKey::GameCash, saturate_int32(static_cast<std::int64_t>(cash) - weapon->price));
        store.set(levelKey, saturating_add(store.get(levelKey), 1));
        // Adds the catalogue's damage to the stored total: 40 stored and 20 in the catalogue give
        // 60. A total at the 32-bit limit stays there instead of wrapping.
        store.set(damageKey, saturating_add(store.get(damageKey), weapon->damage));
        store.set(forceKey, saturating_add(store.get(forceKey), weapon->force));
    }
    UpdateWeaponInformation();
}

// Changes only the screen's visibility, so no redraw follows; the menu scene's moreCashScreen is
// not touched.
void WeaponSystem::closecashscreen() {
    PlayButtonSound();
    if (engine::GameObject* screen = CashScreenGame.get()) {
        screen->set_active(false);
        return;
    }
    world().log().write("WeaponSystem on \"" + object().path() +
                        "\": no not-enough-cash screen (CashScreenGame); nothing to close");
}

}  // namespace game
