#include "apps/window_script.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "apps/input.h"
#include "apps/settings.h"
#include "engine/script.h"
#include "game/modules.h"

namespace app {

namespace {

using engine::CommandResult;
using engine::ScriptRun;
using Args = std::span<const engine::Word>;
using Kind = engine::ScriptCommands::Kind;

constexpr int kWidth = 1280, kHeight = 720;

// The window's controls of one script file, made at its first window command.
struct ScriptedWindow {
    std::unique_ptr<input::WindowInput> input;
    settings::Settings settings;

    input::WindowInput& at(ScriptRun& run) {
        if (!input) {
            input = std::make_unique<input::WindowInput>(run.world());
            input->set_sizes(kWidth, kHeight, kWidth, kHeight);
            input->plug_into(run.session().driver());
            input->set_look(settings.mouse_sensitivity, settings.invert_look);
        }
        return *input;
    }
};

struct KeyName {
    const char* name;
    input::Key key;
    bool alt;
};
constexpr KeyName kKeys[] = {
    {"escape", input::Key::escape, false}, {"enter", input::Key::enter, false}, {"alt+enter", input::Key::enter, true},
    {"r", input::Key::r, false},           {"q", input::Key::q, false},         {"g", input::Key::g, false},
    {"h", input::Key::h, false},           {"b", input::Key::b, false},         {"tab", input::Key::tab, false},
    {"f2", input::Key::f2, false},         {"f11", input::Key::f11, false},
};

struct PadName {
    const char* name;
    input::PadButton button;
};
constexpr PadName kPads[] = {
    {"a", input::PadButton::a},         {"b", input::PadButton::b},
    {"x", input::PadButton::x},         {"y", input::PadButton::y},
    {"back", input::PadButton::back},   {"start", input::PadButton::start},
    {"lb", input::PadButton::left_shoulder}, {"rb", input::PadButton::right_shoulder},
    {"up", input::PadButton::up},       {"down", input::PadButton::down},
    {"left", input::PadButton::left},   {"right", input::PadButton::right},
};

template <class Table>
std::string names_of(const Table& table) {
    std::string out;
    for (const auto& t : table) out += (out.empty() ? "" : ", ") + std::string(t.name);
    return out;
}

std::string number(float v) {
    std::ostringstream s;
    s << std::round(static_cast<double>(v) * 1000.0) / 1000.0;
    return s.str();
}

// The setting in effect, as expect-setting words it.
std::string setting_of(const settings::Settings& s, std::string_view name, bool& known) {
    known = true;
    if (name == "mouse-sensitivity") return number(s.mouse_sensitivity);
    if (name == "invert-look") return s.invert_look ? "true" : "false";
    if (name == "music-volume") return number(s.music_volume);
    if (name == "effects-volume") return number(s.effects_volume);
    if (name == "fullscreen") return s.fullscreen ? "true" : "false";
    if (name == "window-size") return std::to_string(s.window_width) + "x" + std::to_string(s.window_height);
    known = false;
    return {};
}

void add_commands(engine::ScriptCommands& c) {
    c.add({"window focus", "lost|gained", Kind::action, [](ScriptRun& run, Args a, const engine::ScriptLine&) {
               input::Event e;
               if (a[0].text == "lost") {
                   e.type = input::Event::Type::focus_lost;
               } else if (a[0].text == "gained") {
                   e.type = input::Event::Type::focus_gained;
               } else {
                   return CommandResult::fail("expected lost or gained, found \"" + a[0].text + "\"");
               }
               run.state<ScriptedWindow>().at(run).handle(e);
               return CommandResult::pass();
           }});
    c.add({"window key", "NAME", Kind::action, [](ScriptRun& run, Args a, const engine::ScriptLine&) {
               for (const KeyName& k : kKeys) {
                   if (a[0].text != k.name) continue;
                   input::WindowInput& in = run.state<ScriptedWindow>().at(run);
                   input::Event e;
                   e.type = input::Event::Type::key_down;
                   e.key = k.key;
                   e.alt = k.alt;
                   in.handle(e);
                   e.type = input::Event::Type::key_up;
                   in.handle(e);
                   return CommandResult::pass();
               }
               return CommandResult::fail("expected a key (" + names_of(kKeys) + "), found \"" + a[0].text + "\"");
           }});
    c.add({"window pad", "BUTTON", Kind::action, [](ScriptRun& run, Args a, const engine::ScriptLine&) {
               for (const PadName& p : kPads) {
                   if (a[0].text != p.name) continue;
                   input::WindowInput& in = run.state<ScriptedWindow>().at(run);
                   input::Event e;
                   e.type = input::Event::Type::pad_down;
                   e.pad_button = p.button;
                   in.handle(e);
                   e.type = input::Event::Type::pad_up;
                   in.handle(e);
                   return CommandResult::pass();
               }
               return CommandResult::fail("expected a controller button (" + names_of(kPads) + "), found \"" +
                                          a[0].text + "\"");
           }});
    c.add({"settings load", "FILE", Kind::action, [](ScriptRun& run, Args a, const engine::ScriptLine& line) {
               std::filesystem::path path(a[0].text);
               if (path.is_relative()) path = std::filesystem::path(line.file).parent_path() / path;
               // The line names the file as the script does, so that it reads the same anywhere.
               const settings::Loaded loaded = settings::load(path, a[0].text);
               if (!loaded.error.empty()) run.log().write(loaded.error);
               ScriptedWindow& window = run.state<ScriptedWindow>();
               window.settings = loaded.settings;
               window.at(run).set_look(loaded.settings.mouse_sensitivity, loaded.settings.invert_look);
               settings::apply_volumes(run.world(), loaded.settings);
               return CommandResult::pass();
           }});
    c.add({"expect-setting", "NAME VALUE", Kind::check, [](ScriptRun& run, Args a, const engine::ScriptLine&) {
               bool known = false;
               const std::string now = setting_of(run.state<ScriptedWindow>().settings, a[0].text, known);
               if (!known) {
                   return CommandResult::fail("expected a setting (mouse-sensitivity, invert-look, music-volume, "
                                              "effects-volume, fullscreen, window-size), found \"" +
                                              a[0].text + "\"");
               }
               if (now == a[1].text) return CommandResult::pass();
               return CommandResult::fail("expected " + a[0].text + " " + a[1].text + ", found " + now);
           }});
}

}  // namespace

const engine::Module& window_module() {
    static const engine::Module module{"window", nullptr, add_commands, nullptr, nullptr};
    return module;
}

engine::Modules script_modules() {
    static const std::vector<engine::Module> all = [] {
        std::vector<engine::Module> v(game::modules().begin(), game::modules().end());
        v.push_back(window_module());
        return v;
    }();
    return all;
}

}  // namespace app
