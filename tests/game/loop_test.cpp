// The running mission: clock, head-up display, buttons, objective panel and the death hooks.

#include <limits>

#include "game/app/label_text.h"
#include "mission_harness.h"

namespace game {
namespace {

using testing::Harness;

// Runs missions in a Harness and checks what the frame loop does with the clock, the labels, the
// screens and the deaths of enemies and player. A test boots the harness, changes the level record
// or the store if it needs to, and then starts the mission, so that the mission begins with those
// values. After that it advances frames or seconds and reads labels, events and log lines. Ending
// a mission takes two stages: missionEnded and the event come at once, the result screen after a
// wait.
TEST(HudTextTest, NumbersShowWithAtLeastTwoDigitsAndTheSignFirst) {
    // The padding applies to the digits and not to the sign, so -1 gives "-01". The smallest
    // 64-bit value has no positive counterpart, so its digits cannot be had by simply negating it.
    const std::pair<std::int64_t, const char*> cases[] = {
        {7, "07"},
        {12, "12"},
        {0, "00"},
        {-1, "-01"},
        {-12, "-12"},
        {123, "123"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& [value, shown] : cases) EXPECT_EQ(two_digits(value).view(), shown) << value;
}

// Seconds are cut and not rounded: 59.5 stays "00:59 ". Minutes never carry into hours, so 3600 is
// "60:00 " and 599999 is 9999 minutes and 59 seconds. Negative time shows as zero.
TEST(HudTextTest, TimeShowsMinutesAndSecondsFlooredWithATrailingSpace) {
    const std::pair<float, const char*> cases[] = {
        {90.0f, "01:30 "}, {59.5f, "00:59 "}, {3600.0f, "60:00 "}, {6000.0f, "100:00 "},
        {0.9f, "00:00 "},  {60.5f, "01:00 "}, {-3.0f, "00:00 "},   {599999.0f, "9999:59 "},
    };
    for (const auto& [t, shown] : cases) EXPECT_EQ(time_text(t).view(), shown) << t;
}

TEST(MissionClockTest, ClockCountsDownInScaledTime) {
    Harness h;
    h.boot();
    // Has to come between boot and start_mission, so that the mission starts with 61 seconds.
    h.record(1).LevelTime = 61.0f;
    GameManager& m = h.start_mission();
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "01:01 ");
    h.wait(0.5);
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "01:00 ");
    EXPECT_NEAR(m.timeLeft, 60.5f, 1e-3f);
}

TEST(MissionClockTest, LastSecondShowsZeroMinutesThenTheTimeIsUpAndTheMissionFails) {
    Harness h;
    GameManager& m = h.play("01");
    m.timeLeft = 1.2f;
    h.driver.frame(0.3);
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "00:00 ");
    EXPECT_FALSE(m.missionEnded());
    h.frames(1);
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "00");
    EXPECT_TRUE(m.missionEnded());
    EXPECT_EQ(h.count_events("Level_Faild_01"), 1);
    const float frozen = m.timeLeft;
    h.frames(30);
    EXPECT_EQ(m.timeLeft, frozen);
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "00");
}

TEST(MissionClockTest, TimeLimitBelowOneSecondFailsOnTheFirstFrame) {
    Harness h;
    h.boot();
    // Already below the one-second limit, so no countdown comes first.
    h.record(1).LevelTime = 0.5f;
    GameManager& m = h.start_mission();  // its frame already ran the clock once
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "00");
    EXPECT_TRUE(m.missionEnded());
}

TEST(MissionClockTest, PauseStopsTheClockAndResumeRestartsIt) {
    Harness h;
    GameManager& m = h.play("01");
    h.must("GameUI/PauseButton").get<engine::Button>()->click();
    EXPECT_EQ(h.world.time().scale, 0.0f);
    EXPECT_FALSE(h.active("GameUI"));
    EXPECT_TRUE(h.active("PauseScreen"));
    EXPECT_TRUE(m.pauseButtonClick);
    const float paused = m.timeLeft;
    h.frames(120);
    EXPECT_EQ(m.timeLeft, paused);
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "01:30 ");
    h.must("PauseScreen/ResumeButton").get<engine::Button>()->click();
    EXPECT_EQ(h.world.time().scale, 1.0f);
    EXPECT_TRUE(h.active("GameUI"));
    EXPECT_FALSE(h.active("PauseScreen"));
    EXPECT_FALSE(m.pauseButtonClick);
    h.wait(1.0);
    EXPECT_NEAR(m.timeLeft, paused - 1.0f, 1e-3f);
}

TEST(MissionButtonsTest, WeaponScreenFreezesAndBackRestoresFullSpeedWithoutTouchingThePauseFlag) {
    Harness h;
    GameManager& m = h.play("01");
    m.PauseGame();
    m.WeaponScreen();
    EXPECT_EQ(h.world.time().scale, 0.0f);
    EXPECT_TRUE(h.active("WeaponScreen"));
    h.must("WeaponScreen/BackButton").get<engine::Button>()->click();
    EXPECT_FALSE(h.active("WeaponScreen"));
    EXPECT_EQ(h.world.time().scale, 1.0f);
    EXPECT_TRUE(m.pauseButtonClick);
}

