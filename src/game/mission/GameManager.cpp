#include "game/mission/GameManager.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/world.h"
#include "game/app/LangMgr.h"
#include "game/data/GameData.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/data/saturating.h"
#include "game/mission/GameAnalyticsWithFirebase.h"
#include "game/mission/hud_text.h"

namespace game {

namespace {

constexpr double kEndScreenDelay = 2.0;   ///< seconds of play between the end call and the screen
constexpr double kTypingInterval = 0.05;  ///< seconds between two characters of the objective
constexpr float kSniperFarClip = 200.0f;
constexpr float kLowHealthHitPoints = 10.0f;
constexpr std::int32_t kGrenadeModeGrenades = 100;
constexpr float kRegenerationCutoff = 90.0f;  ///< above this the framework's regeneration is stopped

// Positions in the weapon set.
constexpr std::int32_t kUnarmedSlot = 0;
constexpr std::int32_t kShotgunSlot = 3;
constexpr std::int32_t kMp5Slot = 4;
constexpr std::int32_t kAk47Slot = 5;
constexpr std::int32_t kRifleSlot = 6;
constexpr std::int32_t kSniperSlot = 7;

void Show(const engine::ObjectRef& ref, bool on) {
    if (engine::GameObject* o = ref.get()) o->set_active(on);
}

fps::Weapon* WeaponOf(const engine::ObjectRef& ref) {
    engine::GameObject* o = ref.get();
    return o != nullptr ? o->get<fps::Weapon>() : nullptr;
}

void SetHasWeapon(const engine::ObjectRef& ref, bool on) {
    if (fps::Weapon* w = WeaponOf(ref)) w->hasWeapon = on;
}

void SetFarClip(const engine::ObjectRef& ref, float distance) {
    if (engine::GameObject* o = ref.get()) {
        if (auto* camera = o->get<engine::Camera>()) camera->farClip = distance;
    }
}

// Bytes of the UTF-8 code point that starts with `lead`; a stray byte goes out on its own.
std::size_t CodePointLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// The objective text as the player reads it: the dictionary's Chinese for the English key, or
// the key as it is when the dictionary has no entry (or has not been filled yet).
std::string TranslatedText(engine::World& world, const std::string& englishKey) {
    return LangMgr::Instance(world).getWord(englishKey);
}

// Logs each reference of the controller that the scene file left empty, so a broken scene names
// its missing pieces once at set-up instead of failing quietly later.
class MissingReferences final : public engine::FieldVisitor {
public:
    explicit MissingReferences(engine::Log& log) : log_(log) {}
    void field(std::string_view, bool&) override {}
    void field(std::string_view, std::int32_t&) override {}
    void field(std::string_view, float&) override {}
    void field(std::string_view, std::string&) override {}
    void field(std::string_view, engine::Vec3&) override {}
    void field(std::string_view, engine::Color&) override {}
    void field(std::string_view n, engine::ObjectRef& v) override {
        if (!v) missing(n);
    }
    void field(std::string_view n, engine::ComponentRefBase& v) override {
        if (v.object() == nullptr) missing(n);
    }
    void field(std::string_view n, engine::TemplateRef& v) override {
        if (v.empty()) missing(n);
    }
    void field(std::string_view, engine::Bindings&) override {}
    void list(std::string_view, engine::ListAccess&) override {}

private:
    void missing(std::string_view n) {
        log_.write("GameManager: field \"" + std::string(n) + "\" is not set in the scene; its steps are skipped");
    }
    engine::Log& log_;
};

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

// ---- Set-up ----

void GameManager::start() { SetUpLevel(); }

void GameManager::ReportMissingReferences() {
    MissingReferences check(world().log());
    visit_fields(check);
}

std::int32_t GameManager::ReadLevelToPlay() {
    engine::Store& store = world().store();
    // An integer under the key reads as "" here, so it is refused like any other bad text.
    const std::string stored = store.has_key(StaticKey::LevelToPlay) ? store.get_string(StaticKey::LevelToPlay, "")
                                                                     : std::string("01");
    const std::int32_t count = levelCount();
    // Accepted only as the "00" format writes an existing level's number: "01".."09", "10"...
    std::int64_t n = 0;
    bool digits = !stored.empty() && stored.size() <= 9;
    for (char ch : stored) {
        if (ch < '0' || ch > '9') {
            digits = false;
            break;
        }
        n = n * 10 + (ch - '0');
    }
    if (digits && n >= 1 && n <= count && two_digits(n).view() == stored) return static_cast<std::int32_t>(n);
    world().log().write("GameManager: stored LevelToPlay \"" + stored + "\" is not the number of a level (01 to " +
                        std::string(two_digits(count).view()) + "); playing level 01");
    return 1;
}

void GameManager::SpawnGroup(engine::GameObject& layout, std::string_view path, const engine::TemplateRef& templ) {
    engine::GameObject* group = layout.find_path(path);
    if (group == nullptr) {
        world().log().write("GameManager: layout \"" + layout.path() + "\" has no child \"" + std::string(path) +
                            "\"; nothing is placed for it");
        return;
    }
    if (templ.empty()) return;  // reported with the fields at set-up
    // The count is read on every pass; spawning never adds children to the group.
    for (std::size_t i = 0; i < group->child_count(); ++i) {
        const engine::GameObject* marker = group->child(i);
        if (engine::GameObject* spawned = world().instantiate(templ, marker->position(), marker->rotation())) {
            levelResources.emplace_back(spawned);
        }
    }
}

void GameManager::SetUpLevel() {
    engine::World& w = world();
    engine::Store& store = w.store();
    ReportMissingReferences();

    // Advert hook (later): hiding the menu's banner goes here, before anything else is set up.

    // The player's controller and weapon set, found once for the whole mission.
    engine::GameObject* root = player.get();
    engine::GameObject* fpsPlayer = root != nullptr ? root->child("FPS Player") : nullptr;
    engine::GameObject* fpsWeapons = root != nullptr ? root->child("FPS Weapons") : nullptr;
    playerController_.set(fpsPlayer != nullptr ? fpsPlayer->get<fps::PlayerController>() : nullptr);
    weaponSet_.set(fpsWeapons != nullptr ? fpsWeapons->get<fps::WeaponSet>() : nullptr);
    if (root != nullptr && !playerController_) {
        w.log().write("GameManager: \"" + root->path() + "\" has no child \"FPS Player\" with a player controller");
    }
    if (root != nullptr && !weaponSet_) {
        w.log().write("GameManager: \"" + root->path() + "\" has no child \"FPS Weapons\" with a weapon set");
    }
    fps::PlayerController* controller = playerController_.get();
    if (controller != nullptr) controller->autoFire = false;

    // Sound receivers follow the sound setting for the whole mission.
    soundReceivers.clear();
    const bool soundOn = store.get_int(StaticKey::SoundOnOff, 1) != 0;
    if (root != nullptr) {
        for (engine::SoundReceiver* receiver : root->get_all_in_children<engine::SoundReceiver>(false)) {
            soundReceivers.emplace_back(receiver);
        }
        for (const auto& receiver : soundReceivers) {
            if (engine::SoundReceiver* r = receiver.get()) r->set_enabled(soundOn);
        }
    }

    // A restart or next level from an end or pause screen arrives at time scale 0.
    w.time().scale = 1.0f;

    w.log().write("游戏开始=================");

    // Advert hook (later): the start-of-mission interstitial request ("native") goes here,
    // between the start log line and showing the objective.

    // The objective's text is typed at the end of set-up (see there).
    Show(levelObjective, true);

    levelNumber_ = ReadLevelToPlay();
    levelNo = std::string(two_digits(levelNumber_).view());
    recordMissingLogged_ = false;

    levelResources.clear();

    engine::GameObject* layout = Layout();
    engine::GameObject* enemies = layout != nullptr ? layout->child("Enemies") : nullptr;
    if (layout == nullptr) {
        w.log().write("GameManager: \"allLevels\" has no layout for level " + levelNo +
                      "; no player start, no enemies, no pickups");
    } else if (enemies == nullptr) {
        w.log().write("GameManager: layout \"" + layout->path() +
                      "\" has no child \"Enemies\"; the level has no enemies to count or spawn");
    }
    levelEnemyCount = enemies != nullptr ? static_cast<std::int32_t>(enemies->child_count()) : 0;
    write_text(levelEnemyCountText.get(), two_digits(levelEnemyCount).view());

    // Only the level's own layout is shown.
    if (engine::GameObject* levels = allLevels.get()) {
        for (engine::GameObject* each : levels->children()) each->set_active(false);
    }
    if (layout != nullptr) layout->set_active(true);

    if (layout != nullptr && root != nullptr) {
        if (const engine::GameObject* start = layout->child("Player")) {
            root->set_position(start->position());
            root->set_rotation(start->rotation());
            root->set_local_scale(start->local_scale());
        } else {
            w.log().write("GameManager: layout \"" + layout->path() +
                          "\" has no child \"Player\"; the player stays where the scene put him");
        }
    }

    CheckPlayerWeapon();

    // The record's flags, in this order: a later flag wins where two touch one thing.
    static const LevelDataType::LevelInformation kNoRecord{};
    const LevelDataType::LevelInformation* found = LevelRecord();
    const LevelDataType::LevelInformation& level = found != nullptr ? *found : kNoRecord;
    fps::WeaponSet* weapons = weaponSet_.get();
    auto setFirstWeapon = [weapons](std::int32_t index) {
        if (weapons != nullptr) weapons->firstWeaponIndex = index;
    };

    if (level.noWeapons) {
        SetHasWeapon(m4, false);
        if (controller != nullptr) controller->autoFire = false;
        setFirstWeapon(kUnarmedSlot);
    } else {
        SetHasWeapon(m4, true);
        setFirstWeapon(kRifleSlot);
    }

    if (fps::Weapon* rifle = WeaponOf(m4)) rifle->ammo = level.levelM4Ammo;
    if (fps::Weapon* grenades = WeaponOf(grenade)) grenades->ammo = level.levelGrenadeAmmo;

    timeLeft = level.LevelTime;
    write_text(levelTimeText.get(), time_text(timeLeft).view());

    if (level.premiumWeapon) {
        SetHasWeapon(m4, false);
        const int draw = w.random().range(1, 3);
        const engine::ObjectRef& premium = draw == 1 ? shootGun : (draw == 2 ? mp5 : ak47);
        SetHasWeapon(premium, true);
        setFirstWeapon(draw == 1 ? kShotgunSlot : (draw == 2 ? kMp5Slot : kAk47Slot));
    }

    if (level.sniperMode) {
        Show(joystick, false);
        Show(fireButton, true);
        SetHasWeapon(sniper, true);
        setFirstWeapon(kSniperSlot);
        SetFarClip(cam, kSniperFarClip);
        SetFarClip(camWeapon, kSniperFarClip);
        if (controller != nullptr) controller->autoFire = false;
    }

    if (level.lowHealth && controller != nullptr) controller->hitPoints = kLowHealthHitPoints;

    if (level.grenadeMode) {
        SetHasWeapon(m4, false);
        if (controller != nullptr) controller->autoFire = false;
        if (fps::Weapon* grenades = WeaponOf(grenade)) grenades->ammo = kGrenadeModeGrenades;
    }

    // Enemies, each from one of the first two templates.
    if (enemies != nullptr && enemies->child_count() > 0) {
        if (enemyRefrance.empty()) {
            w.log().write("GameManager: \"enemyRefrance\" is empty; no enemies are spawned in layout \"" +
                          layout->path() + "\"");
        } else {
            const int last = enemyRefrance.size() >= 2 ? 1 : 0;
            if (last == 0) {
                w.log().write("GameManager: \"enemyRefrance\" holds one template; every enemy is drawn from it");
            }
            for (std::size_t i = 0; i < enemies->child_count(); ++i) {
                const engine::GameObject* marker = enemies->child(i);
                const auto pick = static_cast<std::size_t>(w.random().range(0, last));
                if (engine::GameObject* enemy = w.instantiate(enemyRefrance[pick], marker->position(), marker->rotation())) {
                    levelResources.emplace_back(enemy);
                }
            }
        }
    }

    // Pickups and objects, group by group.
    if (layout != nullptr) {
        SpawnGroup(*layout, "PickUp/Health", healthRefrance);
        SpawnGroup(*layout, "PickUp/Gun", m4Refrance);
        SpawnGroup(*layout, "PickUp/Ammo", ammoRefrance);
        SpawnGroup(*layout, "PickUp/Grenade", grenadeRefrance);
        SpawnGroup(*layout, "Objects/Mine", minefrance);
        SpawnGroup(*layout, "Objects/ExplosiveBarrel", explosiveBarrelRefrance);
    }

    if (level.escapeMode && layout != nullptr) {
        if (const engine::GameObject* point = layout->child("DestinationPoint")) {
            if (engine::GameObject* spawned =
                    w.instantiate(destinationPointRefrance, point->position(), point->rotation())) {
                levelResources.emplace_back(spawned);
            }
        } else {
            w.log().write("GameManager: layout \"" + layout->path() +
                          "\" has no child \"DestinationPoint\"; the escape level has no destination");
        }
    }

    // A clean slate for the mission's own state.
    stop_all_sequences();
    pauseButtonClick = false;
    enemyKill = 0;

    // The objective typing starts only now, after the stop above: that stop is set-up's clean
    // slate and would otherwise cut the panel's text off before its first character.
    StartObjectiveTyping();
}

void GameManager::CheckPlayerWeapon() {
    const LevelDataType::LevelInformation* record = LevelRecord();
    if (record != nullptr && record->getWeaponStatus()) return;
    const engine::Store& store = world().store();
    const bool ownMp5 = store.get_int(StaticKey::Product_MP5, 0) != 0;
    const bool ownShotgun = store.get_int(StaticKey::Product_ShootGun, 0) != 0;
    const bool ownAk47 = store.get_int(StaticKey::Product_AK47, 0) != 0;
    const bool ownSniper = store.get_int(StaticKey::Product_Sniper, 0) != 0;
    SetHasWeapon(mp5, ownMp5);
    SetHasWeapon(shootGun, ownShotgun);
    SetHasWeapon(ak47, ownAk47);
    SetHasWeapon(sniper, ownSniper);
    if (ownMp5 || ownShotgun || ownAk47 || ownSniper) Show(gunSwitchButton, true);
}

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

