#include "game/data/module.h"

#include "engine/registry.h"
#include "game/data/GameData.h"
#include "game/data/StaticKey.h"

namespace game {

namespace {

void components(engine::ComponentRegistry& registry) { registry.add<GameData>(); }

void keys(std::vector<engine::DeclaredKey>& out) {
    using K = engine::DeclaredKey::Kind;
    const auto add = [&out](std::string_view name, K kind, bool indexed = false) {
        out.push_back({std::string(name), kind, indexed});
    };
    add(StaticKey::GameCash, K::integer);
    add(StaticKey::LevelToPlay, K::text);
    add(StaticKey::LevelCompleteByUser, K::integer);
    add(StaticKey::LastLevelSelected, K::integer);
    add(StaticKey::UserHealthPack, K::integer);
    add(StaticKey::Gernade, K::integer);
    add(StaticKey::Product_MP5, K::integer);
    add(StaticKey::Product_ShootGun, K::integer);
    add(StaticKey::Product_AK47, K::integer);
    add(StaticKey::Product_Sniper, K::integer);
    add(StaticKey::HaseWeapon, K::integer, true);
    add(StaticKey::TAVN_Weapon_Level, K::integer, true);
    add(StaticKey::TAVN_Weapon_Damage, K::integer, true);
    add(StaticKey::TAVN_Weapon_Force, K::integer, true);
    add(StaticKey::AK47RewardedButton, K::integer);
    add(StaticKey::Rewarded_Video_AK47, K::integer);
    add(StaticKey::LastWeaponSelected, K::integer);
    add(StaticKey::SoundOnOff, K::integer);
    add(StaticKey::TotalLevel, K::integer);
    add(StaticKey::GameVolumeSlider, K::integer);
    add(StaticKey::GameMusicToggle, K::integer);
    add(StaticKey::GameSoundToggle, K::integer);
    add(StaticKey::LevelScore, K::integer);
    add(StaticKey::LevelHighScoer, K::integer);
    add(StaticKey::UserCurrency, K::integer);
}

}  // namespace

const engine::Module& data_module() {
    static const engine::Module m{
        .name = "data",
        .components = components,
        .script_commands = nullptr,
        .on_world = nullptr,
        .keys = keys,
    };
    return m;
}

}  // namespace game
