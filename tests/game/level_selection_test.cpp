// Level selection: which buttons open for a stored progress and which one is preselected, a tap
// on a level, the description typed one 16-bit unit at a time (Chinese, empty, a code point above
// U+FFFF, a new choice midway), the loading screen's read-out, the start of a mission, the level
// reward screen's close, and the scroll that brings a button to the list's origin through a
// turned, scaled and moved canvas. Fixture: see menu_rig.h.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.h"
#include "game/app/label_text.h"
#include "game/frontend/ScrollRectFocus.h"
#include "menu_rig.h"

namespace {

using game::Menu;
using game::testing::MenuRig;
using mediation::AdRequest;

// Drives the menu through a MenuRig and checks what a player's choice leaves behind: the state of
// the level buttons, the keys in the rig's store, the log lines and the click count. Progress goes
// into the store first, then a refresh or a tap turns it into open buttons and one marked level,
// and the choice starts a sequence that types the description as world time advances. Typing has
// already begun when PlayGame returns, so tests that count clicks reset the count after that call.
// The loading read-out is a plain function and is tested without a rig.
constexpr const char* kNumbers[] = {"01", "02", "03", "04"};

bool interactable(const engine::GameObject& button) { return button.get<engine::Button>()->interactable; }
// The index picks a layer of the level button: 0 is the number, 1 shows on an open level, 2 shows
// on an open level that is not the chosen one, and 3 is the lock. The mark therefore works in
// reverse: a hidden child 2 on an open button means "chosen".
bool child_shown(const engine::GameObject& button, std::size_t i) { return button.child(i)->active_self(); }

// ---- Opening the screen: the buttons and the preselection ----

TEST(LevelButtons, TheRefreshAloneMarksLevelOneWhenNoChoiceIsStored) {
    // Before any selection the mark falls on the refresh's default choice, level 1.
    MenuRig rig;
    Menu& menu = rig.open();
    // Written after the menu is open, so the refresh below has to read the store when it is
    // called. Progress 2 opens levels 1 to 3, one more than was won, and leaves level 4 closed.
    rig.store.set_int("LevelCompleteByUser", 2);
    menu.UnlockLevelInLevelMenu();
    // Children are indexed from 0, so child(0) is level 01 and child(3) is level 04.
    const engine::GameObject& content = *menu.levelScreenContent.get();
    EXPECT_FALSE(rig.store.has_key("LastLevelSelected")) << "the refresh stores nothing";
    EXPECT_FALSE(child_shown(*content.child(0), 2));
    EXPECT_TRUE(child_shown(*content.child(1), 2));
    EXPECT_TRUE(child_shown(*content.child(2), 2));
    EXPECT_TRUE(interactable(*content.child(2)));
    EXPECT_FALSE(interactable(*content.child(3)));
}

// The table pins two rules: progress + 1 buttons open, up to the 4 that exist, and the preselected
// level is the progress held between 1 and 4. Progress 3 opens 4 buttons and picks "03"; progress
// 9 would open 10 and pick 9, and both are cut to 4.
TEST(LevelButtons, OpenUpToTheProgressAndPreselectTheLastLevelWon) {
    struct Case {
        const char* name;
        // An empty optional leaves the key out of the store, so the case covers a missing key and
        // not a stored 0.
        std::optional<int> progress;
        int open;            // buttons open
        const char* chosen;  // the preselected level
    };
    const Case cases[] = {
        {"no progress stored", std::nullopt, 1, "01"},
        {"level 1 won", 1, 2, "01"},
        {"level 3 won", 3, 4, "03"},
        {"progress equal to the number of buttons", 4, 4, "04"},
        {"progress beyond the last button", 9, 4, "04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRig rig;
        if (c.progress) rig.store.set_int("LevelCompleteByUser", *c.progress);
        Menu& menu = rig.open();
        // Marked just before the click, so that the search below sees the lines of this click and
        // none from opening the menu.
        const std::size_t from = rig.mark();
        rig.must("Canvas/MainMenu/PlayButton").get<engine::Button>()->click();
        EXPECT_TRUE(rig.shown("Canvas/LevelScreen"));
        EXPECT_FALSE(rig.shown("Canvas/MainMenu"));
        const std::vector<std::string> lines = rig.lines_from(from);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("text22222============") + c.chosen), lines.end());
        EXPECT_EQ(rig.store.get_string("LevelToPlay", ""), c.chosen);
        // The choice is stored in two forms, the text "03" and the number 3, and they have to
        // agree; stoi drops the leading zero.
        EXPECT_EQ(rig.store.get_int("LastLevelSelected", -1), std::stoi(c.chosen));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(kNumbers[i]);
            const engine::GameObject& b = rig.level(kNumbers[i]);
            const bool open = i < c.open;
            EXPECT_EQ(interactable(b), open);
            EXPECT_TRUE(child_shown(b, 0)) << "the number is never touched";
            EXPECT_EQ(child_shown(b, 1), open);
            // The string_view makes this a comparison of characters. Two plain const char* would
            // compare addresses, which need not match for equal text.
            EXPECT_EQ(child_shown(b, 2), open && kNumbers[i] != std::string_view(c.chosen));
            EXPECT_EQ(child_shown(b, 3), !open) << "a closed level keeps its lock from the editor";
        }
        // Preselecting a level leaves the world's selected object on the button that was clicked;
        // it does not move to the level button.
        EXPECT_EQ(menu.object().world().selected(), &rig.must("Canvas/MainMenu/PlayButton"));
    }
}