    write_text(healthpackText.get(), decimal(world().store().get_int(StaticKey::UserHealthPack, 0)).view());

    // Advert hook (later): the health pack button's visibility goes here, between the health
    // pack label and the regeneration check.

    if (fps::PlayerController* controller = playerController_.get();
        controller != nullptr && controller->hitPoints > kRegenerationCutoff) {
        controller->healthRegeneration = false;
    }
}

// ---- Buttons ----

void GameManager::PauseGame() {
    // Advert hook (later): the rewarded video without reward goes here, before the game freezes.
    world().time().scale = 0.0f;
    Show(gameUi, false);
    Show(pauseScreen, true);
    pauseButtonClick = true;
}

void GameManager::ResumeGame() {
    world().time().scale = 1.0f;
    Show(gameUi, true);
    Show(pauseScreen, false);
    pauseButtonClick = false;
}

void GameManager::ObjectiveContinue() { Show(levelObjective, false); }

void GameManager::ShowObjective() {
    Show(levelObjective, true);
    // Only the objective's own typing is restarted: an end or loading sequence that runs now
    // must not lose its screen, its payment or its scene change to a look at the objective.
    StartObjectiveTyping();
}

void GameManager::WeaponScreen() {
    world().time().scale = 0.0f;
    Show(weaponScreen, true);
}

void GameManager::BacktoGame() {
    Show(weaponScreen, false);
    world().time().scale = 1.0f;
}

void GameManager::WeaponReload() {
    if (fps::WeaponSet* weapons = weaponSet_.get()) {
        if (fps::Weapon* current = weapons->current()) current->reload();
    }
}

// ---- Objective panel ----

void GameManager::StartObjectiveTyping() {
    stop_sequence(kTypingSequence);
    const LevelDataType::LevelInformation* record = LevelRecord();
    std::string text = record != nullptr ? TranslatedText(world(), record->getLevelDescription()) : std::string();
    start_sequence(TypeLevelDescription(std::move(text)), std::string(kTypingSequence));
}

engine::Sequence GameManager::TypeLevelDescription(std::string text) {
    if (engine::Text* label = levelDescriptionText.get()) label->text.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t n =
            std::min(CodePointLength(static_cast<unsigned char>(text[at])), text.size() - at);
        engine::Text* label = levelDescriptionText.get();
        if (label == nullptr) co_return;
        label->text.append(text, at, n);
        // Sound hook (later): the audio controller's typing sound for each character goes here.
        at += n;
        if (at < text.size()) co_await engine::seconds(kTypingInterval);
    }
}

