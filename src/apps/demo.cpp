#include "apps/demo.h"

#include <cstdio>
#include <utility>

#include "apps/levels.h"
#include "engine/boot.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/text.h"
#include "engine/ui.h"
#include "game/bot/game_bot.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/frontend/Menu.h"
#include "game/mission/GameManager.h"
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
    // The size test comes first, so both index reads stay in range. Later code relies on this
    // check: open_level hands the text to std::stoi, which throws on text that does not start with
    // a number.
    return level.size() == 2 && level[0] >= '0' && level[0] <= '9' && level[1] >= '0' && level[1] <= '9' &&
           level != "00";
}

namespace {

// A player who starts at a later level has won the ones before it: the demo stores that
// progress, so level selection opens the level as it would for that player.
void open_level(engine::World& world, const std::string& level) {
    // Level "03" gives 2, the levels that must already be won; "01" gives 0.
    const std::int32_t before = std::stoi(level) - 1;
    engine::Store& store = world.store();
    // Stored progress is only ever raised, so a store that is already further on keeps its value.
    if (store.get(game::StaticKey::LevelCompleteByUser) >= before) return;
    store.set(game::StaticKey::LevelCompleteByUser, before);
    world.log().write("demo: level " + level + " is not open yet; stored LevelCompleteByUser " +
                      std::to_string(before) + ", the progress of a player who has won the levels before it");
}

void record(const game::GameBot& bot, engine::World& world, DemoResult& r) {
    // The list is rebuilt from the bot's own record, so calling this again would not list a
    // mission twice.
    r.missions.clear();
    for (const game::GameBot::Mission& m : bot.missions()) {
        MissionPlayed p{m.level, m.outcome == game::MissionOutcome::won, "", m.seconds};
        if (m.outcome == game::MissionOutcome::lost_killed) p.how = "killed";
        if (m.outcome == game::MissionOutcome::lost_time) p.how = "out of time";
        r.missions.push_back(p);
    }
    // Without a purchase, bought stays empty and price 0; summary reads the empty name as "nothing
    // bought".
    if (bot.bought()) {
        r.bought = bot.bought()->name;
        r.price = bot.bought()->price;
    }
    r.weapons = game::OwnedWeapons(world);
    r.cash_after = world.store().get(game::StaticKey::GameCash);
}

// The game in `session` from its first scene on, played by the bot until it has bought a weapon
// and won the next level, or until the step that could not be taken (the result says which).
void play(engine::Session& session, const DemoOptions& options, DemoResult& r) {
    engine::World& world = session.world();
    if (std::string error = session.boot(); !error.empty()) {
        r.message = error;
        return;
    }
    game::GameBot bot(options.level);
    engine::FrameDriver& driver = session.driver();
    // The bot plays as the window's controls do: before each frame.
    const engine::PluggedStep plugged(driver, driver.before_frame([&bot](engine::World& w) { bot.step(w); }));
    const auto startup_frames = static_cast<long long>(options.startup_seconds / engine::kFrameStep);
    const auto game_frames = static_cast<long long>(options.game_seconds / engine::kFrameStep);
    bool menu_seen = false;
    r.outcome = Outcome::unfinished;
    for (; r.frames < game_frames && !bot.finished(); ++r.frames) {
        if (!menu_seen && world.active_scene() == game::SceneName::MainMenu) {
            menu_seen = true;
            std::string why;
            const game::Menu* menu = game::Menu::Find(world, why);
            const engine::GameObject* buttons = menu != nullptr ? menu->levelScreenContent.get() : nullptr;
            if (buttons == nullptr) {
                r.outcome = Outcome::failed;
                r.message = why.empty() ? "the menu has no level buttons" : why;
                return;
            }
            // A level beyond the mission scene's was refused before the session; this is a menu
            // whose buttons the mission scene does not match.
            if (buttons->child(options.level) == nullptr) {
                r.outcome = Outcome::failed;
                r.message = "level " + options.level + " does not exist; the game has " +
                            std::to_string(buttons->child_count());
                return;
            }
            r.cash_before = world.store().get(game::StaticKey::GameCash);
            open_level(world, options.level);
        }
        if (!menu_seen && r.frames >= startup_frames) {
            r.outcome = Outcome::failed;
            r.message = "the start-up did not reach the menu \"" + std::string(game::SceneName::MainMenu) +
                        "\" within " + one_decimal(options.startup_seconds) + " s; the scene is \"" +
                        world.active_scene() + "\"";
            return;
        }
        driver.frame();
        if (android::quit_requested(world)) {
            r.outcome = Outcome::failed;
            r.message = std::string(kHostClosed);
            record(bot, world, r);
            return;
        }
    }
    record(bot, world, r);
    if (!bot.gaveUp().empty()) {
        r.outcome = Outcome::gave_up;
        r.message = bot.gaveUp();
    } else if (bot.finished()) {
        r.outcome = Outcome::completed;
    }
}

}  // namespace