TEST(MissionButtonsTest, ReloadStartsAReloadOfTheWeaponInHand) {
    Harness h;
    h.play("01");
    fps::Weapon& rifle = h.weapon("M4");
    // Leaves room in the magazine, so there is something to reload.
    rifle.bulletsLeft = 3;
    h.must("GameUI/ReloadButton").get<engine::Button>()->click();
    EXPECT_TRUE(rifle.reloading());
}

TEST(MissionHudTest, LabelsFollowTheWeaponInHandGrenadesAndHealthPacks) {
    Harness h;
    h.boot();
    h.store.set_int("UserHealthPack", 3);
    h.start_mission();
    h.frames(1);
    EXPECT_EQ(h.text("GameUI/BulletsAmmoText"), "121");
    EXPECT_EQ(h.text("GameUI/BulletsLeftText"), "30");
    EXPECT_EQ(h.text("GameUI/GrenadeText"), "1");
    EXPECT_EQ(h.text("GameUI/HealthpackText"), "3");
    // The values are changed directly, with no call to the display, so the labels must be read
    // afresh on the next frame. The grenade label follows the Grenade weapon even while the M4 is
    // in hand.
    h.weapon("M4").ammo = 7;
    h.weapon("Grenade").ammo = 4;
    h.store.set_int("UserHealthPack", 2);
    h.frames(1);
    EXPECT_EQ(h.text("GameUI/BulletsAmmoText"), "7");
    EXPECT_EQ(h.text("GameUI/GrenadeText"), "4");
    EXPECT_EQ(h.text("GameUI/HealthpackText"), "2");
}

TEST(MissionHudTest, NoWeaponInHandStopsTheDisplayAfterTheClock) {
    Harness h;
    h.boot();
    h.record(1).noWeapons = true;
    h.start_mission();
    h.weapon("Hands").hasWeapon = false;  // slot 0 carries nothing
    // A value the label would show if the display got that far. The hit points of 95 do the same
    // for regeneration, which is switched off above 90 in a frame that runs to its end.
    h.store.set_int("UserHealthPack", 5);
    h.controller().hitPoints = 95.0f;
    h.controller().healthRegeneration = true;
    h.frames(2);
    // The clock has moved on from 90 seconds, so it runs before the check for a weapon.
    EXPECT_EQ(h.text("GameUI/LevelTimeText"), "01:29 ");
    EXPECT_NE(h.text("GameUI/HealthpackText"), "5");
    EXPECT_TRUE(h.controller().healthRegeneration);
}

TEST(MissionHudTest, RegenerationIsStoppedAboveNinetyHitPoints) {
    // The boundary itself belongs to the allowed side: at 90 regeneration goes on, and above it
    // stops.
    const std::pair<float, bool> cases[] = {{95.0f, false}, {90.0f, true}, {400.0f, false}, {10.0f, true}};
    for (const auto& [hp, regenerating] : cases) {
        SCOPED_TRACE(hp);
        Harness h;
        h.play("01");
        fps::PlayerController& pc = h.controller();
        pc.regenerationRate = 0.0f;  // keep the hit points where the case puts them
        pc.hitPoints = hp;
        for (int frame = 0; frame < 3; ++frame) {
            // Switched on again before each frame, so every frame has to make the decision anew
            // and not just keep the first one's result.
            pc.healthRegeneration = true;
            h.frames(1);
            EXPECT_EQ(pc.healthRegeneration, regenerating);
        }
    }
}

TEST(ObjectivePanelTest, DescriptionIsTypedOneCharacterEveryFiftiethOfASecondEachTimeItIsShown) {
    Harness h;
    h.boot();
    h.store.set_string("LevelToPlay", "02");  // "消灭敌人": four code points of three bytes
    GameManager& m = h.start_mission();
    EXPECT_TRUE(h.active("LevelObjective"));
    // The first step comes with the start of the mission and adds a whole three-byte character,
    // not a single byte.
    EXPECT_EQ(h.text("LevelObjective/Description"), "消");
    h.frames(3);
    EXPECT_EQ(h.text("LevelObjective/Description"), "消灭");
    h.frames(6);
    EXPECT_EQ(h.text("LevelObjective/Description"), "消灭敌人");
    h.must("LevelObjective/ContinueButton").get<engine::Button>()->click();
    EXPECT_FALSE(h.active("LevelObjective"));
    // Showing the panel again types from the first character, even though the text was complete
    // when it was closed.
    h.must("GameUI/ObjectiveButton").get<engine::Button>()->click();
    EXPECT_TRUE(h.active("LevelObjective"));
    EXPECT_EQ(h.text("LevelObjective/Description"), "消");
    m.ShowObjective();  // shown again mid-typing: starts over, no second typist
    h.frames(3);
    EXPECT_EQ(h.text("LevelObjective/Description"), "消灭");
    // Far more frames than four characters need: the label must stop at the full text and gain
    // nothing twice.
    h.frames(30);
    EXPECT_EQ(h.text("LevelObjective/Description"), "消灭敌人");
}