// ---- End of a mission ----

void GameManager::Report(std::string eventName) {
    if (GameAnalyticsWithFirebase* analytics = GameAnalyticsWithFirebase::instance(world())) {
        analytics->LogEvent(std::move(eventName));
    }
}

void GameManager::LevelComplete() {
    // The first end call of a mission decides it. The clock calls LevelFaild on every frame once
    // the time is up, and a death may follow the last kill: those calls are absorbed whole.
    if (missionEnded_) return;
    missionEnded_ = true;
    outcome_ = MissionOutcome::won;
    Report("Level_Complete_" + levelNo);
    start_sequence(WaitForCompleteScreen(), "WaitForCompleteScreen");
}

void GameManager::LevelFaild() {
    if (missionEnded_) return;
    missionEnded_ = true;
    const fps::PlayerController* player = playerController();
    outcome_ = player != nullptr && player->dead() ? MissionOutcome::lost_killed : MissionOutcome::lost_time;
    Report("Level_Faild_" + levelNo);
    start_sequence(WaitForFaildScreen(), "WaitForFaildScreen");
}

engine::Sequence GameManager::WaitForCompleteScreen() {
    // Play goes on meanwhile; a pause freezes this wait, since it counts scaled time.
    co_await engine::seconds(kEndScreenDelay);
    CalculateScore();
    start_sequence(DestroyLevelResources(), "DestroyLevelResources");
    world().time().scale = 0.0f;
    Show(gameUi, false);
    PlayerUiDisable();
    const std::int32_t n = levelNumber_;
    if (n + 1 <= levelCount()) world().store().set_int(StaticKey::LevelCompleteByUser, n);
    world().log().write(kCompleteMarker);
    outcomeShown_ = true;
    // Advert hook (later): the end-of-mission interstitial request ("1") goes here, between the
    // log line and the screen.
    Show(levelCompleteScreen, true);
}

