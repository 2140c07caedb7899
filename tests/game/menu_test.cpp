// The menu controller's main menu and screens: the start-up, which handlers click and report,
// Back, the store's order of steps, the exit confirmation, the sound image on opening the
// settings and after the toggle (with and without a menu in the scene), the AK47 offer's
// refresh and the reward actions of the three video offers. Fixture: see menu_rig.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/Const.h"
#include "game/app/AudioClipFiles.h"
#include "menu_rig.h"
#include "platform/audio/audio_manager.h"

namespace {

using game::AdvertisementManager;
using game::Menu;
using game::testing::MenuRig;
using mediation::AdRequest;
using RewardType = AdvertisementManager::RewardType;

// ---- Start-up ----

TEST(MenuStartUp, ShowsTheMainMenuAloneTheStoredCashAndAsksForTheBanner) {
    // Covers an absent key, a positive amount and a negative one. The absent key must read as 0,
    // and -7 must appear as "-7", so the menu shows the stored number without clamping it.
    for (const std::optional<int> cash : {std::optional<int>(), std::optional<int>(500), std::optional<int>(-7)}) {
        SCOPED_TRACE(cash ? std::to_string(*cash) : "no cash stored");
        MenuRig rig;
        if (cash) rig.store.set_int("GameCash", *cash);
        rig.boot();
        (void)rig.requests();
        // The scene is entered with boot and go instead of open, because open ends by draining the
        // requests and the banner request of the menu's start is what this test checks.
        rig.go("Menus");
        const std::string want = cash ? std::to_string(*cash) : "0";
        EXPECT_EQ(rig.text("Canvas/MainMenu/Cash1"), want);
        EXPECT_EQ(rig.text("Canvas/MainMenu/Cash2"), want);
        // Comparing the whole list also proves that the start asks for nothing else and does not
        // ask for the banner twice.
        EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::banner_show});
        EXPECT_TRUE(rig.shown("Canvas/MainMenu"));
        for (const char* hidden :
             {"ExitScreen", "LevelScreen", "StoreScreen", "LoadingScreen", "MoreCashScreen", "RewardScreen"}) {
            EXPECT_FALSE(rig.shown(std::string("Canvas/") + hidden)) << hidden;
        }
        // These three keep what the editor gave them.
        EXPECT_TRUE(rig.shown("Canvas/RewardFreeCashScreen"));
        EXPECT_FALSE(rig.shown("Canvas/RewardLevelScreen"));
        EXPECT_FALSE(rig.shown("Canvas/SettingScreen"));
        EXPECT_EQ(rig.clicks, 0);
    }
}

// ---- Button sound and analytics, handler by handler ----

TEST(MenuHandlers, EachPlaysTheClickOnceOrNotAtAllAndReportsItsEvent) {
    // One row per handler: the clicks heard and the analytics events reported by a single call on
    // a freshly opened menu.
    struct Case {
        std::string_view handler;
        int clicks;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"ExitScreen", 1, {}},
        {"Yes", 1, {}},
        {"No", 1, {}},
        {"WeaponScreen", 1, {"In_Weapon_Shop"}},
        {"MoreCashScreen", 1, {"In_More_Cash"}},
        {"settingScreen", 1, {"In_Setting"}},
        {"SoundOnOff", 1, {}},
        {"Back", 1, {}},
        {"MoreGame", 1, {"B_MoreGame"}},
        {"RateUs", 1, {"B_RateUs"}},
        {"StartGame", 1, {}},
        // The privacy page and the closes of the reward screens are silent.
        {"Click_YinsiButton", 0, {}},
        {"RewardScreenClose", 0, {}},
        {"RewardFreeCashScreenClose", 0, {}},
        {"RewardLevelScreenClose", 0, {}},
        {"UnlockLevelInLevelMenu", 0, {}},
        // The offers click only when their video was watched.
        {"ShowRewardedVideoLevel", 0, {}},
        {"ShowRewardedVideoFreeCash", 0, {}},
        {"ShowRewardedVideoAK47", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler));
        // Each handler gets its own world, since many of them switch screens or park actions and
        // would change the starting point of the next row. The counters begin at zero because open
        // drops everything heard on the way in.
        MenuRig rig;
        rig.open();
        // Going by name also checks that the menu knows the handler under that name. An ASSERT
        // inside call leaves only call, so the two checks below still run after a failure there.
        rig.call(c.handler);
        EXPECT_EQ(rig.clicks, c.clicks);
        EXPECT_EQ(rig.analytics->events, c.events);
    }
}

