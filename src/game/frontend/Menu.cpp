#include "game/frontend/Menu.h"

// The menu controller in three topics: the main menu and its screens, level selection (the
// buttons, the choice, the typed description, the loading screen), and the two video offers
// that feed the weapon store.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/text.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/AdvertisementManager.h"
#include "game/app/AudioClipFiles.h"
#include "game/app/GameAnalyticsWithFirebase.h"
#include "game/app/LangMgr.h"
#include "game/app/label_text.h"
#include "game/data/GameData.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/frontend/ScrollRectFocus.h"

namespace game {

namespace {

using RewardType = AdvertisementManager::RewardType;

constexpr std::string_view kLevelButtonTag = "Level No";
constexpr double kTypewriterStep = 0.05;  ///< seconds of scaled time between two typed units

void ShowChild(engine::GameObject& parent, std::size_t index, bool on) {
    if (engine::GameObject* c = parent.child(index)) c->set_active(on);
}

void DoNothing() {}

/// A level number's text as an integer: decimal digits only, at least one.
bool ParseLevelNumber(std::string_view text, std::int32_t& out) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && text.front() != '-' && text.front() != '+';
}

/// How many 16-bit text units the UTF-8 `text` takes: one per code point, two for one above
/// U+FFFF, and one for each byte that starts no well-formed sequence (it types as U+FFFD).
std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = engine::utf8_sequence_length(text, at);
        units += n == 4 ? 2 : 1;
        at += n == 0 ? 1 : n;
    }
    return units;
}

}  // namespace

// ---- Fields, handlers, lookups ----

void Menu::visit_fields(engine::FieldVisitor& v) {
    v.field("cashText1", cashText1);
    v.field("cashText2", cashText2);
    v.field("menuScreen", menuScreen);
    v.field("exitScreen", exitScreen);
    v.field("levelScreen", levelScreen);
    v.field("weaponScreen", weaponScreen);
    v.field("levelScreenContent", levelScreenContent);
    v.field("levelDescriptionText", levelDescriptionText);
    v.field("loadingScreen", loadingScreen);
    v.field("rewardScreen", rewardScreen);
    v.field("rewardFreeCashScreen", rewardFreeCashScreen);
    v.field("rewardLevelScreen", rewardLevelScreen);
    v.field("SettingScreen", SettingScreen);
    v.field("moreCashScreen", moreCashScreen);
    v.field("slider", slider);
    v.field("progressText", progressText);
    v.field("scrollRectFocus", scrollRectFocus);
    v.field("aK47Button", aK47Button);
    v.field("rewardedVideoText", rewardedVideoText);
    v.field("soundOn", soundOn);
    v.field("soundOff", soundOff);
    v.field("soundimg", soundimg);
}

void Menu::visit_handlers(engine::Handlers& h) {
    h.on("ExitScreen", [this] { ExitScreen(); })
        .on("Yes", [this] { Yes(); })
        .on("No", [this] { No(); })
        .on("WeaponScreen", [this] { WeaponScreen(); })
        .on("MoreCashScreen", [this] { MoreCashScreen(); })
        .on("settingScreen", [this] { settingScreen(); })
        .on("SoundOnOff", [this] { SoundOnOff(); })
        .on("Click_YinsiButton", [this] { Click_YinsiButton(); })
        .on("Back", [this] { Back(); })
        .on("RewardScreenClose", [this] { RewardScreenClose(); })
        .on("RewardFreeCashScreenClose", [this] { RewardFreeCashScreenClose(); })
        .on("MoreGame", [this] { MoreGame(); })
        .on("RateUs", [this] { RateUs(); })
        .on("PlayGame", [this] { PlayGame(); })
        .on("UnlockLevelInLevelMenu", [this] { UnlockLevelInLevelMenu(); })
        .on("RewardLevelScreenClose", [this] { RewardLevelScreenClose(); })
        .on("LevelSelect", [this] { LevelSelect(); })
        .on("StartGame", [this] { StartGame(); })
        .on("ShowRewardedVideoLevel", [this] { ShowRewardedVideoLevel(); })
        .on("ShowRewardedVideoFreeCash", [this] { ShowRewardedVideoFreeCash(); })
        .on("ShowRewardedVideoAK47", [this] { ShowRewardedVideoAK47(); })
        // Called by the weapon store and the reward dispatch; named so scripts can call it too.
        .on("UpdateCash", [this] { UpdateCash(); });
}

void HotGames::visit_handlers(engine::Handlers& h) {
    h.on("OnIcon_1_Clicked", [this] { OnIcon_1_Clicked(); })
        .on("OnIcon_2_Clicked", [this] { OnIcon_2_Clicked(); })
        .on("OnIcon_3_Clicked", [this] { OnIcon_3_Clicked(); });
}

