#pragma once
// The mission controller of the "Game" scene: sets a level up from its record and layout, runs
// the clock and the head-up display, answers the in-mission buttons, and ends the mission with
// scoring and a scene change. It sits on the scene object named "GameManager"; the player
// controller, the enemies and the weapon store find it by that name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "game/ads/RewardAction.h"
#include "game/data/LevelInformation.h"
#include "platform/fps/fps.h"

namespace game {

class AdsManagerInfo;
class AdvertisementManager;

/// How a mission ended, as its controller decided at the first end call.
enum class MissionOutcome {
    playing,      ///< no end call yet
    won,          ///< LevelComplete
    lost_killed,  ///< LevelFaild with the player dead
    lost_time,    ///< LevelFaild with the player alive: the clock ran out
};

class GameManager final : public engine::Component {
public:
    static constexpr std::string_view kType = "GameManager";

    // ---- Set in the scene file, never reassigned by code ----
    engine::ObjectRef player;  ///< root; children "FPS Player" (controller) and "FPS Weapons" (weapon set)
    engine::ObjectRef sniper, m4, mp5, shootGun, ak47;  ///< objects carrying the weapon set's fps::Weapon
    engine::ObjectRef grenade;                          ///< the grenade weapon; its ammo is the grenade count
    engine::ObjectRef gameUi;                           ///< head-up display
    engine::ObjectRef gunSwitchButton;                  ///< shown once any bought weapon is owned
    engine::Ref<engine::Text> grenadeText, healthpackText, levelTimeText;
    engine::ObjectRef levelObjective;  ///< objective panel
    engine::ObjectRef levelCompleteScreen, levelFaildScreen;
    engine::ObjectRef pauseScreen;
    engine::ObjectRef loadingScreen;
    engine::ObjectRef weaponScreen;  ///< the in-mission weapon store ("WeaponScreen")
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Text> progressText;
    engine::ObjectRef allLevels;  ///< child i is the layout of level i + 1; its child count is the level count
    std::vector<engine::TemplateRef> enemyRefrance;  ///< set-up draws from entries 0 and 1
    engine::TemplateRef healthRefrance, ammoRefrance, grenadeRefrance, m4Refrance;
    engine::TemplateRef minefrance, explosiveBarrelRefrance;
    engine::TemplateRef destinationPointRefrance;
    engine::Ref<engine::Text> levelEnemyCountText;
    engine::Ref<engine::Text> bulletsAmmoCountText, bulletsLeftCountText;

    // ---- Mission state, written by code ----
    std::string levelNo;                            ///< level being played, "00" format ("03")
    std::int32_t levelEnemyCount = 0;               ///< enemies remaining; may go below 0
    std::vector<engine::ObjectRef> levelResources;  ///< everything set-up spawned, in spawn order

    engine::Ref<engine::Text> levelDescriptionText;  ///< description line of the objective panel (scene)
    engine::ObjectRef joystick, fireButton;          ///< scene
    engine::ObjectRef cam, camWeapon;                ///< scene; objects carrying engine::Camera
    engine::ObjectRef healthPackButton;              ///< scene

    bool pauseButtonClick = false;  ///< true exactly while the pause screen is up
    std::int32_t enemyKill = 0;     ///< sum of the points of the enemies killed this mission
    engine::Ref<engine::Text> enemyKillBounesText, levelBounesText, totleScoreText;  ///< scene
    float timeLeft = 0.0f;  ///< remaining mission time, seconds

    /// Every sound receiver that was active under `player` at set-up.
    std::vector<engine::Ref<engine::SoundReceiver>> soundReceivers;

    void visit_fields(engine::FieldVisitor& v) override;
    void visit_handlers(engine::Handlers& h) override;
    /// Builds the controller's three reward actions, once for the controller's life.
    void awake() override;
    void start() override;
    void update() override;

    // ---- Operations other objects call ----
    /// Arms the bought weapons the store flags say the player owns (unless the level has none).
    void CheckPlayerWeapon();
    void PauseGame();
    void ResumeGame();
    void ObjectiveContinue();
    void ShowObjective();
    void WeaponScreen();
    void BacktoGame();
    void WeaponReload();
    /// The mission is won. The first end call of a mission wins; later ones do nothing.
    void LevelComplete();
    /// The mission is lost. The first end call of a mission wins; later ones do nothing.
    void LevelFaild();
    /// Pays the won mission's score into "GameCash" and fills the complete screen's rows.
    void CalculateScore();
    void NextLevel();
    void LevelRestart();
    void GoToMainMenu();
    /// Hides the player controller's pain flash, crosshair and hit marker.
    void PlayerUiDisable();

    // ---- The video offers of a mission ----
    /// 100 cash for two videos: the host's, then the advert wrapper's, which pays.
    void CashPackAds();
    /// Spends a stored health pack on a heal (kHealthPackHitPoints); with none stored, asks for a
    /// video that heals.
    void HealthPackAds();
    /// The complete screen's total paid once more for two videos, as CashPackAds.
    void DoubleYourReward();

