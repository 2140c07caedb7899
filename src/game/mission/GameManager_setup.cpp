#include "game/mission/GameManager.h"

// Set-up of a level when the mission scene starts: the player, the level read from the store,
// its layout, the loadout from its record, the spawns, and a clean slate. Also CheckPlayerWeapon,
// which the weapon store calls again after a purchase during the mission.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/AdvertisementManager.h"
#include "game/app/label_text.h"
#include "game/data/Loadout.h"
#include "game/data/StaticKey.h"
#include "game/mission/GameManager_shared.h"

namespace game {

using mission_shared::WeaponOf;

namespace {

constexpr float kSniperFarClip = 200.0f;
constexpr float kLowHealthHitPoints = 10.0f;
constexpr std::int32_t kGrenadeModeGrenades = 100;

void SetHasWeapon(const engine::ObjectRef& ref, bool on) {
    if (fps::Weapon* w = WeaponOf(ref)) w->hasWeapon = on;
}

void SetFarClip(const engine::ObjectRef& ref, float distance) {
    if (engine::GameObject* o = ref.get()) {
        if (auto* camera = o->get<engine::Camera>()) camera->farClip = distance;
    }
}

void SetFirstWeapon(fps::WeaponSet* weapons, std::int32_t index) {
    if (weapons != nullptr) weapons->firstWeaponIndex = index;
}

// The level that `text` names as a decimal integer ("3", "03" and "003" all name level 3), or 0
// when the text is not a run of decimal digits (a sign or a blank included) or names no level
// from 1 to `count`.
std::int32_t LevelNamedBy(std::string_view text, std::int32_t count) {
    if (text.empty()) return 0;
    std::int64_t n = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return 0;
        // Past the last level the exact value no longer matters, and stopping keeps n from
        // overflowing on a long run of digits.
        if (n <= count) n = n * 10 + (ch - '0');
    }
    return n >= 1 && n <= count ? static_cast<std::int32_t>(n) : 0;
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

// ---- The order of set-up ----

void GameManager::SetUpLevel() {
    ReportMissingReferences();

    // The menu's banner goes away for the mission.
    if (AdvertisementManager* wrapper = Wrapper("HideBanner")) wrapper->HideBanner();

    PreparePlayer();
    BeginMission();

    if (AdsManagerInfo* bridge = Bridge("AddInsertScreenAds")) bridge->AddInsertScreenAds(doNothing_, "native");

    ReadLevel();
    PlaceLayout();
    ArmPlayer();
    LoadTimeLimit();
    ApplyLevelModes();
    SpawnEnemies();
    SpawnPickupsAndObjects();
    PlaceDestinationPoint();
    ResetMissionState();

    // The objective typing starts only now, after the reset above: its stop of every sequence is
    // set-up's clean slate and would otherwise cut the panel's text off before its first
    // character.
    StartObjectiveTyping();
}

// ---- The phases, in set-up order ----

void GameManager::ReportMissingReferences() {
    MissingReferences check(world().log());
    visit_fields(check);
}

void GameManager::PreparePlayer() {
    engine::World& w = world();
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
    if (fps::PlayerController* controller = playerController_.get()) controller->autoFire = false;

    // Sound receivers follow the sound setting for the whole mission.
    soundReceivers.clear();
    const bool soundOn = w.store().get(StaticKey::SoundOnOff) != 0;
    if (root != nullptr) {
        for (engine::SoundReceiver* receiver : root->get_all_in_children<engine::SoundReceiver>(false)) {
            soundReceivers.emplace_back(receiver);
        }
        for (const auto& receiver : soundReceivers) {
            if (engine::SoundReceiver* r = receiver.get()) r->set_enabled(soundOn);
        }
    }
}

void GameManager::BeginMission() {
    // A restart or next level from an end or pause screen arrives at time scale 0.
    world().time().scale = 1.0f;
    world().log().write("游戏开始=================");
}

void GameManager::ReadLevel() {
    engine::World& w = world();
    // The objective's text is typed at the end of set-up (see there).
    engine::show(levelObjective, true);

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
}

void GameManager::PlaceLayout() {
    engine::GameObject* layout = Layout();
    // Only the level's own layout is shown.
    if (engine::GameObject* levels = allLevels.get()) {
        for (engine::GameObject* each : levels->children()) each->set_active(false);
    }
    if (layout != nullptr) layout->set_active(true);

    engine::GameObject* root = player.get();
    if (layout != nullptr && root != nullptr) {
        if (const engine::GameObject* start = layout->child("Player")) {
            root->set_position(start->position());
            root->set_rotation(start->rotation());
            root->set_local_scale(start->local_scale());
        } else {
            world().log().write("GameManager: layout \"" + layout->path() +
                                "\" has no child \"Player\"; the player stays where the scene put him");
        }
    }
}

void GameManager::ArmPlayer() {
    CheckPlayerWeapon();

    const LevelDataType::LevelInformation& level = LevelRecordOrNone();
    fps::PlayerController* controller = playerController_.get();
    if (level.noWeapons) {
        SetHasWeapon(m4, false);
        if (controller != nullptr) controller->autoFire = false;
        SetFirstWeapon(weaponSet_.get(), WeaponSlot::Unarmed);
    } else {
        SetHasWeapon(m4, true);
        SetFirstWeapon(weaponSet_.get(), WeaponSlot::Rifle);
    }

    if (fps::Weapon* rifle = WeaponOf(m4)) rifle->ammo = level.levelM4Ammo;
    if (fps::Weapon* grenades = WeaponOf(grenade)) grenades->ammo = level.levelGrenadeAmmo;
}

void GameManager::LoadTimeLimit() {
    timeLeft = LevelRecordOrNone().LevelTime;
    write_text(levelTimeText.get(), time_text(timeLeft).view());
}

void GameManager::ApplyLevelModes() {
    // In this order: a later flag wins where two touch one thing (and the unarmed choice of
    // ArmPlayer comes before all of them).
    const LevelDataType::LevelInformation& level = LevelRecordOrNone();
    fps::PlayerController* controller = playerController_.get();
    fps::WeaponSet* weapons = weaponSet_.get();

    if (level.premiumWeapon) {
        SetHasWeapon(m4, false);
        const int draw = world().random().range(1, 3);
        const engine::ObjectRef& premium = draw == 1 ? shootGun : (draw == 2 ? mp5 : ak47);
        SetHasWeapon(premium, true);
        SetFirstWeapon(weapons, draw == 1 ? WeaponSlot::ShootGun : (draw == 2 ? WeaponSlot::MP5 : WeaponSlot::AK47));
    }

    if (level.sniperMode) {
        engine::show(joystick, false);
        engine::show(fireButton, true);
        SetHasWeapon(sniper, true);
        SetFirstWeapon(weapons, WeaponSlot::Sniper);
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
}

void GameManager::SpawnEnemies() {
    engine::World& w = world();
    engine::GameObject* layout = Layout();
    engine::GameObject* enemies = layout != nullptr ? layout->child("Enemies") : nullptr;
    // Each enemy from one of the first two templates.
    if (enemies == nullptr || enemies->child_count() == 0) return;
    if (enemyRefrance.empty()) {
        w.log().write("GameManager: \"enemyRefrance\" is empty; no enemies are spawned in layout \"" + layout->path() +
                      "\"");
        return;
    }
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

void GameManager::SpawnPickupsAndObjects() {
    engine::GameObject* layout = Layout();
    if (layout == nullptr) return;
    // Group by group, in this order.
    SpawnGroup(*layout, "PickUp/Health", healthRefrance);
    SpawnGroup(*layout, "PickUp/Gun", m4Refrance);
    SpawnGroup(*layout, "PickUp/Ammo", ammoRefrance);
    SpawnGroup(*layout, "PickUp/Grenade", grenadeRefrance);
    SpawnGroup(*layout, "Objects/Mine", minefrance);
    SpawnGroup(*layout, "Objects/ExplosiveBarrel", explosiveBarrelRefrance);
}

void GameManager::PlaceDestinationPoint() {
    engine::GameObject* layout = Layout();
    if (!LevelRecordOrNone().escapeMode || layout == nullptr) return;
    if (const engine::GameObject* point = layout->child("DestinationPoint")) {
        if (engine::GameObject* spawned =
                world().instantiate(destinationPointRefrance, point->position(), point->rotation())) {
            levelResources.emplace_back(spawned);
        }
    } else {
        world().log().write("GameManager: layout \"" + layout->path() +
                            "\" has no child \"DestinationPoint\"; the escape level has no destination");
    }
}

void GameManager::ResetMissionState() {
    stop_all_sequences();
    pauseButtonClick = false;
    enemyKill = 0;
}

// ---- Helpers of set-up ----

const LevelDataType::LevelInformation& GameManager::LevelRecordOrNone() {
    static const LevelDataType::LevelInformation kNoRecord{};
    const LevelDataType::LevelInformation* found = LevelRecord();
    return found != nullptr ? *found : kNoRecord;
}

std::int32_t GameManager::ReadLevelToPlay() {
    const std::optional<engine::StoreValue> stored = world().store().find(StaticKey::LevelToPlay);
    const std::int32_t count = levelCount();
    std::string shown;  // the value found, as the log line shows it
    if (const auto* number = stored ? std::get_if<std::int32_t>(&*stored) : nullptr) {
        // The key holds a text; an integer under it was not written by the game.
        shown = std::to_string(*number);
    } else {
        const std::string text =
            stored ? std::get<std::string>(*stored) : std::string(StaticKey::LevelToPlay.default_value);
        if (const std::int32_t level = LevelNamedBy(text, count); level != 0) return level;
        shown = "\"" + text + "\"";
    }
    world().log().write("GameManager: stored LevelToPlay " + shown + " is not the number of a level (01 to " +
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

// ---- Bought weapons ----

void GameManager::CheckPlayerWeapon() {
    const LevelDataType::LevelInformation* record = LevelRecord();
    if (record != nullptr && record->getWeaponStatus()) return;
    const engine::Store& store = world().store();
    const bool ownMp5 = store.get(StaticKey::Product_MP5) != 0;
    const bool ownShotgun = store.get(StaticKey::Product_ShootGun) != 0;
    const bool ownAk47 = store.get(StaticKey::Product_AK47) != 0;
    const bool ownSniper = store.get(StaticKey::Product_Sniper) != 0;
    SetHasWeapon(mp5, ownMp5);
    SetHasWeapon(shootGun, ownShotgun);
    SetHasWeapon(ak47, ownAk47);
    SetHasWeapon(sniper, ownSniper);
    if (ownMp5 || ownShotgun || ownAk47 || ownSniper) engine::show(gunSwitchButton, true);
}

}  // namespace game
