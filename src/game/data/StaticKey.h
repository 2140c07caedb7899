#pragma once
// The keys of every value the game keeps in the progress store, each with its kind and its
// default, declared here once: a reader writes `store.get(StaticKey::GameCash)` and never spells
// the default again. Each entry is named exactly like the key it holds, so a reader can grep the
// store's contents against the code. Per-weapon keys are an entry followed by the weapon's index
// in decimal ("HaseWeapon6"), formed where they are used with `StaticKey::indexed`.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/store.h"

namespace game {

/// An entry of per-weapon keys: the stored key is the entry's name followed by a weapon index,
/// and every key of the family has the entry's default.
struct PerWeaponKey {
    std::string_view name;
    std::int32_t default_value;
};

/// An entry of per-weapon keys whose default is a figure of the weapon's record (its damage or
/// its force), so the default is given where the key is formed, from the record.
struct PerWeaponRecordKey {
    std::string_view name;
};

namespace static_key_detail {

template <class T>
constexpr engine::KeyDeclaration Declare(const engine::Key<T>& key) {
    return {key.name, engine::Key<T>::kind, false};
}
constexpr engine::KeyDeclaration Declare(PerWeaponKey entry) { return {entry.name, engine::StoreKind::integer, true}; }
constexpr engine::KeyDeclaration Declare(PerWeaponRecordKey entry) {
    return {entry.name, engine::StoreKind::integer, true};
}
constexpr engine::KeyDeclaration Reserve(std::string_view name) { return {name, std::nullopt, false}; }

}  // namespace static_key_detail

struct StaticKey {
    // Progress and the hand-over between scenes.
    static constexpr engine::IntKey GameCash{"GameCash", 0};                        ///< cash
    static constexpr engine::StringKey LevelToPlay{"LevelToPlay", "01"};            ///< the level to play, two digits
    static constexpr engine::IntKey LevelCompleteByUser{"LevelCompleteByUser", 0};  ///< the last level won
    static constexpr engine::IntKey LastLevelSelected{"LastLevelSelected", 1};      ///< the level last chosen
    static constexpr engine::IntKey UserHealthPack{"UserHealthPack", 0};            ///< health packs held
    static constexpr engine::IntKey Gernade{"Gernade", 0};  ///< written at first start, never read

    // Weapon ownership as the mission reads it (flags).
    static constexpr engine::IntKey Product_MP5{"Product_MP5", 0};
    static constexpr engine::IntKey Product_ShootGun{"Product_ShootGun", 0};
    static constexpr engine::IntKey Product_AK47{"Product_AK47", 0};
    static constexpr engine::IntKey Product_Sniper{"Product_Sniper", 0};

    // Per-weapon keys: entry + decimal weapon index.
    static constexpr PerWeaponKey HaseWeapon{"HaseWeapon", 0};                     ///< flag: the store shows it owned
    static constexpr PerWeaponKey TAVN_Weapon_Level{"TAVN_Weapon_Level", 1};       ///< upgrade level
    static constexpr PerWeaponRecordKey TAVN_Weapon_Damage{"TAVN_Weapon_Damage"};  ///< default: the record's damage
    static constexpr PerWeaponRecordKey TAVN_Weapon_Force{"TAVN_Weapon_Force"};    ///< default: the record's force

    // Offers, store browsing and sound.
    static constexpr engine::IntKey AK47RewardedButton{"AK47RewardedButton", 0};    ///< flag: AK47 offer used up
    static constexpr engine::IntKey Rewarded_Video_AK47{"Rewarded_Video_AK47", 3};  ///< videos still to watch
    static constexpr engine::IntKey LastWeaponSelected{"LastWeaponSelected", 0};    ///< weapon shown in the store
    static constexpr engine::IntKey SoundOnOff{"SoundOnOff", 1};                    ///< flag: sound is on