TEST(LevelButtons, TappingLevelTwoChoosesItAndMovesTheMark) {
    MenuRig rig;
    // Progress 1 opens levels 01 and 02 and preselects 01, so a tap on 02 is a real change of
    // choice.
    rig.store.set_int("LevelCompleteByUser", 1);
    Menu& menu = rig.open();
    menu.PlayGame();
    EXPECT_FALSE(child_shown(rig.level("01"), 2));
    EXPECT_TRUE(child_shown(rig.level("02"), 2));

    const std::size_t from = rig.mark();
    ASSERT_TRUE(rig.level("02").get<engine::Button>()->click());
    const std::vector<std::string> lines = rig.lines_from(from);
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(lines.empty());
    // A tap logs a different prefix from the preselection, which writes "text22222============".
    EXPECT_EQ(lines.front(), "text============02");
    EXPECT_EQ(rig.store.get_string("LevelToPlay", ""), "02");
    EXPECT_EQ(rig.store.get_int("LastLevelSelected", -1), 2);
    EXPECT_TRUE(child_shown(rig.level("01"), 2));
    EXPECT_FALSE(child_shown(rig.level("02"), 2));
    // Choosing a level does not count as progress: 03 stays closed after 02 is chosen.
    EXPECT_FALSE(interactable(rig.level("03")));
}

TEST(LevelButtons, TheLevelRewardScreensCloseOpensTheNewLevelFirst) {
    MenuRig rig;
    Menu& menu = rig.open();
    // With no progress stored this opens level 01 alone. Level 02 can then open only through the
    // refresh done by RewardLevelScreenClose, after the store has changed.
    menu.PlayGame();
    rig.must("Canvas/RewardLevelScreen").set_active(true);
    rig.store.set_int("LevelCompleteByUser", 1);  // as the level-unlock reward does
    menu.RewardLevelScreenClose();
    EXPECT_TRUE(interactable(rig.level("02")));
    EXPECT_FALSE(child_shown(rig.level("02"), 3));
    EXPECT_FALSE(rig.shown("Canvas/RewardLevelScreen"));
}

// ---- The description typewriter ----

struct Typed {
    std::vector<std::string> steps;  ///< the label after each step, the first step included
    // Counted from the tap on, with the first step included.
    int clicks = 0;
    std::size_t running_after = 0;  ///< sequences of the world running once it stopped
};

/// Chooses `level` by a tap and follows the label step by step until nothing changes any more.
Typed type_out(MenuRig& rig, std::string_view level) {
    rig.store.set_int("LevelCompleteByUser", 4);
    rig.open().PlayGame();
    rig.clicks = 0;
    EXPECT_TRUE(rig.level(level).get<engine::Button>()->click());
    Typed t;
    const std::string path = "Canvas/LevelScreen/Description";
    t.steps.push_back(rig.text(path));
    // One frame of 0.05 s is one step.
    for (int i = 0; i < 40; ++i) {
        rig.driver.frame(0.05);
        if (rig.text(path) != t.steps.back()) t.steps.push_back(rig.text(path));
    }
    t.clicks = rig.clicks;
    t.running_after = rig.world.running_sequences();
    return t;
}

