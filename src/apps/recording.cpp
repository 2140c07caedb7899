#include "engine/charconv.h"
#include "apps/recording.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/module.h"
#include "engine/object.h"
#include "engine/script.h"
#include "engine/store.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/data/StaticKey.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"

namespace app {

namespace {

// Indexed keys ("HaseWeapon6") are looked for up to this index: beyond every weapon and level.
constexpr int kMaxKeyIndex = 64;

// Every key the session's modules declare that its store may hold, in declaration order.
std::vector<std::string> declared_keys(engine::Session& session) {
    std::vector<engine::KeyDeclaration> declarations;
    for (const engine::Module& m : session.modules()) {
        // The functions fill one shared list, module after module; a module without keys has a
        // null pointer here.
        if (m.keys != nullptr) m.keys(declarations);
    }
    std::vector<std::string> out;
    for (const engine::KeyDeclaration& d : declarations) {
        if (!d.kind) continue;  // a reserved name holds no value
        if (!d.indexed) {
            out.emplace_back(d.name);
            continue;
        }
        // An indexed name stands for a family: "HaseWeapon" gives HaseWeapon0 to HaseWeapon63.
        // Callers look each one up and skip those the store lacks.
        for (int i = 0; i < kMaxKeyIndex; ++i) out.push_back(std::string(d.name) + std::to_string(i));
    }
    return out;
}

// Anything but an int32 must be a string: std::get throws std::bad_variant_access on another
// alternative, so a new kind of value needs its own branch here.
std::string value_text(const engine::StoreValue& v) {
    if (const auto* n = std::get_if<std::int32_t>(&v)) return std::to_string(*n);
    return engine::quote(std::get<std::string>(v));
}

}  // namespace

std::string exact(float value) {
    char buffer[32];
    // The shortest text that reads back as the same float.
    const auto [end, ec] = engine::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool Recording::open(const std::filesystem::path& path, std::string& error) {
    path_ = path;
    out_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out_) {
        const std::error_code ec(errno, std::generic_category());
        error = "cannot write the recording " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

void Recording::line(const std::string& text) {
    if (!out_.is_open() || full_) return;
    // The added 1 is the newline. kMaxBytes is 1048576 - 16384 = 1032192, so a 20-byte line still
    // fits after 1032171 bytes but not after 1032172. Once full_ is set, shorter lines are dropped
    // too: a script with one line left out would no longer follow the play.
    if (written_ + text.size() + 1 > kMaxBytes) {
        // A script longer than the runner takes could not be replayed at all: the recording
        // stops here and says so, and what it holds still replays up to this point.
        full_ = true;
        out_ << "# the recording stops here: it has reached the size a script may have\n" << std::flush;
        return;
    }
    out_ << text << '\n' << std::flush;
    written_ += text.size() + 1;
}

void Recording::flush_frames() {
    // Zero frames write nothing, so flushing twice in a row is harmless.
    if (frames_ == 0) return;
    const std::uint64_t n = frames_;
    frames_ = 0;
    line("frames " + std::to_string(n));
}

void Recording::begin(engine::Session& session, std::uint64_t seed, const std::optional<std::string>& level) {
    line("# A play recorded at the window: sortie script FILE replays it.");
    line("seed " + std::to_string(seed));
    const engine::Store& store = session.store();
    for (const std::string& key : declared_keys(session)) {
        // Keys the store does not hold get no line, so the replay starts without them as well.
        if (const std::optional<engine::StoreValue> v = store.find(key)) {
            line(std::string(std::holds_alternative<std::int32_t>(*v) ? "store int " : "store string ") + key + " " +
                 value_text(*v));
        }
    }
    if (level) {
        // Written after the stored keys, so the chosen level comes last even when the store
        // already held a value for this key.
        line("store string " + std::string(game::StaticKey::LevelToPlay.name) + " " + engine::quote(*level));
        line("start-at " + std::string(game::SceneName::Game));
    } else {
        line("start");
    }
}

// Without a player controller nothing is written and the remembered input stays as it was. The
// look is an amount for this one frame rather than a state, so it is written whenever it is not
// zero instead of being compared with the last.
void Recording::before_frame(engine::World& world, float look_yaw, float look_pitch) {
    fps::PlayerController* player = world.find_component<fps::PlayerController>();
    if (player == nullptr) return;
    const fps::PlayerController::Input& in = player->input;
    // A new controller (a restart, the next level) starts from no input: everything is said again.
    const bool fresh = !have_player_ || player->object().handle() != player_;
    // Comparing a new controller with the default input matters when a control is held across a
    // restart: fire was on and is still on, so a comparison with last_ would write nothing, while
    // this one writes `input fire on`.
    const fps::PlayerController::Input was = fresh ? fps::PlayerController::Input{} : last_;
    auto changed = [&](float a, float b) { return a != b; };
    std::vector<std::string> lines;
    if (changed(in.forward, was.forward) || changed(in.strafe, was.strafe)) {
        lines.push_back("input move " + exact(in.forward) + " " + exact(in.strafe));
    }
    if (changed(in.turn, was.turn)) lines.push_back("input turn " + exact(in.turn));
    if (in.fire != was.fire) lines.push_back(std::string("input fire ") + (in.fire ? "on" : "off"));
    if (in.zoom != was.zoom) lines.push_back(std::string("input zoom ") + (in.zoom ? "on" : "off"));
    if (look_yaw != 0 || look_pitch != 0) lines.push_back("input look " + exact(look_yaw) + " " + exact(look_pitch));
    // Remembered even when no line results, so a new controller without input does not count as
    // new again at the next frame.
    last_ = in;
    player_ = player->object().handle();
    have_player_ = true;
    if (lines.empty()) return;
    // The frames counted so far ran under the old input and must come first: twelve frames and
    // then a shot give `frames 12`, `input fire on`.
    flush_frames();
    for (const std::string& l : lines) line(l);
}

void Recording::after_frame(engine::World& world) {
    ++frames_;
    const game::GameManager* mission = game::find_mission(world);
    const bool shown = mission != nullptr && mission->outcomeShown();
    // Only the step from hidden to shown writes a check. With no mission in the world `shown` is
    // false, which rearms this for the next mission.
    if (shown && !end_shown_) {
        // Any outcome other than won is taken to show the failed screen.
        const engine::GameObject* screen = mission->outcome() == game::MissionOutcome::won
                                               ? mission->levelCompleteScreen.get()
                                               : mission->levelFaildScreen.get();
        if (screen != nullptr) {
            flush_frames();
            line("# The mission's end screen shows here.");
            line("expect-active " + engine::quote(screen->path()) + " " +
                 (screen->active_in_hierarchy() ? "true" : "false"));
        }
    }
    end_shown_ = shown;
    // Comes after the end-screen check, which has already flushed this frame if it wrote anything.
    // A quiet stretch of 150 frames gives two lines of `frames 60` and leaves 30 waiting.
    if (frames_ >= kFramesPerLine) flush_frames();
}

void Recording::tap(engine::World& world, const engine::GameObject& button) {
    // The waiting frames go out first, so the replay taps after the same number of frames.
    flush_frames();
    const std::string path = button.path();
    std::string error;
    if (engine::resolve_path(world, path, error) != &button) {
        // Another object is found first by that path (two of the same name): the replay would
        // tap the wrong one, so the file says which was meant.
        line("# the button below is not the first found by its path");
    }
    line("tap " + engine::quote(path));
}

void Recording::key(std::string_view action) {
    flush_frames();
    line("key " + std::string(action));
}

void Recording::finish(engine::World& world, engine::Session& session) {
    if (!out_.is_open()) return;
    flush_frames();
    for (const std::string& check : end_checks(world, session)) line(check);
    out_.close();
}

std::vector<std::string> Recording::end_checks(engine::World& world, engine::Session& session) const {
    std::vector<std::string> lines;
    lines.emplace_back("# How the play ended.");
    lines.push_back("expect-scene " + world.active_scene());
    const engine::Store& store = world.store();
    for (const std::string& key : declared_keys(session)) {
        if (const std::optional<engine::StoreValue> v = store.find(key))
            lines.push_back("expect-key " + key + " " + value_text(*v));
    }
    if (const game::GameManager* mission = game::find_mission(world)) {
        for (const engine::GameObject* screen : {mission->levelCompleteScreen.get(), mission->levelFaildScreen.get()}) {
            if (screen == nullptr) continue;
            lines.push_back("expect-active " + engine::quote(screen->path()) + " " +
                            (screen->active_in_hierarchy() ? "true" : "false"));
        }
    }
    return lines;
}

std::string Recording::text_so_far(engine::World& world, engine::Session& session) const {
    if (!out_.is_open()) return {};
    std::ifstream in(path_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A recording that stopped at its size ends there; its checks would not fit a script.
    if (full_) return text;
    if (frames_ != 0) text += "frames " + std::to_string(frames_) + "\n";
    for (const std::string& check : end_checks(world, session)) text += check + "\n";
    return text;
}

}  // namespace app