std::vector<std::string> DemoResult::levels_won() const {
    std::vector<std::string> out;
    for (const MissionPlayed& m : missions) {
        if (m.won) out.push_back(m.level);
    }
    return out;
}

double DemoResult::seconds() const { return static_cast<double>(frames) * engine::kFrameStep; }

DemoResult run_demo(engine::Modules modules, const DemoOptions& options) {
    DemoResult r;
    r.level = options.level;
    if (!valid_level(options.level)) {
        r.message = "--level takes a level's two digits (01, 02, ...), not \"" + options.level + "\"";
        return r;
    }
    if (std::string refused = levels::refuse(options.session.assets, options.level, levels::Uncounted::allowed);
        !refused.empty()) {
        r.message = std::move(refused);
        return r;
    }
    engine::Session session(modules, options.session);
    play(session, options, r);
    r.saved = session.close();
    return r;
}

std::string summary(const DemoResult& r) {
    // A failed run has no figures worth listing, so only the reason is given.
    if (r.outcome == Outcome::failed) return "demo: could not be played: " + r.message;
    auto list = [](const std::vector<std::string>& items) {
        std::string out;
        // The separator depends on out being empty, so "01" and "02" become "01, 02" with no comma
        // at the start.
        for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
        return out.empty() ? std::string("none") : out;
    };
    std::string line = "demo: ";
    switch (r.outcome) {
        case Outcome::completed:
            line += "completed";
            break;
        case Outcome::gave_up:
            line += "gave up (" + r.message + ")";
            break;
        case Outcome::unfinished:
            line += "not completed after " + one_decimal(r.seconds()) + " s";
            break;
        // Cannot be reached after the return above; it keeps the switch complete over Outcome.
        case Outcome::failed:
            break;
    }
    line += "; levels won " + list(r.levels_won());
    line +=
        r.bought.empty() ? std::string("; nothing bought") : "; bought " + r.bought + " for " + std::to_string(r.price);
    line += "; weapons owned " + list(r.weapons);
    line += "; cash " + std::to_string(r.cash_before) + " -> " + std::to_string(r.cash_after);
    line += "; " + std::to_string(r.frames) + " frames, " + one_decimal(r.seconds()) + " s simulated";
    return line;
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
    if (d.session.log_sink) d.session.log_sink->write(
        engine::log_line("demo: playing on " + d.session.store.describe(), engine::Log::kMaxLineBytes));
    const DemoResult r = run_demo(game::modules(), d);
    // The store's own line reaches standard error through the log, unless the log goes to a file.
    if (!r.saved.saved() && options.log) err << engine::shown(r.saved.message()) << '\n';
    if (r.outcome == Outcome::failed) {
        err << "sortie demo: " << engine::shown(r.message) << '\n';
        return 1;
    }
    out << summary(r) << '\n';
    return r.outcome == Outcome::completed && r.saved.saved() ? 0 : 1;
}

}  // namespace app::demo