Menu* Menu::Find(engine::World& world, std::string& why) {
    engine::GameObject* holder = world.find("Menu");
    Menu* menu = holder != nullptr ? holder->get<Menu>() : nullptr;
    if (menu == nullptr) {
        why = "Menu: no menu controller in the scene \"" + world.active_scene() + "\" (" +
              (holder == nullptr ? "no active object named \"Menu\"" : "the object \"Menu\" carries no Menu") + ")";
    }
    return menu;
}

void Menu::ButtonSound() {
    if (AudioClipFiles* audio = AudioClipFiles::instance(world())) audio->PlayUIButtonSound();
}

void Menu::Analytics(std::string eventName) {
    if (GameAnalyticsWithFirebase* analytics = GameAnalyticsWithFirebase::instance(world())) {
        analytics->LogEvent(std::move(eventName));
    }
}

AdsManagerInfo* Menu::Bridge(std::string_view request) { return AdsManagerInfo::Find(world(), kType, request); }

AdvertisementManager* Menu::Wrapper(std::string_view request) {
    return AdvertisementManager::Find(world(), kType, request);
}

engine::GameObject* Menu::LevelButton(std::string_view number) const {
    engine::GameObject* content = levelScreenContent.get();
    return content != nullptr ? content->child(number) : nullptr;
}

// ---- Start-up and every frame ----

void Menu::start() {
    if (AdvertisementManager* wrapper = Wrapper("ShowBanner")) wrapper->ShowBanner();
    engine::show(menuScreen, true);
    engine::show(exitScreen, false);
    engine::show(levelScreen, false);
    engine::show(weaponScreen, false);
    engine::show(loadingScreen, false);
    engine::show(moreCashScreen, false);
    engine::show(rewardScreen, false);
    RefreshAK47Offer();
    UpdateCash();
}

void Menu::update() {
    RefreshAK47Offer();
    write_text(rewardedVideoText.get(), decimal(world().store().get(StaticKey::Rewarded_Video_AK47ForCounter)).view());
}

void Menu::RefreshAK47Offer() {
    if (world().store().get(StaticKey::AK47RewardedButton) != 0) engine::show(aK47Button, false);
}

void Menu::UpdateCash() {
    engine::Store& store = world().store();
    // Read twice, as two labels that each show the store's value.
    if (engine::Text* t = cashText1.get(); t != nullptr) t->text = std::to_string(store.get(StaticKey::GameCash));
    if (engine::Text* t = cashText2.get(); t != nullptr) t->text = std::to_string(store.get(StaticKey::GameCash));
}

std::string Menu::SetSoundImage(bool soundIsOn) {
    engine::Image* image = soundimg.get();
    if (image == nullptr)
        return "Menu: the menu controller on \"" + object().path() + "\" has no sound image (soundimg)";
    image->sprite = soundIsOn ? soundOff : soundOn;
    return {};
}

// ---- The main menu and its screens ----

void Menu::ExitScreen() {
    ButtonSound();
    if (AdvertisementManager* wrapper = Wrapper("ShowRewardedVideo"))
        wrapper->ShowRewardedVideo(nullptr, RewardType::NoReward);
    engine::show(menuScreen, false);
    engine::show(exitScreen, true);
}

void Menu::Yes() {
    ButtonSound();
    // The host decides how the game ends; the menu never quits by itself.
    if (AdsManagerInfo* bridge = Bridge("ExitGame")) bridge->ExitGame();
}

void Menu::No() {
    ButtonSound();
    engine::show(menuScreen, true);
    engine::show(exitScreen, false);
}

void Menu::WeaponScreen() {
    world().log().write("打开商店界面=================");
    if (AdsManagerInfo* bridge = Bridge("AddInsertScreenAds")) bridge->AddInsertScreenAds(DoNothing, "native");
    ButtonSound();
    Analytics("In_Weapon_Shop");
    engine::show(menuScreen, false);
    engine::show(weaponScreen, true);
}

void Menu::MoreCashScreen() {
    ButtonSound();
    Analytics("In_More_Cash");
    engine::show(moreCashScreen, true);
}

void Menu::settingScreen() {
    world().log().write("打开设置界面=================");
    if (AdsManagerInfo* bridge = Bridge("AddInsertScreenAds")) bridge->AddInsertScreenAds(DoNothing, "1");
    ButtonSound();
    Analytics("In_Setting");
    engine::show(SettingScreen, true);
    if (std::string why = SetSoundImage(world().store().get(StaticKey::SoundOnOff) != 0); !why.empty()) {
        world().log().write(why);
    }
}

