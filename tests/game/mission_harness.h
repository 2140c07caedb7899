#pragma once
// A world over the fixture assets of tests/game/fixtures: "Boot" registers the level catalogue
// and the analytics stub, "Game" is a small mission scene with ten layouts, "MainMenu" carries a
// second catalogue and stub.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/ads/AdsManagerInfo.h"
#include "game/ads/AdvertisementManager.h"
#include "game/app/GameAnalyticsWithFirebase.h"
#include "game/data/GameData.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "support/session_rig.h"

namespace game::testing {

/// Stands in for the analytics stub and keeps the events it is given.
class RecordingAnalytics final : public GameAnalyticsWithFirebase {
public:
    std::vector<std::string> events;
    void LogEvent(std::string eventName) override { events.push_back(std::move(eventName)); }
};

struct HarnessOptions {
    std::uint64_t seed = 1;
    int async_load_frames = 3;
    bool record_analytics = true;  ///< a RecordingAnalytics registers before the first scene
};

class Harness : public sortie_test::SessionRig {
public:
    explicit Harness(HarnessOptions options = {}) : SessionRig(game::modules(), session_options(options)) {
        if (options.record_analytics) {
            engine::GameObject& holder = world.create("AnalyticsRecorder");
            analytics = &holder.add<RecordingAnalytics>();
        }
    }

    /// Loads a scene at once; "" on success.
    std::string load(std::string_view scene) { return world.load_scene_now(scene); }

    /// Boots the first scene and runs its first frame, so that the catalogue registers.
    void boot() {
        ASSERT_EQ(load("Boot"), "");
        driver.frame(0);
        ASSERT_NE(GameData::instance(world), nullptr);
    }

    /// An advert wrapper kept across loads, as the first scene of the game has one; it serves
    /// from the next frame on.
    AdvertisementManager& add_wrapper() {
        engine::GameObject& holder = world.create("AdvertisementManager");
        world.keep(holder);
        return holder.add<AdvertisementManager>();
    }
    /// A command bridge kept across loads, talking to the simulated host.
    AdsManagerInfo& add_bridge() {
        engine::GameObject& holder = world.create("AdsManagerInfo");
        world.keep(holder);
        return holder.add<AdsManagerInfo>();
    }

    /// The catalogue's record of level n (tests change it before the mission starts).
    LevelDataType::LevelInformation& record(int level) {
        return GameData::instance(world)->allLevelInformation.at(static_cast<std::size_t>(level - 1));
    }

    /// Builds the mission scene and runs its first frame with no time passing, so set-up has run
    /// and the clock has not moved.
    GameManager& start_mission() {
        const std::string error = load("Game");
        EXPECT_EQ(error, "");
        driver.frame(0);
        GameManager* mission = find_mission(world);
        EXPECT_NE(mission, nullptr);
        return *mission;
    }

    /// Boots, stores the level to play, and starts the mission.
    GameManager& play(std::string_view level) {
        boot();
        store.set_string("LevelToPlay", level);
        return start_mission();
    }

    engine::GameObject& must(std::string_view path) const {
        engine::GameObject* o = at(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    std::string text(std::string_view path) const {
        engine::GameObject* o = at(path);
        if (o == nullptr) return "<no object " + std::string(path) + ">";
        auto* t = o->get<engine::Text>();
        return t != nullptr ? t->text : "<no text on " + std::string(path) + ">";
    }
    bool active(std::string_view path) const {
        engine::GameObject* o = at(path);
        return o != nullptr && o->active_in_hierarchy();
    }
    fps::Weapon& weapon(std::string_view name) const {
        return *must("Player/FPS Weapons/" + std::string(name)).get<fps::Weapon>();
    }
    fps::PlayerController& controller() const { return *must("Player/FPS Player").get<fps::PlayerController>(); }
    fps::WeaponSet& weapon_set() const { return *must("Player/FPS Weapons").get<fps::WeaponSet>(); }

    /// How many recorded log lines equal `line` exactly.
    [[nodiscard]] long count_log(std::string_view line) const {
        return std::count(log.lines().begin(), log.lines().end(), line);
    }
    /// True when some recorded line contains every one of `parts`.
    [[nodiscard]] bool logged_with(std::initializer_list<std::string_view> parts) const {
        return std::any_of(log.lines().begin(), log.lines().end(), [&](const std::string& l) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](std::string_view p) { return l.find(p) != std::string::npos; });
        });
    }
    [[nodiscard]] long count_events(std::string_view name) const {
        return analytics == nullptr ? 0 : std::count(analytics->events.begin(), analytics->events.end(), name);
    }

    /// The living enemies the mission spawned, in spawn order.
    std::vector<fps::Enemy*> enemies(const GameManager& mission) const {
        std::vector<fps::Enemy*> out;
        for (const engine::ObjectRef& r : mission.levelResources) {
            if (engine::GameObject* o = r.get()) {
                if (auto* e = o->get<fps::Enemy>(); e != nullptr && !e->isDead) out.push_back(e);
            }
        }
        return out;
    }
    /// Kills an enemy with one hit on its zone "Head" or "Body" (or a blast, for "").
    static void kill(fps::Enemy& enemy, std::string_view zone) {
        engine::GameObject* z = zone.empty() ? nullptr : enemy.object().child(zone);
        enemy.apply_damage(100000.0f, z);
    }
    /// A seed after which the world's next draw from 20..69 (a body shot's points) is `points`.
    static std::uint64_t seed_for_body_points(int points) {
        for (std::uint64_t s = 1;; ++s) {
            engine::Random r(s);
            if (r.range(20, 69) == points) return s;
        }
    }

    static engine::SessionOptions session_options(const HarnessOptions& options) {
        engine::SessionOptions so;
        so.assets = SORTIE_TEST_DIR "/game/fixtures/assets";
        so.seed = options.seed;
        so.async_load_frames = options.async_load_frames;
        so.record_log = true;
        return so;
    }

    RecordingAnalytics* analytics = nullptr;
};

}  // namespace game::testing
