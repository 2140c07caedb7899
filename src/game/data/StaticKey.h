#pragma once
// The names of every value the game keeps in the progress store. Each entry is named exactly like
// the key it holds, so a reader can grep the store's contents against the code. Per-weapon keys
// are an entry followed by the weapon's index in decimal ("HaseWeapon6"), formed where they are
// used with `StaticKey::indexed`.

#include <cstdint>
#include <string>
#include <string_view>

namespace game {

struct StaticKey {
    // Progress and the hand-over between scenes.
    static constexpr std::string_view GameCash{"GameCash"};                     ///< int, cash; default 0
    static constexpr std::string_view LevelToPlay{"LevelToPlay"};               ///< string, two digits; default "01"
    static constexpr std::string_view LevelCompleteByUser{"LevelCompleteByUser"}; ///< int, last level won
    static constexpr std::string_view LastLevelSelected{"LastLevelSelected"};   ///< int; default 1
    static constexpr std::string_view UserHealthPack{"UserHealthPack"};         ///< int; default 0
    static constexpr std::string_view Gernade{"Gernade"};                       ///< int; written at first start, never read

    // Weapon ownership as the mission reads it (flags, default 0).
    static constexpr std::string_view Product_MP5{"Product_MP5"};
    static constexpr std::string_view Product_ShootGun{"Product_ShootGun"};
    static constexpr std::string_view Product_AK47{"Product_AK47"};
    static constexpr std::string_view Product_Sniper{"Product_Sniper"};

    // Per-weapon keys: entry + decimal weapon index.
    static constexpr std::string_view HaseWeapon{"HaseWeapon"};                 ///< flag: the store shows it owned
    static constexpr std::string_view TAVN_Weapon_Level{"TAVN_Weapon_Level"};   ///< int upgrade level; default 1
    static constexpr std::string_view TAVN_Weapon_Damage{"TAVN_Weapon_Damage"}; ///< int; default the record's damage
    static constexpr std::string_view TAVN_Weapon_Force{"TAVN_Weapon_Force"};   ///< int; default the record's force

    // Offers, store browsing and sound.
    static constexpr std::string_view AK47RewardedButton{"AK47RewardedButton"}; ///< flag: AK47 offer used up
    static constexpr std::string_view Rewarded_Video_AK47{"Rewarded_Video_AK47"}; ///< int, videos still to watch
    static constexpr std::string_view LastWeaponSelected{"LastWeaponSelected"}; ///< int; default 0
    static constexpr std::string_view SoundOnOff{"SoundOnOff"};                 ///< flag; default 1

    // Reserved: nothing reads or writes these; they keep their names from taking another meaning.
    static constexpr std::string_view TotalLevel{"TotalLevel"};
    static constexpr std::string_view GameVolumeSlider{"GameVolumeSlider"};
    static constexpr std::string_view GameMusicToggle{"GameMusicToggle"};
    static constexpr std::string_view GameSoundToggle{"GameSoundToggle"};
    static constexpr std::string_view LevelScore{"LevelScore"};
    static constexpr std::string_view LevelHighScoer{"LevelHighScoer"};
    static constexpr std::string_view UserCurrency{"UserCurrency"};

    /// A per-weapon key: `entry` followed by `index` in decimal without leading zeros
    /// (indexed(HaseWeapon, 6) is "HaseWeapon6").
    [[nodiscard]] static std::string indexed(std::string_view entry, std::int32_t index) {
        std::string key(entry);
        key += std::to_string(index);
        return key;
    }
};

}  // namespace game
