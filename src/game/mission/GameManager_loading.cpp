#include "game/mission/GameManager.h"

// Leaving the mission from its end and pause screens: the next level, a restart or the main
// menu, each through an asynchronous load that drives the loading screen's bar and percentage.

#include <memory>
#include <string>
#include <utility>

#include "engine/world.h"
#include "game/app/label_text.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"

namespace game {

namespace {}  // namespace

// ---- Leaving the mission ----

void GameManager::NextLevel() {
    LeavingInterstitial();
    engine::show(loadingScreen, true);
    std::int32_t n = levelNumber_;
    world().log().write("num========" + std::to_string(n));
    if (n >= 4) world().log().write("num2========" + std::to_string(n));
    if (n + 1 <= levelCount()) n = n + 1;  // the last level is played again
    world().store().set(StaticKey::LevelToPlay, two_digits(n).view());
    StartLoading(world().active_scene());
}

void GameManager::LevelRestart() {
    Report("Level_Restart_" + levelNo);
    LeavingInterstitial();
    engine::show(loadingScreen, true);
    StartLoading(world().active_scene());
}

void GameManager::GoToMainMenu() {
    LeavingInterstitial();
    world().time().scale = 1.0f;
    engine::show(loadingScreen, true);
    StartLoading(std::string(SceneName::MainMenu));
}

void GameManager::StartLoading(std::string sceneName) {
    // The engine keeps one pending load, the newest; the progress shown follows that one.
    if (!loading_.empty()) stop_sequence(loading_);
    std::string name = sceneName;
    loading_ = start_sequence(LoadingSequence(std::move(sceneName)), std::move(name));
}

engine::Sequence GameManager::LoadingSequence(std::string sceneName) {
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

}  // namespace game
