#pragma once
// A world over the menu fixture (tests/game/fixtures/menu), on a store in memory:
//   "MenuBoot"     the first scene: dictionary, audio controller (its click is "click"), a level
//                  catalogue of four records (a description the dictionary translates into
//                  Chinese, an empty one, "ab𝄞c" with a code point above U+FFFF, "Kill"), the
//                  command bridge and the advert wrapper;
//   "Menus"        the menu controller with every field set, on a canvas that is turned, shrunk
//                  and moved, with four level buttons "01".."04" in a scaled scroll view; the
//                  free-cash reward screen is shown in the editor, the settings hidden;
//   "MenuNoImage"  the same menu without a sound image; "NoMenu" and "Game" hold no menu.
// The interface clicks are counted as the audio manager starts them, and every click also
// writes the log line "<click>", so the log shows where a click falls among the other steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/AdvertisementManager.h"
#include "game/app/GameAnalyticsWithFirebase.h"
#include "game/frontend/Menu.h"
#include "game/modules.h"
#include "platform/android/host.h"
#include "platform/audio/audio_manager.h"
#include "platform/mediation/package.h"
#include "support/session_rig.h"

namespace game::testing {

/// Keeps the analytics events it is given.
class MenuAnalytics final : public GameAnalyticsWithFirebase {
public:
    std::vector<std::string> events;
    void LogEvent(std::string eventName) override { events.push_back(std::move(eventName)); }
};

/// An audio output that counts the interface clicks the manager starts and logs each one.
class ClickCounter final : public audio::AudioOutput {
public:
    ClickCounter(int& clicks, engine::Log& log) : clicks_(clicks), log_(log) {}
    void start(const audio::PlayingClip& clip, const audio::ClipInfo&) override {
        if (clip.category != audio::Category::ui || clip.clip != "click" || clip.volume <= 0.0f) return;
        ++clicks_;
        log_.write("<click>");
    }
    void set_volume(int, float) override {}
    void stop(int) override {}

private:
    int& clicks_;
    engine::Log& log_;
};

class MenuRig : public sortie_test::SessionRig {
public:
    MenuRig() : SessionRig(game::modules(), options()) {
        analytics = &world.create("AnalyticsRecorder").add<MenuAnalytics>();
        audio::AudioManager::get(world).set_output(std::make_unique<ClickCounter>(clicks, log));
        // Pinned, so that settings in the environment cannot change a case.
        package().ad_policies() = mediation::AdPolicies{};
        package().record_requests(true);
    }

    /// Boots the first scene (its first frame run), then opens `scene` through the frame loop,
    /// so the menu has started; the requests and clicks of getting there are dropped.
    Menu& open(std::string_view scene = "Menus") {
        boot();
        go(scene);
        Menu* m = menu();
        if (m == nullptr) throw std::runtime_error("no menu in " + std::string(scene));
        forget();
        return *m;
    }
    void boot() {
        if (std::string error = world.load_scene_now("MenuBoot"); !error.empty()) throw std::runtime_error(error);
        driver.frame();
    }
    void go(std::string_view scene) {
        const std::uint64_t loads = world.scene_loads();
        (void)world.load_scene(scene);
        driver.frame();
        if (world.scene_loads() == loads) throw std::runtime_error("scene " + std::string(scene) + " did not load");
    }
    /// Drops what was asked for and heard so far.
    void forget() {
        clicks = 0;
        (void)requests();
        (void)sent();
        analytics->events.clear();
    }

    Menu* menu() {
        std::string why;
        return Menu::Find(world, why);
    }
    /// Runs a handler of the menu by name, as a binding does.
    void call(std::string_view handler) {
        Menu* m = menu();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->call_handler(handler)) << handler;
    }

    engine::GameObject& must(std::string_view path) const {
        engine::GameObject* o = at(path);
        if (o == nullptr) throw std::runtime_error("no object " + std::string(path));
        return *o;
    }
    bool shown(std::string_view path) const { return must(path).active_self(); }
    std::string text(std::string_view path) const { return must(path).get<engine::Text>()->text; }
    engine::GameObject& level(std::string_view number) const {
        return must("Canvas/LevelScreen/List/Content/" + std::string(number));
    }

    mediation::Package& package() { return mediation::Package::get(world); }
    android::HostApplication& host() { return android::HostApplication::of(world); }
    /// The advert requests the package received since the last call, oldest first.
    std::vector<mediation::AdRequest> requests() {
        std::vector<mediation::AdRequest> out;
        while (const auto r = package().take_request()) out.push_back(*r);
        return out;
    }
    /// The command messages the host received since the last call, oldest first.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        while (auto m = host().take_received()) out.push_back(*m);
        return out;
    }
    /// The host reports a watched video: the bridge runs its pending success action.
    void video_watched() { ASSERT_TRUE(host().deliver(R"({"cmd":"8","flag":"1"})")); }

    std::size_t mark() const { return log.lines().size(); }
    /// The lines logged from `from` on.
    std::vector<std::string> lines_from(std::size_t from) const {
        const auto& all = log.lines();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    [[nodiscard]] long count_log(std::string_view line) const {
        return std::count(log.lines().begin(), log.lines().end(), line);
    }

    static engine::SessionOptions options() {
        engine::SessionOptions o;
        o.assets = SORTIE_TEST_DIR "/game/fixtures/menu";
        o.record_log = true;
        o.async_load_frames = 3;
        return o;
    }

    MenuAnalytics* analytics = nullptr;
    int clicks = 0;
};

}  // namespace game::testing
