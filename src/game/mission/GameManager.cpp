#include "game/mission/GameManager.h"

// The controller is one class over several files, one per topic:
//   GameManager.cpp          fields, handlers, queries, start and the per-frame step
//   GameManager_setup.cpp    set-up of a level from its record and layout, CheckPlayerWeapon
//   GameManager_screens.cpp  the in-mission buttons: pause, objective panel, weapon screen
//   GameManager_end.cpp      the end of a mission: end calls, end screens, scoring
//   GameManager_loading.cpp  leaving the mission: next level, restart, main menu, loading bar
//   GameManager_adverts.cpp  the advert requests' helpers, the health pack button, the offers

#include <string>

#include "engine/world.h"
#include "game/app/label_text.h"
#include "game/data/GameData.h"
#include "game/data/StaticKey.h"
#include "game/mission/GameManager_shared.h"

namespace game {

using mission_shared::WeaponOf;

namespace {

constexpr float kRegenerationCutoff = 90.0f;  ///< above this the framework's regeneration is stopped

}  // namespace

// ---- Fields and handlers ----

void GameManager::visit_fields(engine::FieldVisitor& v) {
    v.field("player", player);
    v.field("sniper", sniper);
    v.field("m4", m4);
    v.field("mp5", mp5);
    v.field("shootGun", shootGun);
    v.field("ak47", ak47);
    v.field("grenade", grenade);
    v.field("gameUi", gameUi);
    v.field("gunSwitchButton", gunSwitchButton);
    v.field("grenadeText", grenadeText);
    v.field("healthpackText", healthpackText);
    v.field("levelTimeText", levelTimeText);
    v.field("levelObjective", levelObjective);
    v.field("levelCompleteScreen", levelCompleteScreen);
    v.field("levelFaildScreen", levelFaildScreen);
    v.field("pauseScreen", pauseScreen);
    v.field("loadingScreen", loadingScreen);
    v.field("weaponScreen", weaponScreen);
    v.field("slider", slider);
    v.field("progressText", progressText);
    v.field("allLevels", allLevels);
    v.field("enemyRefrance", enemyRefrance);
    v.field("healthRefrance", healthRefrance);
    v.field("ammoRefrance", ammoRefrance);
    v.field("grenadeRefrance", grenadeRefrance);
    v.field("m4Refrance", m4Refrance);
    v.field("minefrance", minefrance);
    v.field("explosiveBarrelRefrance", explosiveBarrelRefrance);
    v.field("destinationPointRefrance", destinationPointRefrance);
    v.field("levelEnemyCountText", levelEnemyCountText);
    v.field("bulletsAmmoCountText", bulletsAmmoCountText);
    v.field("bulletsLeftCountText", bulletsLeftCountText);
    v.field("levelNo", levelNo);
    v.field("levelEnemyCount", levelEnemyCount);
    v.field("levelResources", levelResources);
    v.field("levelDescriptionText", levelDescriptionText);
    v.field("joystick", joystick);
    v.field("fireButton", fireButton);
    v.field("cam", cam);
    v.field("camWeapon", camWeapon);
    v.field("healthPackButton", healthPackButton);
    v.field("pauseButtonClick", pauseButtonClick);
    v.field("enemyKill", enemyKill);
    v.field("enemyKillBounesText", enemyKillBounesText);
    v.field("levelBounesText", levelBounesText);
    v.field("totleScoreText", totleScoreText);
    v.field("timeLeft", timeLeft);
}

void GameManager::visit_handlers(engine::Handlers& h) {
    h.on("PauseGame", [&] { PauseGame(); })
        .on("ResumeGame", [&] { ResumeGame(); })
        .on("ObjectiveContinue", [&] { ObjectiveContinue(); })
        .on("ShowObjective", [&] { ShowObjective(); })
        .on("WeaponScreen", [&] { WeaponScreen(); })
        .on("BacktoGame", [&] { BacktoGame(); })
        .on("WeaponReload", [&] { WeaponReload(); })
        .on("NextLevel", [&] { NextLevel(); })
        .on("LevelRestart", [&] { LevelRestart(); })
        .on("GoToMainMenu", [&] { GoToMainMenu(); })
        .on("CashPackAds", [&] { CashPackAds(); })
        .on("HealthPackAds", [&] { HealthPackAds(); })
        .on("DoubleYourReward", [&] { DoubleYourReward(); })
        // Public operations that other objects call; named here so scripts can call them too.
        .on("CheckPlayerWeapon", [&] { CheckPlayerWeapon(); })
        .on("LevelComplete", [&] { LevelComplete(); })
        .on("LevelFaild", [&] { LevelFaild(); });
}

// ---- Queries ----

std::int32_t GameManager::levelCount() const {
    const engine::GameObject* levels = allLevels.get();
    return levels != nullptr ? static_cast<std::int32_t>(levels->child_count()) : 0;
}

fps::PlayerController* GameManager::playerController() const { return playerController_.get(); }

fps::WeaponSet* GameManager::weaponSet() const { return weaponSet_.get(); }

engine::GameObject* GameManager::Layout() const {
    engine::GameObject* levels = allLevels.get();
    if (levels == nullptr || levelNumber_ < 1) return nullptr;
    return levels->child(static_cast<std::size_t>(levelNumber_ - 1));
}

const LevelDataType::LevelInformation* GameManager::LevelRecord() {
    const GameData* data = GameData::instance(world());
    const LevelDataType::LevelInformation* record =
        data != nullptr ? data->findLevelInformation(levelNumber_ - 1) : nullptr;
    if (record == nullptr && !recordMissingLogged_) {
        recordMissingLogged_ = true;
        if (data == nullptr) {
            world().log().write("GameManager: no level catalogue (GameData) is registered; level " + levelNo +
                                " plays without a record: no flags, no ammunition, no bonus, time 0");
        } else {
            world().log().write("GameManager: the level catalogue holds " +
                                std::to_string(data->allLevelInformation.size()) + " records and none for level " +
                                levelNo + "; it plays without a record: no flags, no ammunition, no bonus, time 0");
        }
    }
    return record;
}

// ---- Start ----

void GameManager::start() { SetUpLevel(); }

// ---- Every frame ----

void GameManager::ClockStep() {
    if (timeLeft < 1.0f) {
        write_text(levelTimeText.get(), "00");
        LevelFaild();
        return;
    }
    timeLeft -= static_cast<float>(world().time().delta);
    write_text(levelTimeText.get(), time_text(timeLeft).view());
}

void GameManager::update() {
    // Labels are rewritten only when their text changes: a frame where nothing moved allocates
    // nothing, and the label reads the same as if it had been written again.
    ClockStep();

    fps::WeaponSet* weapons = weaponSet_.get();
    fps::Weapon* current = weapons != nullptr ? weapons->current() : nullptr;
    if (current == nullptr) return;  // a weapon set holding no weapon ends the display step here
    write_text(bulletsAmmoCountText.get(), decimal(current->ammo).view());
    write_text(bulletsLeftCountText.get(), decimal(current->bulletsLeft).view());

    if (const fps::Weapon* grenades = WeaponOf(grenade)) write_text(grenadeText.get(), decimal(grenades->ammo).view());

    write_text(healthpackText.get(), decimal(world().store().get(StaticKey::UserHealthPack)).view());

    RefreshHealthPackButton();

    if (fps::PlayerController* controller = playerController_.get();
        controller != nullptr && controller->hitPoints > kRegenerationCutoff) {
        controller->healthRegeneration = false;
    }
}

}  // namespace game