    /// Below this many hit points the health pack button comes up while a video is ready.
    static constexpr float kHealthPackButtonBelow = 400.0f;

    /// The number of the level being played (levelNo as an integer).
    [[nodiscard]] std::int32_t levelNumber() const { return levelNumber_; }
    /// The number of levels: the child count of `allLevels`.
    [[nodiscard]] std::int32_t levelCount() const;
    /// The player controller on "FPS Player", found at set-up.
    [[nodiscard]] fps::PlayerController* playerController() const;
    /// The weapon set on "FPS Weapons", found at set-up.
    [[nodiscard]] fps::WeaponSet* weaponSet() const;
    /// True once LevelComplete or LevelFaild has been accepted for this mission.
    [[nodiscard]] bool missionEnded() const { return missionEnded_; }
    /// What the first end call decided (playing until then).
    [[nodiscard]] MissionOutcome outcome() const { return outcome_; }
    /// True once the end sequence has logged its marker line and shows its screen.
    [[nodiscard]] bool outcomeShown() const { return outcomeShown_; }

    /// The log lines of a mission's end, written just before its screen shows.
    static constexpr std::string_view kCompleteMarker = "闯关成功=================";
    static constexpr std::string_view kFaildMarker = "游戏失败=================";

    /// Names of the timed sequences this controller starts (besides the loading sequence, which
    /// carries the name of the scene it loads).
    static constexpr std::string_view kTypingSequence = "TypeLevelDescription";

private:
    /// Set-up: runs the phases below in this order, once, when the scene starts.
    void SetUpLevel();
    // The phases of set-up, in their order; each one is a run of consecutive set-up steps.
    void ReportMissingReferences();  ///< names the scene's empty references in the log
    void PreparePlayer();            ///< controller and weapon set found, auto-fire off, sound receivers set
    void BeginMission();             ///< time scale back to 1, the start log line
    void ReadLevel();                ///< objective panel up, level read, spawn list emptied, enemies counted
    void PlaceLayout();              ///< only the level's layout shown, the player on its start point
    void ArmPlayer();                ///< bought weapons, rifle or unarmed, the record's ammunition
    void LoadTimeLimit();            ///< the record's time limit on the clock and its label
    void ApplyLevelModes();          ///< premium weapon, sniper, low health, grenades: a later one wins
    void SpawnEnemies();             ///< one enemy per marker, from the first two templates
    void SpawnPickupsAndObjects();   ///< pickups, mines and barrels at their markers, group by group
    void PlaceDestinationPoint();    ///< the destination point of an escape level
    void ResetMissionState();        ///< sequences stopped, not paused, no kill bonus yet

    std::int32_t ReadLevelToPlay();
    void SpawnGroup(engine::GameObject& layout, std::string_view path, const engine::TemplateRef& templ);
    /// The record of the level being played, or an empty record (no flags, no ammunition, time 0)
    /// when the catalogue has none.
    [[nodiscard]] const LevelDataType::LevelInformation& LevelRecordOrNone();
    void ClockStep();
    void StartObjectiveTyping();
    void StartLoading(std::string sceneName);
    void Report(std::string eventName);
    /// The world's command bridge, or null with a log line naming the request it could not make.
    AdsManagerInfo* Bridge(std::string_view request);
    /// The world's advert wrapper, or null with a log line naming the request it could not make.
    AdvertisementManager* Wrapper(std::string_view request);
    /// The interstitial on the way out of a mission: asked for from an end screen, never from the
    /// pause screen.
    void LeavingInterstitial();
    void RefreshHealthPackButton();
    /// The record of the level being played, or null when the catalogue has none (logged once
    /// per mission).
    [[nodiscard]] const LevelDataType::LevelInformation* LevelRecord();
    [[nodiscard]] engine::GameObject* Layout() const;

    engine::Sequence WaitForCompleteScreen();
    engine::Sequence WaitForFaildScreen();
    engine::Sequence DestroyLevelResources();
    engine::Sequence TypeLevelDescription(std::string text);
    engine::Sequence LoadingSequence(std::string sceneName);

    std::int32_t levelNumber_ = 1;
    engine::Ref<fps::PlayerController> playerController_;
    engine::Ref<fps::WeaponSet> weaponSet_;
    bool missionEnded_ = false;
    MissionOutcome outcome_ = MissionOutcome::playing;
    bool outcomeShown_ = false;
    bool recordMissingLogged_ = false;
    engine::SequenceHandle loading_{};

    // The reward actions handed to the command bridge: one of each for the controller's life.
    // They hold the world, never the controller, since the host may answer after the mission
    // scene has gone.
    RewardAction doNothing_;
    RewardAction freeCash_;
    RewardAction doubleReward_;
};

}  // namespace game
