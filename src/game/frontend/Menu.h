#pragma once
// The menu controller of the "MainMenu" scene, on the scene object named "Menu": shows the
// player's cash, switches between the main menu and its screens, runs level selection and the
// two video offers that feed the weapon store. The weapon store and the reward dispatch find it
// by that name to refresh the cash labels.

#include <string>

#include "engine/object.h"
#include "engine/sequence.h"
#include "engine/ui.h"
#include "game/frontend/ScrollRectFocus.h"

namespace game {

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
    void start() override;
    void update() override;

    /// Writes the stored cash into both cash labels.
    void UpdateCash();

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
};

}  // namespace game