void Menu::SoundOnOff() {
    ButtonSound();
    // The toggle ends with the sound-image step, installed by the front end's module.
    if (AudioClipFiles* audio = AudioClipFiles::instance(world())) {
        audio->SettingGlobalSoundAndMusicVolume();
    } else {
        world().log().write("Menu: no audio controller; the sound setting is not toggled");
    }
}

void Menu::Click_YinsiButton() {
    if (AdsManagerInfo* bridge = Bridge("Click_Yinsi")) bridge->Click_Yinsi(DoNothing);
}

void Menu::Back() {
    ButtonSound();
    engine::show(menuScreen, true);
    engine::show(levelScreen, false);
    engine::show(weaponScreen, false);
    engine::show(SettingScreen, false);
    engine::show(moreCashScreen, false);
}

void Menu::RewardScreenClose() { engine::show(rewardScreen, false); }

void Menu::RewardFreeCashScreenClose() { engine::show(rewardFreeCashScreen, false); }

void Menu::MoreGame() {
    ButtonSound();
    Analytics("B_MoreGame");
}

void Menu::RateUs() {
    ButtonSound();
    Analytics("B_RateUs");
}

// ---- Level selection ----

void Menu::PlayGame() {
    ButtonSound();
    engine::show(levelScreen, true);
    engine::show(menuScreen, false);
    UnlockLevelInLevelMenu();
    LevelSelect();
}

void Menu::UnlockLevelInLevelMenu() {
    engine::GameObject* content = levelScreenContent.get();
    if (content == nullptr) return;
    engine::Store& store = world().store();
    const std::vector<engine::GameObject*>& buttons = content->children();
    for (engine::GameObject* b : buttons) {
        if (auto* button = b->get<engine::Button>()) button->interactable = false;
    }
    // Widened: a stored progress at the integer's top must not wrap to a negative count.
    const std::int64_t open = std::int64_t{store.get(StaticKey::LevelCompleteByUser)} + 1;
    const std::int32_t last = store.get(StaticKey::LastLevelSelected);
    for (std::size_t i = 0; static_cast<std::int64_t>(i) < open && i < buttons.size(); ++i) {
        engine::GameObject& b = *buttons[i];
        if (auto* button = b.get<engine::Button>()) button->interactable = true;
        ShowChild(b, 1, true);
        ShowChild(b, 2, true);
        ShowChild(b, 3, false);
        // The chosen level shows without its "not chosen" overlay.
        if (static_cast<std::int64_t>(i) + 1 == last) ShowChild(b, 2, false);
    }
}

void Menu::RewardLevelScreenClose() {
    // The buttons first, so the level just unlocked is open when the screen goes away.
    UnlockLevelInLevelMenu();
    engine::show(rewardLevelScreen, false);
}

void Menu::LevelSelect() {
    engine::World& w = world();
    engine::Store& store = w.store();
    engine::GameObject* selected = w.selected();
    std::string number;
    if (selected != nullptr && selected->tag() == kLevelButtonTag) {
        number = selected->name();
        w.log().write("text============" + number);
    } else {
        // Preselection: the last level won (level 1 before the first win).
        std::int64_t focus = store.get(StaticKey::LevelCompleteByUserForFocus);
        // A progress beyond the last button (the level-unlock video counts on past the last
        // level) would choose a level that does not exist: the last button is chosen instead.
        const engine::GameObject* content = levelScreenContent.get();
        if (content != nullptr && content->child_count() > 0 &&
            focus > static_cast<std::int64_t>(content->child_count())) {
            focus = static_cast<std::int64_t>(content->child_count());
        }
        if (focus < 1) focus = 1;  // the game never stores a progress below 1; level 1 is always open
        number = std::string(two_digits(focus).view());
        w.log().write("text22222============" + number);
        engine::GameObject* button = LevelButton(number);
        engine::RectTransform* target = button != nullptr ? button->get<engine::RectTransform>() : nullptr;
        if (ScrollRectFocus* focusOn = scrollRectFocus.get(); focusOn != nullptr && target != nullptr) {
            focusOn->SnapTo(*target);
        }
    }
    std::int32_t level = 0;
    if (!ParseLevelNumber(number, level)) {
        // The button names and the catalogue are scene data that must agree; a name that is no
        // number chooses nothing.
        w.log().write("Menu: the level button \"" + number + "\" is not named by a level number; nothing is chosen");
        return;
    }
    store.set(StaticKey::LevelToPlay, number);

    std::string description;
    const GameData* catalogue = GameData::instance(w);
    const LevelDataType::LevelInformation* record =
        catalogue != nullptr ? catalogue->findLevelInformation(level - 1) : nullptr;
    if (record != nullptr) {
        description = LangMgr::Instance(w).getWord(record->levelDescription);
    } else {
        w.log().write("Menu: no level record for level " + number + "; its description is empty");
    }
    w.log().write("levelDescription ============" + description);

    stop_all_sequences();
    descriptionSequence = start_sequence(typeMyMessage(description), "typeMyMessage");
    store.set(StaticKey::LastLevelSelected, level);
    UnlockLevelInLevelMenu();
}