TEST(ObjectivePanelTest, ShowingTheObjectiveDuringTheEndWaitKeepsTheEndSequence) {
    Harness h;
    GameManager& m = h.play("03");
    h.frames(1);
    for (fps::Enemy* e : h.enemies(m)) Harness::kill(*e, "Head");
    ASSERT_TRUE(m.missionEnded());
    h.wait(1.0);
    // Comes halfway through the two-second wait. It restarts the typing, and if it stopped the
    // mission's other sequences too, the complete screen would not appear a second later.
    m.ShowObjective();
    h.wait(1.0);
    EXPECT_TRUE(h.active("LevelCompleteScreen"));
    EXPECT_EQ(h.store.get_int("GameCash", 0), 500 + 200);
}

TEST(EnemyDeathTest, HeadShotIsWorthOneHundredAndAnyOtherHitTwentyToSixtyNine) {
    Harness h;
    GameManager& m = h.play("02");  // 12 enemies
    h.frames(1);
    std::vector<fps::Enemy*> enemies = h.enemies(m);
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(enemies.size(), 12u);
    Harness::kill(*enemies[0], "Head");
    EXPECT_EQ(m.enemyKill, 100);
    EXPECT_EQ(enemies[0]->points, 100);
    EXPECT_EQ(enemies[0]->bodyPart, "Head");
    EXPECT_TRUE(enemies[0]->isDead);
    EXPECT_TRUE(enemies[0]->death_animation_started());
    EXPECT_TRUE(enemies[0]->object().get<fps::BodyRemoval>()->enabled());
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "11");
    std::int32_t before = m.enemyKill;
    for (std::size_t i = 1; i < enemies.size(); ++i) {
        // Odd indices pass an empty body part and even ones "Body"; both must be recorded as
        // "Body". The points vary within a range, so each kill is checked by the difference in the
        // total, and `before` moves along with it.
        Harness::kill(*enemies[i], i % 2 == 0 ? "Body" : "");  // a body hit or a blast
        const std::int32_t gained = m.enemyKill - before;
        before = m.enemyKill;
        EXPECT_GE(gained, 20);
        EXPECT_LE(gained, 69);
        EXPECT_EQ(enemies[i]->points, gained);
        EXPECT_EQ(enemies[i]->bodyPart, "Body");
    }
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "00");
    EXPECT_EQ(m.levelEnemyCount, 0);
    EXPECT_TRUE(m.missionEnded());
}

TEST(EnemyDeathTest, LastMarkedEnemyCompletesAndAnExtraDeathOnlyLowersTheCount) {
    Harness h;
    GameManager& m = h.play("01");
    h.frames(1);
    std::vector<fps::Enemy*> enemies = h.enemies(m);
    ASSERT_EQ(enemies.size(), 5u);
    for (std::size_t i = 0; i + 1 < enemies.size(); ++i) Harness::kill(*enemies[i], "Head");
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "01");
    EXPECT_FALSE(m.missionEnded());
    Harness::kill(*enemies.back(), "Head");
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "00");
    EXPECT_TRUE(m.missionEnded());
    EXPECT_EQ(h.count_events("Level_Complete_01"), 1);

    // An enemy that no marker accounts for.
    engine::GameObject* extra = h.world.instantiate({"Enemy_A"}, {0, 0, 500}, {});
    ASSERT_NE(extra, nullptr);
    h.frames(1);
    Harness::kill(*extra->get<fps::Enemy>(), "Head");
    EXPECT_EQ(h.text("GameUI/EnemyCountText"), "-01");
    EXPECT_EQ(m.enemyKill, 600);
    h.wait(2.0);
    EXPECT_EQ(h.count_log("闯关成功================="), 1);
    EXPECT_EQ(h.count_events("Level_Complete_01"), 1);
}

TEST(PlayerDeathTest, DeathFailsTheMissionAndThenTheFrameworkHandlesIt) {
    Harness h;
    GameManager& m = h.play("01");
    h.frames(1);
    // Both results have to follow from this one call: the mission fails, and the controller still
    // goes on to its own death.
    h.controller().apply_damage(1000.0f);
    EXPECT_TRUE(m.missionEnded());
    EXPECT_TRUE(h.controller().dead());
    EXPECT_EQ(h.count_events("Level_Faild_01"), 1);
    // The event is sent at the moment of death, while the failure screen is checked after the end
    // wait.
    h.wait(2.0);
    EXPECT_TRUE(h.active("LevelFaildScreen"));
    EXPECT_EQ(h.count_log("游戏失败================="), 1);
}

}  // namespace
}  // namespace game