engine::Sequence GameManager::WaitForFaildScreen() {
    co_await engine::seconds(kEndScreenDelay);
    start_sequence(DestroyLevelResources(), "DestroyLevelResources");
    world().time().scale = 0.0f;
    Show(gameUi, false);
    PlayerUiDisable();
    world().log().write(kFaildMarker);
    outcomeShown_ = true;
    // Advert hook (later): the failed-mission interstitial request ("native") goes here, between
    // the log line and the screen.
    Show(levelFaildScreen, true);
}

void GameManager::CalculateScore() {
    const LevelDataType::LevelInformation* record = LevelRecord();
    const std::int32_t bonus = record != nullptr ? record->levelCompleteBounes : 0;
    const std::int32_t total = saturating_add(bonus, enemyKill);
    engine::Store& store = world().store();
    store.set_int(StaticKey::GameCash, saturating_add(store.get_int(StaticKey::GameCash, 0), total));
    write_text(levelBounesText.get(), decimal(bonus).view());
    write_text(enemyKillBounesText.get(), decimal(enemyKill).view());
    // The double-reward offer reads this label back as an integer: it holds the plain number.
    write_text(totleScoreText.get(), decimal(total).view());
}

engine::Sequence GameManager::DestroyLevelResources() {
    co_await engine::seconds(0);  // the next frame, even at time scale 0
    for (const engine::ObjectRef& resource : levelResources) {
        if (engine::GameObject* o = resource.get()) world().destroy(*o);
    }
}