void Menu::StartGame() {
    ButtonSound();
    engine::show(loadingScreen, true);
    engine::show(levelScreen, false);
    start_sequence(LoadAsynchronously(std::string(SceneName::Game)), "LoadAsynchronously");
    stop_sequence(descriptionSequence);
    if (AdvertisementManager* wrapper = Wrapper("ShowInterstitial")) wrapper->ShowInterstitial();
}

engine::Sequence Menu::LoadAsynchronously(std::string sceneName) {
    const std::shared_ptr<engine::AsyncLoad> load = world().load_scene_async(sceneName);
    if (!load) co_return;  // the engine logged the refusal; the loading screen stays up
    // The switch destroys this controller and with it this sequence, so `done` is seen only when
    // the switch did not happen; a failed load leaves the screen up, as the engine reported it.
    // (A coroutine of its own: clang 14 cannot build a free-standing one under the fuzzer's
    // coverage, so the two controllers share the step, not the loop.)
    while (!load->done && !load->failed) {
        show_loading_progress(*load, slider.get(), progressText.get());
        co_await engine::next_frame();  // frames, not time: a mission loads at time scale 0
    }
}

engine::Sequence Menu::typeMyMessage(std::string message) {
    if (engine::Text* label = levelDescriptionText.get()) label->text.clear();
    {
        const engine::Text* label = levelDescriptionText.get();
        world().log().write("this.levelDescriptionText.text ============" + (label != nullptr ? label->text : ""));
    }
    // One 16-bit unit a step, as the label's text counts them; the label is UTF-8, so a code
    // point is appended whole: one above U+FFFF appears with its first unit, and its second unit
    // is a step that adds nothing.
    const std::size_t units = Utf16Length(message);
    std::size_t at = 0;
    bool secondHalf = false;
    for (std::size_t index = 0; index < units; ++index) {
        std::string_view piece;
        if (secondHalf) {
            secondHalf = false;
        } else {
            const std::size_t n = engine::utf8_sequence_length(message, at);
            piece = n == 0 ? std::string_view("\xEF\xBF\xBD") : std::string_view(message).substr(at, n);
            secondHalf = n == 4;
            at += n == 0 ? 1 : n;
        }
        // Looked up again each step: the label may have gone with its screen while this waited.
        if (engine::Text* label = levelDescriptionText.get()) label->text.append(piece);
        ButtonSound();
        co_await engine::seconds(kTypewriterStep);
    }
    stop_all_sequences();
}

void Menu::ShowRewardedVideoLevel() {
    OfferVideo("看视频解锁下一关=======================", RewardType::Level, rewardLevelScreen);
}

// ---- The store's two video offers ----

void Menu::ShowRewardedVideoFreeCash() {
    OfferVideo("看视频获得现金100=======================", RewardType::FreeCash, rewardFreeCashScreen,
               /*hideWhenWatched=*/moreCashScreen);
}

void Menu::ShowRewardedVideoAK47() {
    OfferVideo("看视频解锁枪支=======================", RewardType::AK47, rewardScreen);
}

void Menu::OfferVideo(std::string_view logLine, AdvertisementManager::RewardType kind,
                      const engine::ObjectRef& rewardShown, const engine::ObjectRef& hideWhenWatched) {
    world().log().write(logLine);
    AdsManagerInfo* bridge = Bridge("PlayAdsVideo");
    if (bridge == nullptr) return;
    // The host answers on a later frame, perhaps after this scene has gone: the action holds
    // only references that know when their object has died.
    engine::World& w = world();
    bridge->PlayAdsVideo([&w, kind, screen = rewardShown, hide = hideWhenWatched] {
        if (AudioClipFiles* audio = AudioClipFiles::instance(w)) audio->PlayUIButtonSound();
        engine::show(hide, false);
        if (AdvertisementManager* wrapper = AdvertisementManager::instance(w)) {
            wrapper->ShowRewardedVideo(screen.get(), kind);
        }
    });
}

}  // namespace game
