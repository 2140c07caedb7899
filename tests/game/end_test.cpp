// The end of a mission: the timed end sequences, scoring and payment, repeated end calls, and
// the ways out (next level, restart, main menu) through the loading screen.

#include <limits>
#include <optional>

#include "game/app/label_text.h"
#include "mission_harness.h"

namespace game {
namespace {

using testing::Harness;
using testing::HarnessOptions;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr int kEndFrames = 120;  // 2 s at 60 frames per second

// Boots, selects the level and starts its mission. The level has to be stored before
// start_mission, because the mission takes its level from LevelToPlay; 3 is stored as "03". After
// a scene load, tests look the mission up again with find_mission instead of using this reference.
GameManager& play_level(Harness& h, int level) {
    h.boot();
    h.store.set_string("LevelToPlay", std::string(two_digits(level).view()));
    return h.start_mission();
}

TEST(LevelCompleteTest, WonMissionPaysBonusPlusKillsAndUnlocksTheLevel) {
    Harness h;
    h.boot();
    h.store.set_int("GameCash", 1000);
    h.store.set_string("LevelToPlay", "03");  // bonus 500, two enemies, ten levels
    GameManager& m = h.start_mission();
    h.frames(1);
    std::vector<fps::Enemy*> enemies = h.enemies(m);
    ASSERT_EQ(enemies.size(), 2u);
    Harness::kill(*enemies[0], "Head");
    h.world.random().seed(Harness::seed_for_body_points(45));
    Harness::kill(*enemies[1], "Body");
    ASSERT_EQ(m.enemyKill, 145);
    EXPECT_EQ(h.count_events("Level_Complete_03"), 1);

    h.frames(kEndFrames - 1);
    EXPECT_FALSE(h.active("LevelCompleteScreen"));
    EXPECT_EQ(h.store.get_int("GameCash", 0), 1000);
    h.frames(1);
    EXPECT_TRUE(h.active("LevelCompleteScreen"));
    EXPECT_EQ(h.text("LevelCompleteScreen/LevelBounesText"), "500");
    EXPECT_EQ(h.text("LevelCompleteScreen/EnemyKillBounesText"), "145");
    EXPECT_EQ(h.text("LevelCompleteScreen/TotleScoreText"), "645");
    EXPECT_EQ(h.store.get_int("GameCash", 0), 1645);
    EXPECT_EQ(h.store.get_int("LevelCompleteByUser", 0), 3);
    EXPECT_EQ(h.count_log("闯关成功================="), 1);
    EXPECT_EQ(h.world.time().scale, 0.0f);
    EXPECT_FALSE(h.active("GameUI"));
    EXPECT_FALSE(h.must("GameUI/PainFlash").active_self());
    EXPECT_FALSE(h.must("GameUI/Crosshair").active_self());
    EXPECT_FALSE(h.must("GameUI/HitMarker").active_self());
    EXPECT_FALSE(h.active("LevelFaildScreen"));

    // The spawned objects go one frame later, whatever the time scale.
    const std::size_t spawned = m.levelResources.size();
    ASSERT_GT(spawned, 2u);
    EXPECT_TRUE(m.levelResources[spawned - 1]);
    h.frames(1);
    for (const engine::ObjectRef& r : m.levelResources) EXPECT_FALSE(r);
    EXPECT_EQ(m.levelResources.size(), spawned);
    EXPECT_NE(h.world.find("AllLevels"), nullptr);  // nothing else is destroyed
}

TEST(LevelCompleteTest, LastLevelWonIsStoredReplacingAnyHigherValueExceptAtTheLastLevel) {
    struct Case {
        int level;
        std::optional<std::int32_t> before;
        std::optional<std::int32_t> after;
    };
    // Winning level 2 with 7 stored lowers the value to 2, so the key holds the last level won and
    // not the highest. Winning level 10 writes nothing: a stored 5 stays 5, and an absent key
    // stays absent.
    const Case cases[] = {
        {2, 7, 2}, {5, std::nullopt, 5}, {9, 3, 9}, {10, 5, 5}, {10, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Harness h;
        h.boot();
        if (c.before) h.store.set_int("LevelCompleteByUser", *c.before);
        h.store.set_string("LevelToPlay", std::string(two_digits(c.level).view()));
        GameManager& m = h.start_mission();
        // Ends the mission directly, since the result of the kills does not matter for this key.
        m.LevelComplete();
        h.frames(kEndFrames);
        ASSERT_TRUE(h.active("LevelCompleteScreen"));
        EXPECT_EQ(h.store.has_key("LevelCompleteByUser"), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(h.store.get_int("LevelCompleteByUser", -1), *c.after);
        }
    }
}

TEST(LevelCompleteTest, CashStopsAtTheLimitsOfA32BitInteger) {
    struct Case {
        std::optional<std::int32_t> cash;
        std::int32_t bonus;
        std::int32_t kills;
        std::int32_t paid;
        const char* total;
    };
    // Two sums can overflow, and both stop at the limit. With kMax - 10 in cash the total shown is
    // still 645 and just the cash is capped; with a bonus of kMax the total is capped before it is
    // added to the 1000. A negative bonus works the same way downwards: kMin + 5 - 100 gives kMin.
    const Case cases[] = {
        {std::nullopt, 500, 145, 645, "645"},
        {kMax - 10, 500, 145, kMax, "645"},
        {kMin + 5, -100, 0, kMin, "-100"},
        {1000, kMax, 145, kMax, "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        Harness h;
        h.boot();
        if (c.cash) h.store.set_int("GameCash", *c.cash);
        h.record(1).levelCompleteBounes = c.bonus;
        GameManager& m = h.start_mission();
        // Sets the kill points after the start and without any kill, so that the payment depends
        // on the table alone.
        m.enemyKill = c.kills;
        m.LevelComplete();
        h.frames(kEndFrames);
        EXPECT_EQ(h.store.get_int("GameCash", 0), c.paid);
        EXPECT_EQ(h.text("LevelCompleteScreen/TotleScoreText"), c.total);
    }
}

TEST(LevelFaildTest, LostMissionChangesNoKeyAndShowsTheFailedScreenAfterTwoSeconds) {
    Harness h;
    h.boot();
    h.store.set_int("GameCash", 50);
    h.store.set_int("LevelCompleteByUser", 2);
    h.store.set_string("LevelToPlay", "03");
    GameManager& m = h.start_mission();
    m.enemyKill = 300;
    m.LevelFaild();
    EXPECT_EQ(h.count_events("Level_Faild_03"), 1);
    h.frames(kEndFrames - 1);
    EXPECT_FALSE(h.active("LevelFaildScreen"));
    EXPECT_EQ(h.world.time().scale, 1.0f);
    h.frames(1);
    EXPECT_TRUE(h.active("LevelFaildScreen"));
    EXPECT_FALSE(h.active("LevelCompleteScreen"));
    EXPECT_EQ(h.count_log("游戏失败================="), 1);
    EXPECT_EQ(h.world.time().scale, 0.0f);
    EXPECT_FALSE(h.active("GameUI"));
    EXPECT_EQ(h.store.get_int("GameCash", 0), 50);
    EXPECT_EQ(h.store.get_int("LevelCompleteByUser", 0), 2);
    EXPECT_EQ(h.store.get_string("LevelToPlay", ""), "03");
    EXPECT_EQ(h.text("LevelCompleteScreen/TotleScoreText"), "");
    h.frames(1);
    for (const engine::ObjectRef& r : m.levelResources) EXPECT_FALSE(r);
}

TEST(LevelFaildTest, TheOutcomeSaysWhetherThePlayerWasKilledOrTheClockRanOut) {
    // The death hook ends the mission before the framework counts the player dead: the outcome
    // must still say killed.
    struct Case {
        const char* name;
        bool killed;
        MissionOutcome outcome;
    };
    // Both losses lead to the same screen, so outcome is what tells them apart. It is checked once
    // after the mission has ended and again once the screen is up.
    for (const Case& c :
         {Case{"killed", true, MissionOutcome::lost_killed}, Case{"out of time", false, MissionOutcome::lost_time}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        GameManager& m = h.play("01");
        EXPECT_EQ(m.outcome(), MissionOutcome::playing);
        if (c.killed) {
            h.controller().apply_damage(100000.0f);
        } else {
            // Half a second is left, and the wait of one second below outlasts it.
            m.timeLeft = 0.5f;
        }
        h.wait(1.0);
        EXPECT_EQ(m.outcome(), c.outcome);
        h.frames(kEndFrames);
        EXPECT_TRUE(h.active("LevelFaildScreen"));
        EXPECT_EQ(m.outcome(), c.outcome) << "the screen keeps the outcome";
    }
}

// The wait counts game time, not frames: 60 frames before the pause and 59 after it make 119, and
// the next one is the 120th. The 600 paused frames in between add nothing.
TEST(LevelEndTest, PauseFreezesTheTwoSecondWait) {
    Harness h;
    GameManager& m = h.play("01");
    m.LevelComplete();
    h.frames(60);
    m.PauseGame();
    h.frames(600);
    EXPECT_FALSE(h.active("LevelCompleteScreen"));
    m.ResumeGame();
    h.frames(59);
    EXPECT_FALSE(h.active("LevelCompleteScreen"));
    h.frames(1);
    EXPECT_TRUE(h.active("LevelCompleteScreen"));
}

TEST(LevelEndTest, ClockCallingLevelFaildEveryFrameEndsTheMissionOnce) {
    Harness h;
    h.boot();
    h.record(1).levelDescription = "";  // no typing sequence, so the count below is the end's alone
    GameManager& m = h.start_mission();
    m.timeLeft = 0.5f;
    h.frames(1);
    ASSERT_TRUE(m.missionEnded());
    for (int i = 0; i < kEndFrames - 2; ++i) {
        h.frames(1);
        ASSERT_EQ(h.world.running_sequences(), 1u) << "frame " << i;
    }
    h.frames(300);
    EXPECT_TRUE(h.active("LevelFaildScreen"));
    EXPECT_EQ(h.count_events("Level_Faild_01"), 1);
    EXPECT_EQ(h.count_log("游戏失败================="), 1);
}

// The first ending decides the mission. A death half a second into the wait and another
// LevelComplete change neither the result nor the payment.
TEST(LevelEndTest, DeathDuringTheWaitAfterTheLastKillLeavesTheMissionWonAndPaidOnce) {
    Harness h;
    GameManager& m = play_level(h, 3);
    h.frames(1);
    for (fps::Enemy* e : h.enemies(m)) Harness::kill(*e, "Head");
    h.frames(30);
    h.controller().apply_damage(10000.0f);
    EXPECT_TRUE(h.controller().dead());
    m.LevelComplete();  // a destination point entered again
    h.frames(kEndFrames + 300);
    EXPECT_TRUE(h.active("LevelCompleteScreen"));
    EXPECT_FALSE(h.active("LevelFaildScreen"));
    // Starts from no stored cash: 500 bonus + 2 head kills at 100 = 700.
    EXPECT_EQ(h.store.get_int("GameCash", 0), 700);
    EXPECT_EQ(h.count_log("闯关成功================="), 1);
    EXPECT_EQ(h.count_log("游戏失败================="), 0);
    EXPECT_EQ(h.count_events("Level_Complete_03"), 1);
    EXPECT_EQ(h.count_events("Level_Faild_03"), 0);
}

TEST(NextLevelTest, StoresTheFollowingLevelAndLogsItsNumber) {
    struct Case {
        int from;
        const char* stored;
        bool secondLine;
    };
    // Level 10 has no successor, so "10" is stored again. The second log line is expected from
    // level 4 on and not for 1 or 3.
    const Case cases[] = {{1, "02", false}, {3, "04", false}, {4, "05", true}, {9, "10", true}, {10, "10", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Harness h;
        h.add_wrapper();  // the way out asks it for an interstitial
        GameManager& m = play_level(h, c.from);
        m.LevelComplete();
        h.frames(kEndFrames);
        // Clears what the mission logged so far, because the whole list of lines is compared after
        // the click.
        h.log.clear_recorded();
        h.must("LevelCompleteScreen/NextButton").get<engine::Button>()->click();
        EXPECT_TRUE(h.active("LoadingScreen"));
        EXPECT_EQ(h.store.get_string("LevelToPlay", ""), c.stored);
        const std::string n = std::to_string(c.from);
        std::vector<std::string> expected = {"num========" + n};
        if (c.secondLine) expected.push_back("num2========" + n);
        EXPECT_EQ(h.log.lines(), expected);
    }
}

TEST(NextLevelTest, ReloadsTheMissionSceneWhichPlaysTheNextLevelAtFullSpeed) {
    Harness h;
    GameManager& m = play_level(h, 4);
    m.LevelComplete();
    h.frames(kEndFrames);
    ASSERT_EQ(h.world.time().scale, 0.0f);
    const std::uint64_t loads = h.world.scene_loads();
    m.NextLevel();
    EXPECT_EQ(h.world.time().scale, 0.0f);  // the new mission's set-up resets it
    for (int i = 0; i < 10 && h.world.scene_loads() == loads; ++i) h.frames(1);
    ASSERT_EQ(h.world.scene_loads(), loads + 1);
    EXPECT_EQ(h.world.active_scene(), "Game");
    GameManager* next = find_mission(h.world);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->levelNo, "05");
    EXPECT_EQ(h.world.time().scale, 1.0f);
    EXPECT_FALSE(next->missionEnded());
}

TEST(LoadingScreenTest, ProgressTextRunsFromZeroToNinetyNineAndNeverShowsOneHundred) {
    for (int loadFrames : {1, 3, 10, 45}) {
        SCOPED_TRACE(loadFrames);
        HarnessOptions o;
        o.async_load_frames = loadFrames;
        Harness h(o);
        GameManager& m = play_level(h, 2);
        const std::uint64_t loads = h.world.scene_loads();
        m.GoToMainMenu();
        std::vector<std::string> shown;
        std::vector<float> bar;
        while (h.world.scene_loads() == loads && shown.size() < 100) {
            shown.push_back(h.text("LoadingScreen/ProgressText"));
            bar.push_back(h.must("LoadingScreen/Slider").get<engine::Slider>()->value);
            h.frames(1);
        }
        ASSERT_EQ(h.world.active_scene(), "MainMenu");
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(loadFrames + 1));
        EXPECT_EQ(shown.front(), "0 %");
        EXPECT_EQ(shown.back(), "99 %");
        EXPECT_FLOAT_EQ(bar.back(), 1.0f);
        int last = -1;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const int value = std::stoi(shown[i]);
            EXPECT_GE(value, last);
            EXPECT_LE(value, 99);
            EXPECT_GE(bar[i], 0.0f);
            EXPECT_LE(bar[i], 1.0f);
            last = value;
        }
    }
}

TEST(LevelRestartTest, ReportsAndReloadsTheSameLevel) {
    Harness h;
    GameManager& m = play_level(h, 3);
    m.PauseGame();
    h.must("PauseScreen/RestartButton").get<engine::Button>()->click();
    EXPECT_EQ(h.count_events("Level_Restart_03"), 1);
    EXPECT_TRUE(h.active("LoadingScreen"));
    h.frames(5);
    ASSERT_EQ(h.world.active_scene(), "Game");
    GameManager* again = find_mission(h.world);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->levelNo, "03");
    EXPECT_FALSE(again->pauseButtonClick);
    EXPECT_EQ(h.world.time().scale, 1.0f);
}

TEST(GoToMainMenuTest, FromThePauseScreenRestoresFullSpeedAndLoadsTheMenu) {
    Harness h;
    GameManager& m = play_level(h, 1);
    m.PauseGame();
    h.must("PauseScreen/MenuButton").get<engine::Button>()->click();
    EXPECT_EQ(h.world.time().scale, 1.0f);
    EXPECT_TRUE(h.active("LoadingScreen"));
    h.frames(5);
    EXPECT_EQ(h.world.active_scene(), "MainMenu");
    EXPECT_EQ(find_mission(h.world), nullptr);
}

TEST(GoToMainMenuTest, ASecondWayOutReplacesTheFirstLoad) {
    Harness h;
    GameManager& m = play_level(h, 1);
    m.LevelRestart();
    h.frames(1);
    m.GoToMainMenu();
    EXPECT_EQ(h.text("LoadingScreen/ProgressText"), "0 %");
    h.frames(5);
    EXPECT_EQ(h.world.active_scene(), "MainMenu");
}

}  // namespace
}  // namespace game