TEST(LevelDescription, IsTypedOneTextUnitAStepWithAClickEach) {
    {
        SCOPED_TRACE("Chinese, from the dictionary");
        MenuRig rig;
        const Typed t = type_out(rig, "01");
        const std::string full = "使用手榴弹消灭所有敌军士兵";
        EXPECT_EQ(rig.text("Canvas/LevelScreen/Description"), full);
        ASSERT_GE(t.steps.size(), 3U);
        EXPECT_EQ(t.steps[0], "使");
        EXPECT_EQ(t.steps[1], "使用");
        EXPECT_EQ(t.steps[2], "使用手");
        // Thirteen characters of one 16-bit unit each, so thirteen steps and thirteen clicks.
        EXPECT_EQ(t.clicks, 13);
        EXPECT_EQ(rig.count_log("levelDescription ============" + full), 1);
        // Once for the preselection when the screen opened, once for the tap.
        EXPECT_EQ(rig.count_log("this.levelDescriptionText.text ============"), 2);
    }
    {
        SCOPED_TRACE("empty");
        MenuRig rig;
        const Typed t = type_out(rig, "02");
        EXPECT_EQ(t.steps.front(), "") << "the editor's text is gone at the first step";
        EXPECT_EQ(rig.text("Canvas/LevelScreen/Description"), "");
        EXPECT_EQ(t.clicks, 0);
        EXPECT_EQ(t.running_after, 0U) << "it ended at its first step";
    }
}

TEST(LevelDescription, ACodePointAboveFFFFTakesTwoStepsAndIsNeverCut) {
    MenuRig rig;
    rig.store.set_int("LevelCompleteByUser", 4);
    rig.open().PlayGame();
    rig.clicks = 0;
    ASSERT_TRUE(rig.level("03").get<engine::Button>()->click());
    const std::string path = "Canvas/LevelScreen/Description";
    // "ab𝄞c" is five 16-bit units: the clef comes whole with its first unit, and its second unit
    // is a step of its own that adds nothing.
    const std::vector<std::string> want = {"a", "ab", "ab𝄞", "ab𝄞", "ab𝄞c"};
    std::vector<std::string> got{rig.text(path)};
    for (std::size_t i = 1; i < want.size(); ++i) {
        rig.driver.frame(0.05);  // one step
        got.push_back(rig.text(path));
    }
    EXPECT_EQ(got, want);
    for (const std::string& s : got) EXPECT_TRUE(engine::valid_utf8(s)) << s;
    EXPECT_EQ(rig.clicks, 5);
    rig.driver.frame(0.05);
    EXPECT_EQ(rig.world.running_sequences(), 0U);
    EXPECT_EQ(rig.clicks, 5);
}

TEST(LevelDescription, AByteThatStartsNoCharacterTypesAsOneReplacementCharacter) {
    MenuRig rig;
    Menu& menu = rig.open();
    const std::string path = "Canvas/LevelScreen/Description";
    (void)menu.start_sequence(menu.typeMyMessage("a\xFF"
                                                 "b\xE4\xBD"),
                              "typeMyMessage");
    std::vector<std::string> got{rig.text(path)};
    for (int i = 0; i < 4; ++i) {
        rig.driver.frame(0.05);
        got.push_back(rig.text(path));
    }
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    EXPECT_EQ(got, (std::vector<std::string>{"a", "a" + r, "a" + r + "b", "a" + r + "b" + r, "a" + r + "b" + r + r}));
    for (const std::string& t : got) EXPECT_TRUE(engine::valid_utf8(t));
}

TEST(LevelDescription, ANewChoiceEmptiesTheLabelAndTypesTheNewDescription) {
    MenuRig rig;
    rig.store.set_int("LevelCompleteByUser", 4);
    Menu& menu = rig.open();
    menu.PlayGame();
    ASSERT_TRUE(rig.level("01").get<engine::Button>()->click());
    rig.driver.frame(0.05);
    rig.driver.frame(0.05);
    EXPECT_EQ(rig.text("Canvas/LevelScreen/Description"), "使用手");
    ASSERT_TRUE(rig.level("04").get<engine::Button>()->click());
    EXPECT_EQ(rig.text("Canvas/LevelScreen/Description"), "K");
    EXPECT_EQ(rig.world.running_sequences(), 1U);
    EXPECT_TRUE(menu.is_running(menu.descriptionSequence));
    rig.frames(30);
    EXPECT_EQ(rig.text("Canvas/LevelScreen/Description"), "Kill");
}