void GameManager::PlayerUiDisable() {
    if (fps::PlayerController* controller = playerController_.get()) {
        Show(controller->painFlash, false);
        Show(controller->crosshair, false);
        Show(controller->hitMarker, false);
    }
}

// ---- Leaving the mission ----

void GameManager::NextLevel() {
    // Advert hook (later): the leaving interstitial (only when pauseButtonClick is false) goes
    // here, as the first step.
    Show(loadingScreen, true);
    std::int32_t n = levelNumber_;
    world().log().write("num========" + std::to_string(n));
    if (n >= 4) world().log().write("num2========" + std::to_string(n));
    if (n + 1 <= levelCount()) n = n + 1;  // the last level is played again
    world().store().set_string(StaticKey::LevelToPlay, two_digits(n).view());
    StartLoading(world().active_scene());
}

void GameManager::LevelRestart() {
    Report("Level_Restart_" + levelNo);
    // Advert hook (later): the leaving interstitial (only when pauseButtonClick is false) goes
    // here, right after the analytics report.
    Show(loadingScreen, true);
    StartLoading(world().active_scene());
}

void GameManager::GoToMainMenu() {
    // Advert hook (later): the leaving interstitial (only when pauseButtonClick is false) goes
    // here, as the first step.
    world().time().scale = 1.0f;
    Show(loadingScreen, true);
    StartLoading(std::string(SceneName::MainMenu));
}

void GameManager::StartLoading(std::string sceneName) {
    // The engine keeps one pending load, the newest; the progress shown follows that one.
    if (!loading_.empty()) stop_sequence(loading_);
    std::string name = sceneName;
    loading_ = start_sequence(LoadingSequence(std::move(sceneName)), std::move(name));
}

engine::Sequence GameManager::LoadingSequence(std::string sceneName) {
    const std::shared_ptr<engine::AsyncLoad> load = world().load_scene_async(sceneName);
    if (!load) co_return;  // the engine logged the refusal; the loading screen stays up
    // The switch destroys this controller and with it this sequence, so `done` is seen only when
    // the switch did not happen; a failed load leaves the screen up, as the engine reported it.
    while (!load->done && !load->failed) {
        const float p = std::clamp(load->progress / 0.9f, 0.0f, 1.0f);
        if (engine::Slider* bar = slider.get()) bar->value = p;
        const auto i = static_cast<std::int32_t>(p * 100.0f);  // p is at most 1, so i at most 100
        ShortText text = decimal(i >= 1 ? i - 1 : i);
        text.append(" %");
        write_text(progressText.get(), text.view());
        co_await engine::next_frame();  // frames, not time: loading runs at time scale 0
    }
}

}  // namespace game