TEST(MenuHandlers, TheThreeOtherGamesIconsDoNothing) {
    MenuRig rig;
    rig.open();
    // These handlers belong to the HotGames component on this object, so they are called on it
    // directly and not through the menu's own handler table.
    engine::GameObject& icons = rig.must("Canvas/MainMenu/HotGames");
    const std::size_t from = rig.mark();
    for (const char* handler : {"OnIcon_1_Clicked", "OnIcon_2_Clicked", "OnIcon_3_Clicked"}) {
        EXPECT_TRUE(icons.get<game::HotGames>()->call_handler(handler)) << handler;
    }
    // One frame is run so that anything a handler had put off until the next update would show up
    // in the checks below.
    rig.frames(1);
    // An empty log rules out the click as well, because the click counter writes a line for each
    // click it counts.
    EXPECT_EQ(rig.lines_from(from), std::vector<std::string>{});
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_TRUE(rig.requests().empty());
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_TRUE(rig.shown("Canvas/MainMenu"));
}

// ---- Screens ----

TEST(MenuScreens, BackLeavesTheExitRewardAndLoadingScreensAsTheyAre) {
    MenuRig rig;
    Menu& menu = rig.open();
    const std::vector<std::string> others = {"ExitScreen", "RewardScreen", "RewardFreeCashScreen", "RewardLevelScreen",
                                             "LoadingScreen"};
    // The screens that must survive are shown first. Had they started hidden, the checks at the
    // end could not tell a Back that leaves them alone from one that hides them.
    for (const std::string& s : others) rig.must("Canvas/" + s).set_active(true);
    for (const char* s : {"LevelScreen", "StoreScreen", "SettingScreen", "MoreCashScreen"}) {
        rig.must(std::string("Canvas/") + s).set_active(true);
    }
    // Hidden by hand so that its return can only be the work of Back.
    rig.must("Canvas/MainMenu").set_active(false);
    menu.Back();
    EXPECT_TRUE(rig.shown("Canvas/MainMenu"));
    for (const char* s : {"LevelScreen", "StoreScreen", "SettingScreen", "MoreCashScreen"}) {
        EXPECT_FALSE(rig.shown(std::string("Canvas/") + s)) << s;
    }
    for (const std::string& s : others) EXPECT_TRUE(rig.shown("Canvas/" + s)) << s;
}

TEST(MenuScreens, TheStoreLogsItsLineBeforeTheInterstitialRequestAndTheClick) {
    MenuRig rig;
    Menu& menu = rig.open();
    // A "native" interstitial goes out on every draw.
    game::Const::switches(rig.world).table_screen = true;
    // With the rate at 99 every draw from 0 to 99 passes, so the outcome does not hang on the
    // random generator. Both switches have to be set before the store is opened, since the request
    // is made during that call.
    game::Const::switches(rig.world).table_screen_rate1 = 99;
    const std::size_t from = rig.mark();
    menu.WeaponScreen();
    const std::vector<std::string> lines = rig.lines_from(from);
    // Stops the test here when nothing was logged, because front on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "打开商店界面=================");
    const auto request = std::find(lines.begin(), lines.end(), "==================================22222 ");
    const auto click = std::find(lines.begin(), lines.end(), "<click>");
    // Both lines must be found before their positions are compared. A missing click would leave
    // its iterator at the end, and any request would then count as earlier.
    ASSERT_NE(request, lines.end());
    ASSERT_NE(click, lines.end());
    EXPECT_LT(request, click) << "the interstitial is asked for before the click";
    EXPECT_EQ(rig.sent(), std::vector<std::string>{R"({"cmd":"7","name":"native"})"});
    EXPECT_FALSE(rig.shown("Canvas/MainMenu"));
    EXPECT_TRUE(rig.shown("Canvas/StoreScreen"));
}