// ---- Starting the mission ----

TEST(LevelStart, ShowsTheLoadingScreenStopsTheTypingAsksForAnInterstitialAndLoadsTheMission) {
    MenuRig rig;
    Menu& menu = rig.open();
    menu.PlayGame();
    // Clears what PlayGame left behind, including the clicks of the description's first step, so
    // the counts below belong to StartGame.
    rig.forget();
    menu.StartGame();
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_TRUE(rig.shown("Canvas/LoadingScreen"));
    EXPECT_FALSE(rig.shown("Canvas/LevelScreen"));
    EXPECT_FALSE(menu.is_running(menu.descriptionSequence));
    EXPECT_EQ(rig.requests(), std::vector<AdRequest>{AdRequest::interstitial});
    // Progress 0 at once: an empty bar and "0 %".
    EXPECT_EQ(rig.text("Canvas/LoadingScreen/Progress"), "0 %");
    EXPECT_EQ(rig.must("Canvas/LoadingScreen/Slider").get<engine::Slider>()->value, 0.0f);
    // The bar is full and the text stands at 99 while the menu scene is still active; the scene
    // changes one frame later.
    rig.frames(3);
    EXPECT_EQ(rig.text("Canvas/LoadingScreen/Progress"), "99 %");
    EXPECT_EQ(rig.must("Canvas/LoadingScreen/Slider").get<engine::Slider>()->value, 1.0f);
    EXPECT_EQ(rig.clicks, 1) << "no typing goes on behind the loading screen";
    rig.frames(1);
    EXPECT_EQ(rig.world.active_scene(), "Game");
    // No level was tapped here, so the mission gets the preselected "01".
    EXPECT_EQ(rig.store.get_string("LevelToPlay", ""), "01");
}

// The bar is progress / 0.9 held between 0 and 1, and the text is bar * 99 with the fraction
// dropped. For 0.45 the bar is 0.5, and 49.5 shows as "49 %"; progress 1.0 gives 1.11, cut to 1,
// and "99 %".
TEST(LevelStart, TheLoadingReadOutRunsFromZeroToNinetyNine) {
    struct Case {
        float progress;
        float bar;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, 0.0f, "0 %"},  {0.005f, 0.005f / 0.9f, "0 %"}, {0.018f, 0.02f, "1 %"}, {0.45f, 0.5f, "49 %"},
        {0.9f, 1.0f, "99 %"}, {1.0f, 1.0f, "99 %"},           {-0.5f, 0.0f, "0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const game::LoadingReadout r = game::loading_readout(c.progress);
        EXPECT_NEAR(r.bar, c.bar, 1e-6f);
        EXPECT_EQ(r.text.view(), c.text);
    }
}

// ---- Scrolling to a button ----

TEST(LevelScroll, SnapToBringsEachButtonToTheListsOriginThroughTheCanvasTransform) {
    MenuRig rig;
    Menu& menu = rig.open();
    game::ScrollRectFocus& focus = *menu.scrollRectFocus.get();
    const engine::GameObject& view = rig.must("Canvas/LevelScreen/List");
    // Out of order on purpose of coverage: each snap starts from the scroll offset the one before
    // left, so it must work from any position, forwards and backwards.
    for (const char* n : {"03", "01", "04", "02"}) {
        SCOPED_TRACE(n);
        engine::GameObject& button = rig.level(n);
        focus.SnapTo(*button.get<engine::RectTransform>());
        // Both positions are read after the snap, since SnapTo moves the content that holds the
        // button.
        const engine::Vec3 at = button.position(), origin = view.position();
        // The turned and scaled canvas brings rounding into the coordinates, hence a tolerance in
        // place of equality.
        EXPECT_NEAR(at.x, origin.x, 1e-3f);
        EXPECT_NEAR(at.y, origin.y, 1e-3f);
    }
}

}  // namespace
