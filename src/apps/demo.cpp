#include "apps/demo.h"

#include <cstdio>
#include <utility>

#include "engine/boot.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/mission/GameManager.h"
#include "game/mission/bot.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/android/host.h"

namespace app::demo {

namespace {

constexpr std::string_view kHostClosed = "the host application closed the game";

std::string one_decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

// ---- The whole demo ----

bool valid_level(std::string_view level) {
    return level.size() == 2 && level[0] >= '0' && level[0] <= '9' && level[1] >= '0' && level[1] <= '9' &&
           level != "00";
}

namespace {

// The game in `session` from its first scene to the end of the mission, or to the step that
// could not be taken (the result's message says which).
void play(engine::Session& session, const DemoOptions& options, DemoResult& r) {
    engine::World& world = session.world();
    engine::Store& store = world.store();
    if (std::string error = session.boot(); !error.empty()) {
        r.message = error;
        return;
    }
    // The start-up runs as it would on a device: splash, background, and the consent panel when
    // the advert package asks, where the bot chooses "decide later".
    const auto startup_frames = static_cast<long long>(options.startup_seconds / engine::kFrameStep);
    for (long long i = 0; world.active_scene() != game::SceneName::MainMenu; ++i) {
        if (i >= startup_frames) {
            r.message = "the start-up did not reach the menu \"" + std::string(game::SceneName::MainMenu) +
                        "\" within " + one_decimal(options.startup_seconds) + " s; the scene is \"" +
                        world.active_scene() + "\"";
            return;
        }
        (void)engine::press_bound(world, "GDPR_Cancle");
        world.tick();
        if (android::quit_requested(world)) {
            r.message = std::string(kHostClosed);
            return;
        }
    }

    // Standing in for the menu, which has no controller yet: the level is chosen and the mission
    // loaded, as its level buttons will do.
    r.cash_before = store.get(game::StaticKey::GameCash);
    r.cash_after = r.cash_before;
    store.set_string(game::StaticKey::LevelToPlay, options.level);
    const std::string mission_scene(game::SceneName::Game);
    if (!world.load_scene(mission_scene)) {
        r.message = "the mission scene \"" + mission_scene + "\" cannot be loaded";
        return;
    }
    world.tick();
    game::GameManager* mission = game::find_mission(world);
    if (world.active_scene() != mission_scene || mission == nullptr) {
        r.message = "the mission scene \"" + mission_scene + "\" did not open with its controller";
        return;
    }
    if (const std::int32_t count = mission->levelCount(); std::stoi(options.level) > count) {
        r.message = "level " + options.level + " does not exist; the game has " + std::to_string(count);
        return;
    }

    game::Bot bot;
    const double begin = world.time().time;
    double ended_at = -1;
    const auto mission_frames = static_cast<long long>(options.mission_seconds / engine::kFrameStep);
    r.outcome = Outcome::unfinished;
    for (long long i = 0; i < mission_frames; ++i) {
        bot.step(world);
        world.tick();
        if (android::quit_requested(world)) {
            r.outcome = Outcome::failed;
            r.message = std::string(kHostClosed);
            return;
        }
        mission = game::find_mission(world);
        if (mission == nullptr || world.active_scene() != mission_scene) {
            r.outcome = Outcome::failed;
            r.message = "the mission scene was left before the mission ended";
            return;
        }
        // The end call decides the mission; its screen follows a little later.
        if (ended_at < 0 && mission->missionEnded()) ended_at = world.time().time;
        if (!mission->outcomeShown()) continue;
        switch (mission->outcome()) {
            case game::MissionOutcome::won:
                r.outcome = Outcome::won;
                break;
            case game::MissionOutcome::lost_killed:
                r.outcome = Outcome::lost;
                r.message = "killed";
                break;
            case game::MissionOutcome::lost_time:
                r.outcome = Outcome::lost;
                r.message = "out of time";
                break;
            case game::MissionOutcome::playing:
                continue;
        }
        break;
    }
    r.seconds = (ended_at >= 0 ? ended_at : world.time().time) - begin;
    // The purchase goes here once the weapon store exists: with the cash just won the bot opens
    // the store from the complete screen and buys a weapon it can afford.
    r.cash_after = store.get(game::StaticKey::GameCash);
}

}  // namespace

DemoResult run_demo(engine::Modules modules, const DemoOptions& options) {
    DemoResult r;
    r.level = options.level;
    if (!valid_level(options.level)) {
        r.message = "--level takes a level's two digits (01, 02, ...), not \"" + options.level + "\"";
        return r;
    }
    engine::Session session(modules, options.session);
    play(session, options, r);
    r.saved = session.close();
    return r;
}

std::string summary(const DemoResult& r) {
    const std::string cash = ", cash " + std::to_string(r.cash_before) + " -> " + std::to_string(r.cash_after);
    switch (r.outcome) {
        case Outcome::won:
            return "demo: level " + r.level + " won in " + one_decimal(r.seconds) + " s" + cash;
        case Outcome::lost:
            return "demo: level " + r.level + " lost in " + one_decimal(r.seconds) + " s" +
                   (r.message.empty() ? std::string() : " (" + r.message + ")") + cash;
        case Outcome::unfinished:
            return "demo: level " + r.level + " not finished after " + one_decimal(r.seconds) + " s" + cash;
        case Outcome::failed:
            break;
    }
    return "demo: level " + r.level + " could not be played: " + r.message;
}

int run_demo_command(const Options& options, const std::string& level, const std::filesystem::path& assets,
                     std::shared_ptr<engine::LogSink> log_sink, std::ostream& out, std::ostream& err) {
    DemoOptions d;
    d.session.assets = assets;
    if (options.seed) d.session.seed = *options.seed;
    // The demo plays on a store of its own: a player's progress is touched only when --store
    // names it.
    d.session.store = engine::StorePolicy::from_option(options.store, engine::StorePolicy::memory());
    d.session.log_sink = std::move(log_sink);
    d.session.settings = world_settings(options);
    d.level = level;
    if (d.session.log_sink) d.session.log_sink->write("demo: playing on " + d.session.store.describe());
    const DemoResult r = run_demo(game::modules(), d);
    // The store's own line reaches standard error through the log, unless the log goes to a file.
    if (!r.saved.saved() && options.log) err << r.saved.message() << '\n';
    if (r.outcome == Outcome::failed) {
        err << "sortie demo: " << r.message << '\n';
        return 1;
    }
    out << summary(r) << '\n';
    return r.outcome == Outcome::won && r.saved.saved() ? 0 : 1;
}

}  // namespace app::demo