    // Two readers read a key with another default than its own. Their reads are declared here
    // too, so every default of a key stands beside the key.
    /// Level selection's first focus: level 1 when nothing was won yet.
    static constexpr engine::IntKey LevelCompleteByUserForFocus = LevelCompleteByUser.with_default(1);
    /// The menu's counter of AK47 videos: 0 until the advert wrapper has given the key its first value.
    static constexpr engine::IntKey Rewarded_Video_AK47ForCounter = Rewarded_Video_AK47.with_default(0);

    // Reserved: nothing reads or writes these; they keep their names from taking another meaning.
    static constexpr std::string_view TotalLevel{"TotalLevel"};
    static constexpr std::string_view GameVolumeSlider{"GameVolumeSlider"};
    static constexpr std::string_view GameMusicToggle{"GameMusicToggle"};
    static constexpr std::string_view GameSoundToggle{"GameSoundToggle"};
    static constexpr std::string_view LevelScore{"LevelScore"};
    static constexpr std::string_view LevelHighScoer{"LevelHighScoer"};
    static constexpr std::string_view UserCurrency{"UserCurrency"};

    /// A per-weapon key: `entry` followed by `index` in decimal without leading zeros, with the
    /// entry's default (indexed(HaseWeapon, 6) is "HaseWeapon6", default 0).
    [[nodiscard]] static engine::OwnedKey<std::int32_t> indexed(PerWeaponKey entry, std::int32_t index) {
        return {Join(entry.name, index), entry.default_value};
    }
    /// A per-weapon key whose default is the record's figure: indexed(TAVN_Weapon_Damage,
    /// record.index, record.damage).
    [[nodiscard]] static engine::OwnedKey<std::int32_t> indexed(PerWeaponRecordKey entry, std::int32_t index,
                                                                std::int32_t recordFigure) {
        return {Join(entry.name, index), recordFigure};
    }

    /// Every key the game declares, with its kind, in the order above (the per-weapon entries as
    /// indexed families, the reserved names without a kind). The second reads above are not
    /// listed: they read keys that are.
    [[nodiscard]] static std::span<const engine::KeyDeclaration> all() { return kAll; }
    /// The declaration that covers a stored key ("GameCash", "HaseWeapon6"), or null when the
    /// game declares no such key.
    [[nodiscard]] static const engine::KeyDeclaration* declared(std::string_view key) {
        for (const engine::KeyDeclaration& d : kAll) {
            if (d.covers(key)) return &d;
        }
        return nullptr;
    }

private:
    static std::string Join(std::string_view entry, std::int32_t index) {
        std::string key(entry);
        key += std::to_string(index);
        return key;
    }

    // Built from the entries above, so a name is spelled once.
    static constexpr std::array kAll{
        static_key_detail::Declare(GameCash),
        static_key_detail::Declare(LevelToPlay),
        static_key_detail::Declare(LevelCompleteByUser),
        static_key_detail::Declare(LastLevelSelected),
        static_key_detail::Declare(UserHealthPack),
        static_key_detail::Declare(Gernade),
        static_key_detail::Declare(Product_MP5),
        static_key_detail::Declare(Product_ShootGun),
        static_key_detail::Declare(Product_AK47),
        static_key_detail::Declare(Product_Sniper),
        static_key_detail::Declare(HaseWeapon),
        static_key_detail::Declare(TAVN_Weapon_Level),
        static_key_detail::Declare(TAVN_Weapon_Damage),
        static_key_detail::Declare(TAVN_Weapon_Force),
        static_key_detail::Declare(AK47RewardedButton),
        static_key_detail::Declare(Rewarded_Video_AK47),
        static_key_detail::Declare(LastWeaponSelected),
        static_key_detail::Declare(SoundOnOff),
        static_key_detail::Reserve(TotalLevel),
        static_key_detail::Reserve(GameVolumeSlider),
        static_key_detail::Reserve(GameMusicToggle),
        static_key_detail::Reserve(GameSoundToggle),
        static_key_detail::Reserve(LevelScore),
        static_key_detail::Reserve(LevelHighScoer),
        static_key_detail::Reserve(UserCurrency),
    };
};

}  // namespace game