TEST(MenuScreens, SettingsAndMoreCashOpenOverTheMainMenu) {
    MenuRig rig;
    Menu& menu = rig.open();
    const std::size_t from = rig.mark();
    menu.settingScreen();
    EXPECT_EQ(rig.lines_from(from).front(), "打开设置界面=================");
    // The interstitial named "1" reaches the host with the switches at their start values, while
    // "native" needs them turned on. Reading the messages also empties the queue, so the last
    // check of this test sees only what opening the cash screen sent.
    EXPECT_EQ(rig.sent(), std::vector<std::string>{R"({"cmd":"7","name":"1"})"});
    EXPECT_TRUE(rig.shown("Canvas/SettingScreen"));
    menu.MoreCashScreen();
    EXPECT_TRUE(rig.shown("Canvas/MoreCashScreen"));
    // Unlike the store, neither of these screens hides the main menu beneath it.
    EXPECT_TRUE(rig.shown("Canvas/MainMenu"));
    EXPECT_TRUE(rig.sent().empty());
}

TEST(MenuScreens, ExitThenNoBringsTheMenuBackAndExitThenYesOnlySendsTheExitCommand) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Both answers start from a new world, because either one ends the confirmation and the
        // other could not be tried after it.
        MenuRig rig;
        Menu& menu = rig.open();
        menu.ExitScreen();
        EXPECT_FALSE(rig.shown("Canvas/MainMenu"));
        EXPECT_TRUE(rig.shown("Canvas/ExitScreen"));
        // The way out asks for an advert that grants nothing.
        EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
        EXPECT_EQ(AdvertisementManager::instance(rig.world)->currentRewardType, RewardType::NoReward);
        // The advert request goes to the mediation package and not through the command bridge, so
        // the host has received nothing until an answer is given.
        EXPECT_TRUE(rig.sent().empty());
        if (yes) {
            menu.Yes();
            EXPECT_EQ(rig.sent(), std::vector<std::string>{R"({"cmd":"20"})"});
            EXPECT_TRUE(rig.host().quit_requested());
            // Yes changes no screen: the confirmation stays up and the main menu stays hidden
            // while the host deals with the exit command.
            EXPECT_FALSE(rig.shown("Canvas/MainMenu"));
            EXPECT_TRUE(rig.shown("Canvas/ExitScreen"));
        } else {
            menu.No();
            EXPECT_TRUE(rig.sent().empty());
            EXPECT_TRUE(rig.shown("Canvas/MainMenu"));
            EXPECT_FALSE(rig.shown("Canvas/ExitScreen"));
        }
        // The request made on opening the confirmation was already taken above, so this catches a
        // second advert asked for by either answer.
        EXPECT_TRUE(rig.requests().empty());
    }
}

TEST(MenuScreens, ThePrivacyButtonParksAnActionAndAsksForThePage) {
    MenuRig rig;
    Menu& menu = rig.open();
    menu.Click_YinsiButton();
    EXPECT_EQ(rig.sent(), std::vector<std::string>{R"({"cmd":"30"})"});
    // The action stays parked in the bridge, in the same list where a video offer leaves its own
    // until the host answers.
    EXPECT_FALSE(game::AdsManagerInfo::Instance(rig.world)->onRewardedSuccessful.empty());
}

// ---- The sound image ----

