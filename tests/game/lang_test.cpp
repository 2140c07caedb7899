// The dictionary, the component that fills it and the one that translates a text element.

#include <array>
#include "game/app/LangMgr.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/app/InitLanguage.h"
#include "game/app/TextTranslate.h"
#include "game/app/module.h"
#include "support/session_rig.h"

namespace {

using game::LangMgr;

// The count stays readable where a literal run of spaces would not. It is unsigned: the caller
// that subtracts one starts from at least 5, so it cannot wrap.
std::string pad(std::size_t blanks) { return std::string(blanks, ' '); }

// One dictionary entry. The English text is the key in both maps and also its own value in the
// English one.
struct Pair {
    std::string english;
    std::string chinese;
};

// Written out here on purpose rather than read from the dictionary's source: the code points that
// look like ASCII (U+2019, U+FF1F, U+FF0C, U+FF01, U+3002) are escaped and the padded score labels
// count their blanks, so a retyped or "tidied" entry in the dictionary shows up as a mismatch.
std::vector<Pair> expected_dictionary() {
    // Row order is free because entries are looked up by key. The spelling is not: a key such as
    // "Faild" has to match the dictionary byte for byte. A new dictionary entry needs a row here
    // and a new total in the tests that expect 43.
    return {
        {"Weapon Store", "武器库"},
        {"Video Ads", "观看视频"},
        {"Level 01", "关卡 01"},
        {"Level 02", "关卡 02"},
        {"Level 03", "关卡 03"},
        {"Price", "价格"},
        {"Shotgun", "散弹枪"},
        {"Body Shot", "射击身体"},
        {"Head Shot", "射击头部"},
        {"AK47", "AK47"},
        {"M4", "M4"},
        {"MP5", "MP5"},
        {"Level Selection", "选择关卡"},
        {"Video Ads Unlock Level", "观看广告解锁关卡"},
        {"Sniper", "狙击步枪"},
        {"SELECTED", "选择"},
        {"AVAILABLE", "已解锁"},
        {"Locked", "锁定"},
        {"Objective", "目标"},
        {"Tap to Continue", "点击继续"},
        {"SUCCESSFUL", "游戏胜利"},
        {"Exit", "退出"},
        {"Are you sure ? ", "您确定吗\uFF1F"},
        {"Congratulations Next Level Is Unlock For Play", "恭喜\uFF0C解锁下一关"},
        {"Your are the only commado in industrial area.", "你是工业园区中唯一的幸存者"},
        {"In this sniper mode time is short find target and take a right shot.",
         "在这个狙击模式时间很短\uFF0C找到目标\uFF0C并快速狙击"},
        {"Kill all enemy soldiers, but be careful of mine on the way", "杀死所有敌军士兵\uFF0C但路上要小心"},
        {"Oh Shit!!! No weapon, Find gun and eliminate all target",
         "哦\uFF0C糟糕\uFF01\uFF01\uFF01没有武器\uFF0C找到枪\uFF0C消灭所有目标"},
        {"You are sniper shooter, eliminate all target silently", "你是狙击手\uFF0C安静地消灭所有目标"},
        {"Badly injured, find some health box before get into soldier war", "伤势严重\uFF0C参战前先找些医疗箱"},
        {"Use grenade to eliminate all soldier", "使用手榴弹消灭所有敌军士兵"},
        {"It\u2019s sniper killing time", "狙击手杀戮时间到了"},
        {"Use your sharp mind to find a way to eliminate all soldiers, with premium weapon",
         "使用你的敏锐的头脑找到一种方法来消灭所有的士兵"},
        {"Use Rifle M4 to clean boundary terrorists", "用M4步枪清理周围敌人"},
        {"You have to do action in time as far as enemies got alerted. Purchase powerful weapons to defeat them",
         "你必须及时采取行动\uFF0C以防敌人受到警告\u3002购买强大的武器打败他们"},
        {std::string("Level Bounes") + pad(14) + ":", std::string("闯关水平") + pad(14) + ":"},
        {std::string("Enemy Kill Bounes") + pad(5) + ":", std::string("造成伤害") + pad(5) + ":"},
        {std::string("Totel Score") + pad(17) + ":", std::string("总分数") + pad(18) + ":"},
        {"Faild", "游戏失败"},
        {"Level Pause", "暂停"},
        {"Setting", "设置"},
        {"SOUND", "音效"},
        {"Reward", "奖励"},
    };
}

// The dictionary is process-wide; each test starts from (and leaves) the just-created state, so
// the order in which tests run does not matter.
class Localisation : public ::testing::Test {
protected:
    // Not virtual: LocalisationWorld hides it with a version of its own, so a test body reaches
    // the dictionary of the fixture it names.
    LangMgr& words() { return dictionary; }
    // GoogleTest builds a new fixture object for each test, so this member starts out empty
    // without a reset.
    LangMgr dictionary;
};

// Size and lookups together prove equality. The maps hold 43 entries and each of the 43 distinct
// expected keys is found, so there is no room for an extra entry.
TEST_F(Localisation, InitFillsEveryEntryByteForByte) {
    words().init();
    const auto expected = expected_dictionary();
    // Guards the table itself: a row dropped here and from the dictionary alike would otherwise go
    // unnoticed.
    ASSERT_EQ(expected.size(), 43u);
    EXPECT_EQ(words().cn.size(), expected.size());
    EXPECT_EQ(words().eng.size(), expected.size());
    for (const Pair& p : expected) {
        SCOPED_TRACE(p.english);
        // Has to be fatal, because at() on the next line throws for a missing key.
        ASSERT_EQ(words().cn.count(p.english), 1u);
        EXPECT_EQ(words().cn.at(p.english), p.chinese);
        ASSERT_EQ(words().eng.count(p.english), 1u);
        EXPECT_EQ(words().eng.at(p.english), p.english);
        EXPECT_EQ(words().getWord(p.english), p.chinese);
    }
}

TEST_F(Localisation, ScoreLabelsKeepTheirPadding) {
    // The Chinese label of the total pads one blank more than its key; the other two match.
    words().init();
    // Heads and blank counts are kept apart so that the test can also build the keys that are one
    // blank off.
    struct Label {
        std::string head;
        std::size_t key_blanks;
        std::string chinese_head;
        std::size_t chinese_blanks;
    };
    for (const Label& l : {Label{"Level Bounes", 14, "闯关水平", 14}, Label{"Enemy Kill Bounes", 5, "造成伤害", 5},
                           Label{"Totel Score", 17, "总分数", 18}}) {
        SCOPED_TRACE(l.head);
        // For the total, "Totel Score", 17 blanks and a colon must give "总分数", 18 blanks and a
        // colon.
        EXPECT_EQ(words().getWord(l.head + pad(l.key_blanks) + ":"), l.chinese_head + pad(l.chinese_blanks) + ":");
        // One blank short or one too many is another key.
        const std::string shorter = l.head + pad(l.key_blanks - 1) + ":";
        const std::string longer = l.head + pad(l.key_blanks + 1) + ":";
        // A key without an entry comes back as it was passed in, blanks included, which is how a
        // miss is recognised.
        EXPECT_EQ(words().getWord(shorter), shorter);
        EXPECT_EQ(words().getWord(longer), longer);
    }
}

// One case of the parameterised test below. The name also becomes part of the test's name, so it
// may hold only letters, digits and underscores and must be unique.
struct Lookup {
    const char* name;
    std::string key;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const Lookup& l, std::ostream* os) { *os << l.name; }

class GetWord : public Localisation, public ::testing::WithParamInterface<Lookup> {};

TEST_P(GetWord, AfterInit) {
    words().init();
    EXPECT_EQ(words().getWord(GetParam().key), GetParam().expected);
}

// Several rows differ from a real key in a single detail, a trailing blank, the letter case or the
// kind of apostrophe, to show that the lookup does no trimming or folding.
INSTANTIATE_TEST_SUITE_P(
    Localisation, GetWord,
    ::testing::Values(Lookup{"Entry", "Weapon Store", "武器库"}, Lookup{"WeaponNameMapsToItself", "AK47", "AK47"},
                      Lookup{"QuestionWithTrailingBlank", "Are you sure ? ", "您确定吗\uFF1F"},
                      Lookup{"QuestionWithoutTrailingBlank", "Are you sure ?", "Are you sure ?"},
                      Lookup{"LowerCase", "weapon store", "weapon store"},
                      Lookup{"AsciiApostrophe", "It's sniper killing time", "It's sniper killing time"},
                      Lookup{"CurlyApostrophe", "It\u2019s sniper killing time", "狙击手杀戮时间到了"},
                      Lookup{"NoEntry", "Press any key", "Press any key"}, Lookup{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The flag already selects Chinese, so these lookups go to an empty map and fall back to the key.
TEST_F(Localisation, BeforeInitEveryKeyComesBackUnchanged) {
    EXPECT_TRUE(words().cn.empty());
    EXPECT_TRUE(words().eng.empty());
    EXPECT_TRUE(words().isCn);
    for (const Pair& p : expected_dictionary()) EXPECT_EQ(words().getWord(p.english), p.english);
}

TEST_F(Localisation, SecondInitChangesNothing) {
    words().init();
    // Plain auto takes a copy. A reference would compare the map with itself after the second
    // init() and could not fail.
    const auto cn = words().cn;
    const auto eng = words().eng;
    words().init();
    EXPECT_EQ(words().cn.size(), 43u);
    EXPECT_EQ(words().eng.size(), 43u);
    EXPECT_EQ(words().cn, cn);
    EXPECT_EQ(words().eng, eng);
}

TEST_F(Localisation, InitLeavesAnEntryAlreadyThere) {
    // The value differs from the dictionary's own "退出", so an init() that overwrites would show.
    // The total stays 43 because the key is one of the 43.
    words().cn["Exit"] = "出口";
    words().init();
    EXPECT_EQ(words().getWord("Exit"), "出口");
    EXPECT_EQ(words().cn.size(), 43u);
}

TEST_F(Localisation, EnglishModeReadsTheEnglishMap) {
    words().init();
    words().eng["Exit"] = "Quit";  // tells the English map apart from "no entry"
    // Switching after the fill is enough: both maps are filled by the same init(), and the flag
    // only decides which one a lookup reads.
    words().isCn = false;
    EXPECT_EQ(words().getWord("Exit"), "Quit");
    EXPECT_EQ(words().getWord("Weapon Store"), "Weapon Store");
    EXPECT_EQ(words().getWord("Press any key"), "Press any key");
}

// A world over the fixture scenes, with the engine's widgets and the localisation components.
class LocalisationWorld : public Localisation, public sortie_test::SessionRig {
protected:
    LocalisationWorld() : SessionRig(std::array{engine::engine_module(), game::app_module()}, options()) {}
    LangMgr& words() { return LangMgr::Instance(world); }
    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = SORTIE_TEST_DIR "/game/fixtures/lang";
        o.record_log = true;
        return o;
    }

    // The component translates in its start, which runs in the next tick and not in add(). That is
    // why both strings can still be set here after the components exist.
    engine::GameObject& labelled(const std::string& own_text, const std::string& str) {
        engine::GameObject& o = world.create("Label");
        o.add<engine::Text>().text = own_text;
        o.add<game::TextTranslate>().str = str;
        return o;
    }
    std::string text_of(std::string_view name) {
        engine::GameObject* o = world.find(name);
        // A marker instead of a crash: the comparison in the test then fails with the name of the
        // object that was missing or had no Text.
        if (o == nullptr || o->get<engine::Text>() == nullptr) return "<no text " + std::string(name) + ">";
        return o->get<engine::Text>()->text;
    }
};

struct Translation {
    const char* name;
    bool filled;  // the dictionary is filled before the element starts
    std::string own_text;
    std::string str;
    std::string shown;
};

void PrintTo(const Translation& t, std::ostream* os) { *os << t.name; }

class TextTranslateStart : public LocalisationWorld, public ::testing::WithParamInterface<Translation> {};

TEST_P(TextTranslateStart, ShowsTheTranslation) {
    const Translation& c = GetParam();
    if (c.filled) words().init();
    engine::GameObject& o = labelled(c.own_text, c.str);
    driver.frame();
    EXPECT_EQ(o.get<engine::Text>()->text, c.shown);
    EXPECT_EQ(o.get<game::TextTranslate>()->text.get(), o.get<engine::Text>());
}

// The first row gives both strings an entry, "Level 01" and "Exit", so the result "关卡 01" can only
// come from the element's own text.
INSTANTIATE_TEST_SUITE_P(Localisation, TextTranslateStart,
                         ::testing::Values(Translation{"OwnTextWinsOverStr", true, "Level 01", "Exit", "关卡 01"},
                                           Translation{"OwnTextWithEmptyStr", true, "Level 01", "", "关卡 01"},
                                           Translation{"OwnTextWithoutEntryStaysEnglish", true, "Play", "Exit", "Play"},
                                           Translation{"EmptyTextTakesStr", true, "", "Exit", "退出"},
                                           Translation{"EmptyTextTakesStrWithoutEntry", true, "", "Play", "Play"},
                                           Translation{"BothEmptyStaysEmpty", true, "", "", ""},
                                           Translation{"BeforeTheFillKeepsTheKey", false, "Level 01", "", "Level 01"},
                                           Translation{"BeforeTheFillShowsStr", false, "", "Exit", "Exit"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalisationWorld, TranslatesOnlyOnce) {
    words().init();
    engine::GameObject& o = labelled("", "Exit");
    driver.frame();
    auto& shown = o.get<engine::Text>()->text;
    ASSERT_EQ(shown, "退出");
    shown = "Level 02";
    driver.frame();
    driver.frame();
    EXPECT_EQ(shown, "Level 02");
}

TEST_F(LocalisationWorld, ObjectWithoutTextIsReportedAndLeftAlone) {
    words().init();
    engine::GameObject& o = world.create("Bare");
    o.add<game::TextTranslate>().str = "Exit";
    driver.frame();
    EXPECT_FALSE(o.get<game::TextTranslate>()->text);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Bare"), std::string::npos) << log.lines()[0];
}

TEST_F(LocalisationWorld, FirstSceneFillsBeforeAnyOfItsTextsStart) {
    // In the file the title stands before the InitLanguage object.
    ASSERT_EQ(world.load_scene_now("LangBoot"), "");
    driver.frame();
    EXPECT_EQ(text_of("Title"), "关卡 01");
    EXPECT_EQ(text_of("ExitLabel"), "退出");
    EXPECT_EQ(words().cn.size(), 43u);
}

TEST_F(LocalisationWorld, InitLanguageObjectSurvivesSceneLoads) {
    ASSERT_EQ(world.load_scene_now("LangBoot"), "");
    driver.frame();
    engine::GameObject* language = world.find("Language");
    ASSERT_NE(language, nullptr);
    const engine::Handle kept = language->handle();

    ASSERT_TRUE(world.load_scene("LangNext"));
    driver.frame();
    ASSERT_EQ(world.active_scene(), "LangNext");
    EXPECT_EQ(world.find("Title"), nullptr);  // the first scene is gone...
    ASSERT_NE(world.resolve(kept), nullptr);  // ...but not the dictionary's object
    EXPECT_NE(world.resolve(kept)->get<game::InitLanguage>(), nullptr);
    EXPECT_EQ(text_of("Goal"), "目标");

    ASSERT_TRUE(world.load_scene("LangNext"));  // a reload of the same scene too
    driver.frame();
    EXPECT_NE(world.resolve(kept), nullptr);
}

}  // namespace
