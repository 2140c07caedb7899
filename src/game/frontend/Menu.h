#pragma once
// The menu controller of the "MainMenu" scene, on the scene object named "Menu": shows the
// player's cash, switches between the main menu and its screens, runs level selection and the
// two video offers that feed the weapon store. The weapon store, and the step that the front end
// installs into the reward dispatch, find it by that name to refresh the cash labels.

#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/sequence.h"
#include "engine/ui.h"
#include "game/ads/AdvertisementManager.h"
#include "game/frontend/ScrollRectFocus.h"

namespace engine {
class World;
}

namespace game {

class AdsManagerInfo;

class Menu final : public engine::Component {
public:
    static constexpr std::string_view kType = "Menu";

    // ---- Set in the scene file, never reassigned by code ----
    engine::Ref<engine::Text> cashText1, cashText2;
    engine::ObjectRef menuScreen, exitScreen, levelScreen, weaponScreen;
    engine::ObjectRef levelScreenContent;  ///< parent of the level buttons "01", "02", …
    engine::Ref<engine::Text> levelDescriptionText;
    engine::ObjectRef loadingScreen;
    engine::ObjectRef rewardScreen, rewardFreeCashScreen, rewardLevelScreen;
    engine::ObjectRef SettingScreen;
    engine::ObjectRef moreCashScreen;  ///< also the store's not-enough-cash screen
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text> progressText;
    engine::Ref<ScrollRectFocus> scrollRectFocus;
    engine::ObjectRef aK47Button;
    engine::Ref<engine::Text> rewardedVideoText;
    std::string soundOn;   ///< sprite shown while sound is off
    std::string soundOff;  ///< sprite shown while sound is on
    engine::Ref<engine::Image> soundimg;

    // ---- Written by code ----
    engine::SequenceHandle descriptionSequence;  ///< the running typewriter; empty before the first

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    /// The start-up: the banner, the main menu alone, the AK47 offer, the cash.
    void start() override;
    /// The AK47 offer's refresh: its button hidden once earned, its counter written.
    void update() override;

    /// The menu controller of the current scene: the component on the active object named
    /// "Menu". Null with `why` set when there is none.
    [[nodiscard]] static Menu* Find(engine::World& world, std::string& why);

    /// Writes the stored cash into both cash labels.
    void UpdateCash();
    /// Shows the sound image for a sound setting: `soundOff` while sound is on, `soundOn` while
    /// it is off (the image shows what a tap switches to). "" on success, else why not (no
    /// image), and nothing changed.
    [[nodiscard]] std::string SetSoundImage(bool soundIsOn);

    // ---- Main menu and its screens ----
    void ExitScreen();
    void Yes();
    void No();
    void WeaponScreen();
    void MoreCashScreen();
    void settingScreen();
    void SoundOnOff();
    void Click_YinsiButton();
    void Back();
    void RewardScreenClose();
    void RewardFreeCashScreenClose();
    void MoreGame();
    void RateUs();

    // ---- Level selection ----
    void PlayGame();
    void UnlockLevelInLevelMenu();
    void RewardLevelScreenClose();
    void LevelSelect();
    void StartGame();
    engine::Sequence LoadAsynchronously(std::string sceneName);
    engine::Sequence typeMyMessage(std::string message);
    void ShowRewardedVideoLevel();

    // ---- The store's two video offers ----
    void ShowRewardedVideoFreeCash();
    void ShowRewardedVideoAK47();

private:
    void ButtonSound();
    void Analytics(std::string eventName);
    /// The world's command bridge; null (and a log line naming `request`) when there is none.
    AdsManagerInfo* Bridge(std::string_view request);
    /// The world's advert wrapper; null (and a log line naming `request`) when there is none.
    AdvertisementManager* Wrapper(std::string_view request);
    void RefreshAK47Offer();
    /// A video offer: logs `logLine` and asks the host for a video; once it is watched, the
    /// button sound, `hideWhenWatched` hidden (an empty reference hides nothing) and the advert
    /// wrapper's rewarded video of `kind`, which shows `rewardShown` when it pays.
    void OfferVideo(std::string_view logLine, AdvertisementManager::RewardType kind,
                    const engine::ObjectRef& rewardShown, const engine::ObjectRef& hideWhenWatched = {});
    /// The level button for a level number's two digits, or null.
    [[nodiscard]] engine::GameObject* LevelButton(std::string_view number) const;
};

/// The little "more games" strip of the menu scene: three icons whose taps do nothing in this
/// build, which links to no other game.
class HotGames final : public engine::Component {
public:
    static constexpr std::string_view kType = "HotGames";
    void visit_handlers(engine::Handlers& h) override;
    void OnIcon_1_Clicked() {}
    void OnIcon_2_Clicked() {}
    void OnIcon_3_Clicked() {}
};

}  // namespace game