TEST(MenuSound, TheSettingsShowTheImageOfWhatATapSwitchesTo) {
    // The sprite names the state a tap would lead to, not the current one. With 1 stored the image
    // is "off"; the tap stores 0 and the image becomes "on".
    struct Case {
        const char* name;
        std::optional<int> stored;
        const char* opened;   // the sprite on opening the settings
        int after_toggle;     // "SoundOnOff" after one tap
        const char* toggled;  // the sprite then
    };
    const Case cases[] = {
        {"nothing stored: sound counts as on", std::nullopt, "off", 0, "on"},
        {"sound on", 1, "off", 0, "on"},
        {"sound off", 0, "on", 1, "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig rig;
        rig.boot();
        // The audio controller gave the setting its first value; the case's value comes after.
        if (c.stored) {
            rig.store.set_int("SoundOnOff", *c.stored);
        } else {
            // Skipping the write would not be enough for this case: the first scene has already
            // stored a value, so the key has to be removed to get a setting that is absent.
            rig.store.delete_key("SoundOnOff");
        }
        rig.go("Menus");
        Menu& menu = *rig.menu();
        menu.settingScreen();
        // The reference stays good across the toggle because no scene is loaded in between, so the
        // later check reads the same image after its sprite was replaced.
        engine::Image& image = *rig.must("Canvas/SettingScreen/Sound").get<engine::Image>();
        EXPECT_EQ(image.sprite, c.opened);
        menu.SoundOnOff();
        // The default of -1 keeps a missing key apart from a stored 0.
        EXPECT_EQ(rig.store.get_int("SoundOnOff", -1), c.after_toggle);
        EXPECT_EQ(image.sprite, c.toggled);
        EXPECT_TRUE(rig.shown("Canvas/SettingScreen"));
    }
}

TEST(MenuSound, TheToggleWithoutAMenuOrItsImageLogsWhyAndKeepsTheNewSetting) {
    // Two ways for the image to be out of reach: no menu at all, or a menu whose image field is
    // empty. Each has its own log line, which names the scene or the object to look at.
    struct Case {
        const char* scene;
        const char* why;
    };
    const Case cases[] = {
        {"NoMenu", "Menu: no menu controller in the scene \"NoMenu\" (no active object named \"Menu\")"},
        {"MenuNoImage", "Menu: the menu controller on \"Menu\" has no sound image (soundimg)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        MenuRig rig;
        rig.boot();
        // Starting from a known "on" gives the toggle one possible result, 0, whatever the first
        // scene stored.
        rig.store.set_int("SoundOnOff", 1);
        rig.go(c.scene);
        const std::size_t from = rig.mark();
        // The toggle is called on the audio controller itself, since one of the two scenes has no
        // menu to go through. The controller comes from the first scene and is still there after
        // the load.
        game::AudioClipFiles::instance(rig.world)->SettingGlobalSoundAndMusicVolume();
        // The whole list is compared, so the reason is logged exactly once and no click sounds.
        EXPECT_EQ(rig.lines_from(from), std::vector<std::string>{c.why});
        EXPECT_EQ(rig.store.get_int("SoundOnOff", -1), 0);
        audio::AudioManager& audio = audio::AudioManager::get(rig.world);
        // The missing image must not stop the rest of the toggle: all three volumes drop to zero
        // along with the stored setting.
        EXPECT_EQ(audio.volume(audio::Category::music), 0.0f);
        EXPECT_EQ(audio.volume(audio::Category::ui), 0.0f);
        EXPECT_EQ(audio.volume(audio::Category::sound_effect), 0.0f);
    }
}

TEST(MenuSound, OpeningTheSettingsWithoutAnImageLogsWhyAndStillShowsThem) {
    MenuRig rig;
    Menu& menu = rig.open("MenuNoImage");
    const std::size_t from = rig.mark();
    menu.settingScreen();
    const std::vector<std::string> lines = rig.lines_from(from);
    // The line is searched for and not compared with the whole log, because opening the settings
    // also logs its own line and a click.
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Menu: the menu controller on \"Menu\" has no sound image (soundimg)"),
        lines.end());
    EXPECT_TRUE(rig.shown("Canvas/SettingScreen"));
}

// ---- The AK47 offer ----

