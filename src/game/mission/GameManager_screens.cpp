#include "game/mission/GameManager.h"

// The in-mission buttons of the head-up display and its screens: pause and resume, the objective
// panel with its typing, the weapon screen and reload.

#include <algorithm>
#include <string>
#include <utility>

#include "engine/world.h"
#include "game/ads/AdvertisementManager.h"
#include "game/app/LangMgr.h"

namespace game {

namespace {

constexpr double kTypingInterval = 0.05;  ///< seconds between two characters of the objective

// Bytes of the UTF-8 code point that starts with `lead`; a stray byte goes out on its own.
std::size_t CodePointLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// The objective text as the player reads it: the dictionary's Chinese for the English key, or
// the key as it is when the dictionary has no entry (or has not been filled yet).
std::string TranslatedText(engine::World& world, const std::string& englishKey) {
    return LangMgr::Instance(world).getWord(englishKey);
}

}  // namespace

// ---- Buttons ----

void GameManager::PauseGame() {
    // An advert only: nothing is paid for it.
    if (AdvertisementManager* wrapper = Wrapper("ShowRewardedVideo"))
        wrapper->ShowRewardedVideo(nullptr, AdvertisementManager::RewardType::NoReward);
    world().time().scale = 0.0f;
    engine::show(gameUi, false);
    engine::show(pauseScreen, true);
    pauseButtonClick = true;
}

void GameManager::ResumeGame() {
    world().time().scale = 1.0f;
    engine::show(gameUi, true);
    engine::show(pauseScreen, false);
    pauseButtonClick = false;
}

void GameManager::ObjectiveContinue() { engine::show(levelObjective, false); }

void GameManager::ShowObjective() {
    engine::show(levelObjective, true);
    // Only the objective's own typing is restarted: an end or loading sequence that runs now
    // must not lose its screen, its payment or its scene change to a look at the objective.
    StartObjectiveTyping();
}

void GameManager::WeaponScreen() {
    world().time().scale = 0.0f;
    engine::show(weaponScreen, true);
}

void GameManager::BacktoGame() {
    engine::show(weaponScreen, false);
    world().time().scale = 1.0f;
}

void GameManager::WeaponReload() {
    if (fps::WeaponSet* weapons = weaponSet_.get()) {
        if (fps::Weapon* current = weapons->current()) current->reload();
    }
}

// ---- Objective panel ----

void GameManager::StartObjectiveTyping() {
    stop_sequence(kTypingSequence);
    const LevelDataType::LevelInformation* record = LevelRecord();
    std::string text = record != nullptr ? TranslatedText(world(), record->getLevelDescription()) : std::string();
    start_sequence(TypeLevelDescription(std::move(text)), std::string(kTypingSequence));
}

engine::Sequence GameManager::TypeLevelDescription(std::string text) {
    if (engine::Text* label = levelDescriptionText.get()) label->text.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t n = std::min(CodePointLength(static_cast<unsigned char>(text[at])), text.size() - at);
        engine::Text* label = levelDescriptionText.get();
        if (label == nullptr) co_return;
        label->text.append(text, at, n);
        // Sound hook (later): the audio controller's typing sound for each character goes here.
        at += n;
        if (at < text.size()) co_await engine::seconds(kTypingInterval);
    }
}

}  // namespace game