TEST(MenuAK47Offer, TheButtonGoesOnceEarnedAndTheCounterFollowsTheStoreEveryFrame) {
    {
        SCOPED_TRACE("earned before the menu opened");
        MenuRig rig;
        // Written before the first scene runs, so the menu finds the offer already earned when it
        // starts and has to hide the button without seeing the value change.
        rig.store.set_int("AK47RewardedButton", 1);
        rig.open();
        EXPECT_FALSE(rig.shown("Canvas/MainMenu/AK47Button"));
    }
    MenuRig rig;
    rig.open();
    EXPECT_TRUE(rig.shown("Canvas/MainMenu/AK47Button"));
    // The wrapper gave the counter its first value in the first scene.
    EXPECT_EQ(rig.text("Canvas/MainMenu/AK47Button/Count"), "3");
    // Only the store is changed here. The label follows after one frame, which shows that the menu
    // reads the counter again on its update and needs no call from whoever changed it.
    rig.store.set_int("Rewarded_Video_AK47", 2);
    rig.frames(1);
    EXPECT_EQ(rig.text("Canvas/MainMenu/AK47Button/Count"), "2");
    // A deleted counter is shown as 0, not as the last number seen.
    rig.store.delete_key("Rewarded_Video_AK47");
    rig.frames(1);
    EXPECT_EQ(rig.text("Canvas/MainMenu/AK47Button/Count"), "0");
    rig.store.set_int("AK47RewardedButton", 1);
    rig.frames(1);
    EXPECT_FALSE(rig.shown("Canvas/MainMenu/AK47Button"));
    // Hidden for good: nothing in the menu shows it again.
    rig.store.set_int("AK47RewardedButton", 0);
    rig.frames(1);
    EXPECT_FALSE(rig.shown("Canvas/MainMenu/AK47Button"));
}

// ---- The video offers ----

TEST(MenuOffers, EachAsksTheHostForAVideoAndItsActionAsksTheWrapperForItsReward) {
    // What one offer does in its two stages: the line logged at the tap, then the reward kind and
    // the screen handed to the wrapper once the video was watched.
    struct Case {
        std::string_view handler;
        const char* line;
        RewardType kind;
        const char* screen;
        bool closes_more_cash;
    };
    const Case cases[] = {
        {"ShowRewardedVideoLevel", "看视频解锁下一关=======================", RewardType::Level,
         "Canvas/RewardLevelScreen", false},
        {"ShowRewardedVideoFreeCash", "看视频获得现金100=======================", RewardType::FreeCash,
         "Canvas/RewardFreeCashScreen", true},
        {"ShowRewardedVideoAK47", "看视频解锁枪支=======================", RewardType::AK47, "Canvas/RewardScreen",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler));
        MenuRig rig;
        Menu& menu = rig.open();
        // Opened for all three offers, so that the last check can show that only the free cash
        // offer closes it.
        menu.MoreCashScreen();
        // Drops the click and the event of opening the cash screen. Without this the click count
        // below would be 2 instead of 1.
        rig.forget();
        const std::size_t from = rig.mark();
        rig.call(c.handler);
        EXPECT_EQ(rig.lines_from(from).front(), c.line);
        EXPECT_EQ(rig.sent(), std::vector<std::string>{R"({"cmd":"6"})"});
        EXPECT_TRUE(rig.requests().empty()) << "nothing is shown before the host answers";
        EXPECT_TRUE(rig.shown("Canvas/MoreCashScreen"));

        // The answer is delivered by hand with no frame run since the tap, so everything checked
        // below happens inside this one call: the click, the request to the wrapper and the
        // closing of the cash screen.
        rig.video_watched();
        EXPECT_EQ(rig.clicks, 1);
        EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
        const AdvertisementManager& wrapper = *AdvertisementManager::instance(rig.world);
        EXPECT_EQ(wrapper.currentRewardType, c.kind);
        // The wrapper must hold this very screen of the open menu, so the objects are compared by
        // address and not by name.
        EXPECT_EQ(wrapper.rewardScreen.get(), &rig.must(c.screen));
        EXPECT_EQ(rig.shown("Canvas/MoreCashScreen"), !c.closes_more_cash);
    }
}

TEST(MenuOffers, AVideoWatchedAfterTheMenuWentStillAsksForTheRewardWithoutAScreen) {
    MenuRig rig;
    Menu& menu = rig.open();
    menu.ShowRewardedVideoFreeCash();
    rig.go("NoMenu");
    // Clears what the tap and the scene change left behind, so the click and the request below can
    // only come from the parked action.
    rig.forget();
    rig.video_watched();
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::rewarded});
    const AdvertisementManager& wrapper = *AdvertisementManager::instance(rig.world);
    EXPECT_EQ(wrapper.currentRewardType, RewardType::FreeCash);
    // The screen went away with its scene. The wrapper has to end up with no screen, not with a
    // pointer to the old one, while the kind of reward is still set so that the advert can be
    // asked for.
    EXPECT_EQ(wrapper.rewardScreen.get(), nullptr);
}

}  // namespace
