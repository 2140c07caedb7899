// What a desktop player gets at the window beside the game: the settings file and where it lives,
// the log file that rotates, the options screen's keys and clicks, the look that follows the
// settings, full screen asked by key, a controller's sticks and buttons, and the touch-only
// controls faded out of the picture.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "apps/input.h"
#include "apps/log_file.h"
#include "apps/options_screen.h"
#include "apps/render/canvas.h"
#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/settings.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/audio/audio_manager.h"
#include "platform/fps/fps.h"
#include "support/scratch_dir.h"

namespace desktop_tests {

namespace fs = std::filesystem;
using app::input::Event;
using app::input::Key;
using app::input::PadAxis;
using app::input::PadButton;
using app::settings::Settings;
using T = Event::Type;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- The settings file ----

TEST(SettingsFile, LivesInTheConfigFolderTheXdgRulesName) {
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/config", "/home/p", "/x/config/sortie/settings.json"},
        {nullptr, "/home/p", "/home/p/.config/sortie/settings.json"},
        // Empty and relative folders do not count, as the rules say.
        {"", "/home/p", "/home/p/.config/sortie/settings.json"},
        {"config", "/home/p", "/home/p/.config/sortie/settings.json"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::settings::path_from(c.xdg, c.home), fs::path(c.expected))
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(SettingsFile, ReadsWhatItHoldsAndRefusesAWrongValueWhole) {
    Settings quiet;
    quiet.music_volume = 0.25f;
    Settings turned;
    turned.mouse_sensitivity = 0.5f;
    turned.invert_look = true;
    turned.fullscreen = true;
    turned.window_width = 1600;
    turned.window_height = 900;
    const struct {
        const char* text;
        Settings expected;
        const char* error;  ///< a part of the reason, or "" when the text is good
    } cases[] = {
        {"{}", Settings{}, ""},
        // A key left out keeps its default; a key the game does not know is left alone.
        {R"({"musicVolume": 0.25, "colour": "red"})", quiet, ""},
        {R"({"mouseSensitivity": 0.5, "invertLook": true, "fullscreen": true, "windowWidth": 1600,
            "windowHeight": 900})",
         turned, ""},
        {"", Settings{}, "not JSON at line 1"},
        {"{\n\"musicVolume\": 0.25,\n}", Settings{}, "not JSON at line 3"},
        {"[1, 2]", Settings{}, "not a JSON object"},
        {R"({"musicVolume": 0.25, "effectsVolume": 1.5})", Settings{}, "\"effectsVolume\" is 1.5, outside 0 to 1"},
        {R"({"musicVolume": "loud"})", Settings{}, "\"musicVolume\" is not a number"},
        {R"({"invertLook": 1})", Settings{}, "\"invertLook\" is not true or false"},
        {R"({"windowWidth": 1280.5})", Settings{}, "\"windowWidth\" is not a whole number"},
        {R"({"windowHeight": 100})", Settings{}, "\"windowHeight\" is 100, outside 240 to 4320"},
        {R"({"mouseSensitivity": 0})", Settings{}, "\"mouseSensitivity\" is 0"},
        // Too large for a double: the parser throws something other than its parse error.
        {R"({"musicVolume": 1e400})", Settings{}, "a number out of range"},
        {R"({"windowWidth": -1e999})", Settings{}, "a number out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const Settings got = app::settings::parse(c.text, error);
        EXPECT_EQ(got, c.expected);
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(SettingsFile, KeptAndReadBackTheSame) {
    const sortie_test::ScratchDir dir("sortie-settings");
    const fs::path file = dir.root() / "config" / "sortie" / "settings.json";
    Settings s;
    s.mouse_sensitivity = 0.3f;
    s.invert_look = true;
    s.music_volume = 0.7f;
    s.effects_volume = 0.2f;
    s.fullscreen = true;
    s.window_width = 1920;
    s.window_height = 1080;
    std::string error;
    ASSERT_TRUE(app::settings::save(file, s, error)) << error;
    const app::settings::Loaded back = app::settings::load(file);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.settings, s);
    // Nothing is left beside it from the write.
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
}

TEST(SettingsFile, AFileThatCannotBeReadIsNamedAndTheDefaultsUsed) {
    const sortie_test::ScratchDir dir("sortie-settings");
    const fs::path bad = dir.write("settings.json", "{\"musicVolume\": 0.5,");
    const app::settings::Loaded loaded = app::settings::load(bad);
    EXPECT_EQ(loaded.settings, Settings{});
    EXPECT_EQ(loaded.error.rfind("settings: " + bad.string() + " cannot be read: not JSON", 0), 0u) << loaded.error;
    EXPECT_EQ(loaded.error.find('\n'), std::string::npos);
    // A folder where the file should be, and one too large to be ours.
    fs::create_directories(dir.root() / "folder.json");
    EXPECT_NE(app::settings::load(dir.root() / "folder.json").error.find("not a regular file"), std::string::npos);
    const fs::path huge = dir.write("huge.json", "{\"a\": \"" + std::string(70 * 1024, 'x') + "\"}");
    EXPECT_NE(app::settings::load(huge).error.find("larger than 64 KiB"), std::string::npos);
    // None at all is a first start.
    EXPECT_EQ(app::settings::load(dir.root() / "none.json").error, "");
}

TEST(SettingsFile, AWriteThatCannotBeKeptSaysSoAndLeavesTheOldFile) {
    const sortie_test::ScratchDir dir("sortie-settings");
    const fs::path file = dir.write("sortie/settings.json", "{\"musicVolume\": 0.5}\n");
    // The file the new settings are written to first cannot be made (a folder is in its way,
    // which stops root as well as anyone).
    fs::create_directories(file.string() + ".part");
    std::string error;
    EXPECT_FALSE(app::settings::save(file, Settings{}, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(read_file(file), "{\"musicVolume\": 0.5}\n");
}

TEST(SettingsFile, ALinkWhereTheWriteGoesFirstIsNotFollowed) {
    const sortie_test::ScratchDir dir("sortie-settings");
    const fs::path file = dir.write("sortie/settings.json", "{\"musicVolume\": 0.5}\n");
    const fs::path elsewhere = dir.write("elsewhere.txt", "not the game's\n");
    fs::create_symlink(elsewhere, file.string() + ".part");
    std::string error;
    EXPECT_FALSE(app::settings::save(file, Settings{}, error));
    EXPECT_NE(error, "");
    EXPECT_EQ(read_file(elsewhere), "not the game's\n");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(read_file(file), "{\"musicVolume\": 0.5}\n");
}

TEST(SettingsFile, TheVolumesAreThePlayersOwnOnTopOfTheGames) {
    engine::Session session(game::modules(), {});
    engine::World& world = session.world();
    audio::AudioManager& audio = audio::AudioManager::get(world);
    audio.set_volume(audio::Category::music, 0.6f);
    Settings s;
    s.music_volume = 0.5f;
    s.effects_volume = 0.25f;
    app::settings::apply_volumes(world, s);
    const int music = audio.play_music("background", 1.0f, true, false, 0, 0, 0);
    const int shot = audio.play_sound("click", 1.0f);
    const int click = audio.play_ui_sound("click", 1.0f);
    ASSERT_NE(music, audio::kNoAudio);
    session.driver().frame();
    EXPECT_FLOAT_EQ(audio.find(music)->output, 0.6f * 0.5f);
    EXPECT_FLOAT_EQ(audio.find(shot)->output, 0.25f);
    EXPECT_FLOAT_EQ(audio.find(click)->output, 0.25f);
    // The game's own volume is what the game set.
    EXPECT_FLOAT_EQ(audio.volume(audio::Category::music), 0.6f);
}

// ---- The log file ----

TEST(LogFile, LivesInTheStateFolder) {
    EXPECT_EQ(app::log_file::path_from("/s", "/home/p"), fs::path("/s/sortie/log.txt"));
    EXPECT_EQ(app::log_file::path_from(nullptr, "/home/p"), fs::path("/home/p/.local/state/sortie/log.txt"));
    EXPECT_EQ(app::log_file::path_from("rel", nullptr), fs::path());
    EXPECT_EQ(app::log_file::previous_of("/s/sortie/log.txt"), fs::path("/s/sortie/log.1.txt"));
}

TEST(LogFile, KeepsThePreviousRunAndNeverGrowsPastItsCap) {
    const sortie_test::ScratchDir dir("sortie-log");
    const fs::path file = dir.root() / "state" / "sortie" / "log.txt";
    {
        auto sink = app::log_file::rotating_sink(file, 1000);
        sink->write("first run");
    }
    EXPECT_EQ(read_file(file), "first run\n");
    {
        auto sink = app::log_file::rotating_sink(file, 1000);
        EXPECT_EQ(read_file(app::log_file::previous_of(file)), "first run\n");
        for (int i = 0; i < 100; ++i) sink->write("line " + std::to_string(i) + std::string(40, '.'));
    }
    // Two files at most, each within the cap, the last lines in the newest.
    EXPECT_LE(fs::file_size(file), 1000u);
    EXPECT_LE(fs::file_size(app::log_file::previous_of(file)), 1000u);
    EXPECT_NE(read_file(file).find("line 99"), std::string::npos);
    EXPECT_EQ(read_file(app::log_file::previous_of(file)).find("first run"), std::string::npos);
}

TEST(LogFile, SaysWhetherItWritesToItsFileOrFellBackToTheTerminal) {
    const sortie_test::ScratchDir dir("sortie-log-fallback");
    bool on_file = false;
    { auto sink = app::log_file::rotating_sink(dir.root() / "state" / "log.txt", 1000, &on_file); }
    EXPECT_TRUE(on_file);
    // A plain file where its folder should be: nothing can be written there.
    { std::ofstream(dir.root() / "blocked") << "not a folder"; }
    on_file = true;
    { auto sink = app::log_file::rotating_sink(dir.root() / "blocked" / "log.txt", 1000, &on_file); }
    EXPECT_FALSE(on_file);
}

// ---- The options screen ----

TEST(OptionsScreen, KeysChooseARowAndChangeItWithinItsRange) {
    using app::options_screen::Outcome;
    using app::options_screen::Row;
    app::options_screen::OptionsScreen screen;
    EXPECT_EQ(screen.key(Key::right), Outcome::nothing);  // closed: nothing
    screen.open(Settings{});
    EXPECT_EQ(screen.key(Key::right), Outcome::changed);
    EXPECT_FLOAT_EQ(screen.settings().mouse_sensitivity, 0.2f);
    EXPECT_EQ(screen.key(Key::left), Outcome::changed);
    EXPECT_EQ(screen.key(Key::left), Outcome::changed);
    EXPECT_FLOAT_EQ(screen.settings().mouse_sensitivity, 0.1f);

    EXPECT_EQ(screen.key(Key::down), Outcome::moved);
    EXPECT_EQ(screen.chosen(), Row::invert);
    EXPECT_EQ(screen.key(Key::enter), Outcome::changed);
    EXPECT_TRUE(screen.settings().invert_look);

    screen.key(Key::down);  // music, already at its loudest
    EXPECT_EQ(screen.key(Key::right), Outcome::nothing);
    for (int i = 0; i < 12; ++i) screen.key(Key::left);
    EXPECT_FLOAT_EQ(screen.settings().music_volume, 0.0f);

    screen.key(Key::down);
    screen.key(Key::down);
    screen.key(Key::down);
    EXPECT_EQ(screen.chosen(), Row::window_size);
    EXPECT_EQ(screen.key(Key::right), Outcome::changed);
    EXPECT_EQ(screen.settings().window_width, 1600);
    EXPECT_EQ(screen.settings().window_height, 900);
    screen.key(Key::right);
    EXPECT_EQ(screen.key(Key::right), Outcome::nothing);  // the largest offered

    // Up from the first row wraps to the last.
    for (int i = 0; i < 5; ++i) screen.key(Key::up);
    EXPECT_EQ(screen.chosen(), Row::sensitivity);
    screen.key(Key::up);
    EXPECT_EQ(screen.chosen(), Row::close);
    EXPECT_EQ(screen.key(Key::escape), Outcome::closed);
    EXPECT_FALSE(screen.is_open());

    // A file may set less than the screen's lowest step: "−" leaves it there rather than raise it.
    Settings slow;
    slow.mouse_sensitivity = 0.02f;
    screen.open(slow);
    EXPECT_EQ(screen.key(Key::left), Outcome::nothing);
    EXPECT_FLOAT_EQ(screen.settings().mouse_sensitivity, 0.02f);
    EXPECT_EQ(screen.key(Key::right), Outcome::changed);
    EXPECT_FLOAT_EQ(screen.settings().mouse_sensitivity, 0.05f);
}

TEST(OptionsScreen, AClickOnMinusOrPlusChangesThatRow) {
    using app::options_screen::Outcome;
    using app::options_screen::Row;
    app::options_screen::OptionsScreen screen;
    screen.open(Settings{});
    const auto centre = [](const app::render::Box& b) { return std::pair{(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2}; };
    const auto effects = app::options_screen::OptionsScreen::boxes(Row::effects, 1280, 720);
    auto [mx, my] = centre(effects.minus);
    EXPECT_EQ(screen.click(mx, my, 1280, 720), Outcome::changed);
    EXPECT_FLOAT_EQ(screen.settings().effects_volume, 0.9f);
    EXPECT_EQ(screen.chosen(), Row::effects);
    // The row's label only chooses it.
    EXPECT_EQ(screen.click(effects.row.x0 + 5, my, 1280, 720), Outcome::moved);
    // A switch flips wherever it is clicked; the picture's size moves the boxes with it.
    const auto full = app::options_screen::OptionsScreen::boxes(Row::fullscreen, 1920, 1080);
    EXPECT_EQ(screen.click(full.row.x0 + 5, (full.row.y0 + full.row.y1) / 2, 1920, 1080), Outcome::changed);
    EXPECT_TRUE(screen.settings().fullscreen);
    const auto close = app::options_screen::OptionsScreen::boxes(Row::close, 1280, 720);
    auto [cx, cy] = centre(close.row);
    EXPECT_EQ(screen.click(cx, cy, 1280, 720), Outcome::closed);
}

// ---- The controls at the window ----

// Level 1's mission with its briefing closed, the window's controls plugged in.
class DesktopMission : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(app::render::bring_to_scene(session, game::SceneName::Game, "01", 0), "");
        game::GameManager* manager = game::find_mission(world);
        ASSERT_NE(manager, nullptr);
        manager->ObjectiveContinue();
        session.driver().frame();
        player = manager->playerController();
        ASSERT_NE(player, nullptr);
        player->autoFire = false;
        input.set_sizes(1280, 720, 1280, 720);
        input.plug_into(session.driver());
    }
    void send(Event e) { input.handle(e); }
    static Event key(Key k, bool alt = false) {
        Event e;
        e.type = T::key_down;
        e.key = k;
        e.alt = alt;
        return e;
    }
    static Event axis(PadAxis a, float v) {
        Event e;
        e.type = T::pad_axis;
        e.pad_axis = a;
        e.value = v;
        return e;
    }
    static Event pad(PadButton b) {
        Event e;
        e.type = T::pad_down;
        e.pad_button = b;
        return e;
    }
    static Event mouse(float dx, float dy) {
        Event e;
        e.type = T::motion;
        e.x = 640;
        e.y = 360;
        e.dx = dx;
        e.dy = dy;
        return e;
    }
    float yaw() const {
        const engine::Vec3 f = player->body().forward();
        return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
    }

    engine::Session session{game::modules(), {}};
    engine::World& world = session.world();
    fps::PlayerController* player = nullptr;
    app::input::WindowInput input{world};
};

TEST_F(DesktopMission, TheLookFollowsTheSensitivityAndTheInversion) {
    const struct {
        float degrees;
        bool inverted;
        float expected_pitch;  ///< after the mouse moved 20 pixels up
    } cases[] = {
        {0.15f, false, 3.0f},
        {0.3f, false, 6.0f},
        {0.15f, true, -3.0f},
    };
    for (const auto& c : cases) {
        player->set_pitch(0);
        input.set_look(c.degrees, c.inverted);
        send(mouse(0, -20));
        session.driver().frame();
        EXPECT_NEAR(player->pitch(), c.expected_pitch, 1e-3) << c.degrees << (c.inverted ? " inverted" : "");
    }
}

TEST_F(DesktopMission, F11AndAltEnterAskForFullScreenAndEnterAloneDoesNot) {
    send(key(Key::f11));
    EXPECT_EQ(input.fullscreen_toggles(), 1u);
    send(key(Key::enter, /*alt=*/true));
    EXPECT_EQ(input.fullscreen_toggles(), 2u);
    send(key(Key::enter));
    EXPECT_EQ(input.fullscreen_toggles(), 2u);
    send(key(Key::f2));
    EXPECT_EQ(input.options_toggles(), 1u);
}

TEST_F(DesktopMission, AControllerMovesTurnsAndFires) {
    // Pushed forward and a little off, within the stick's slack sideways.
    send(axis(PadAxis::left_y, -1.0f));
    send(axis(PadAxis::left_x, 0.1f));
    session.driver().frame();
    EXPECT_FLOAT_EQ(player->input.forward, 1.0f);
    EXPECT_FLOAT_EQ(player->input.strafe, 0.0f);
    send(axis(PadAxis::left_y, 0));
    const float before = yaw();
    send(axis(PadAxis::right_x, 1.0f));
    session.driver().run(30);
    send(axis(PadAxis::right_x, 0));
    // Half a second at the stick's full turn rate.
    const float turned = std::remainder(yaw() - before, 360.0f);
    EXPECT_NEAR(std::abs(turned), app::input::kPadTurnDegrees * 0.5f, 3.0f);
    send(axis(PadAxis::right_trigger, 1.0f));
    session.driver().frame();
    EXPECT_TRUE(player->input.fire);
    send(axis(PadAxis::right_trigger, 0.0f));
    session.driver().frame();
    EXPECT_FALSE(player->input.fire);
    // A controller unplugged with its stick pushed leaves nothing held.
    send(axis(PadAxis::left_y, -1.0f));
    Event gone;
    gone.type = T::pad_removed;
    send(gone);
    session.driver().frame();
    EXPECT_FLOAT_EQ(player->input.forward, 0.0f);
    // Start pauses the mission as Esc does.
    send(pad(PadButton::start));
    EXPECT_FLOAT_EQ(world.time().scale, 0.0f);
}

TEST_F(DesktopMission, TheLastThingUsedSaysWhetherTouchIsInUse) {
    EXPECT_FALSE(input.touch_in_use());
    Event finger;
    finger.type = T::finger;
    finger.touch = true;
    send(finger);
    EXPECT_TRUE(input.touch_in_use());
    send(mouse(3, 0));
    EXPECT_FALSE(input.touch_in_use());
    send(finger);
    send(key(Key::w));
    EXPECT_FALSE(input.touch_in_use());
}

TEST_F(DesktopMission, WhatIsLetGoUnderTheOptionsScreenIsNotHeldOnceItCloses) {
    // Routed as the window routes what comes while its options screen is up.
    const auto under_options = [&](const Event& e) {
        if (app::options_screen::reaches_game(e)) send(e);
    };
    Event scope;
    scope.type = T::button_down;
    scope.button = 3;
    scope.x = 640;
    scope.y = 360;
    send(key(Key::w));
    send(scope);
    session.driver().frame();
    ASSERT_FLOAT_EQ(player->input.forward, 1.0f);
    ASSERT_TRUE(player->input.zoom);
    // The screen opens over the held key and button; both are let go while it is up, and a key
    // pressed meanwhile is the screen's.
    Event up = key(Key::w);
    up.type = T::key_up;
    under_options(up);
    scope.type = T::button_up;
    under_options(scope);
    under_options(key(Key::d));
    session.driver().frame();
    EXPECT_FLOAT_EQ(player->input.forward, 0.0f);
    EXPECT_FLOAT_EQ(player->input.strafe, 0.0f);
    EXPECT_FALSE(player->input.zoom);
}

// The direction pad walks the buttons as they stand on the screen.
TEST(PadNavigation, TheDirectionLeadsToTheNearestButtonThatWay) {
    engine::Button a, b, c, d;
    //   a       b
    //       c
    //   d
    const std::vector<app::input::Reachable> buttons = {
        {&a, 100, 100}, {&b, 500, 100}, {&c, 300, 300}, {&d, 100, 500}};
    const struct {
        engine::Button* from;
        float dx, dy;
        engine::Button* expected;
    } cases[] = {
        {nullptr, 1, 0, &a},  // nothing chosen yet: the first
        {&a, 1, 0, &b},       // straight ahead beats the nearer one off to the side
        {&a, 0, 1, &d},
        {&b, -1, 0, &a},
        {&c, 0, -1, &a},      // up from the middle: the nearer of the two above
        {&b, 1, 0, nullptr},  // nothing further right
        {&d, 0, 1, nullptr},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(app::input::next_button(buttons, k.from, k.dx, k.dy), k.expected);
    }
    EXPECT_EQ(app::input::next_button({}, nullptr, 1, 0), nullptr);
}

TEST(PadNavigation, TheDirectionPadChoosesAMenuButtonAFingerCouldReachAndATapsIt) {
    engine::Session session(game::modules(), {});
    ASSERT_EQ(session.boot(), "");
    engine::World& world = session.world();
    session.driver().run(400);  // the start-up, then the menu
    app::input::WindowInput input(world);
    input.set_sizes(1280, 720, 1280, 720);
    const std::vector<app::input::Reachable> reachable = app::input::reachable_buttons(world, 1280, 720);
    ASSERT_FALSE(reachable.empty());
    Event e;
    e.type = T::pad_down;
    e.pad_button = PadButton::down;
    input.handle(e);
    engine::Button* chosen = input.pad_choice();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen, reachable.front().button);
    EXPECT_EQ(world.selected(), nullptr);
    e.pad_button = PadButton::a;
    input.handle(e);
    // Tapped as a finger taps: the button became the selected object.
    EXPECT_EQ(world.selected(), &chosen->object());
}

// ---- The touch-only controls in the picture ----

class TouchFade : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        const fs::path font = app::render::find_font(error);
        if (font.empty()) GTEST_SKIP() << error;
        text = std::make_unique<app::render::TextRenderer>(font);
        ASSERT_TRUE(text->ok()) << text->error();
        engine::SessionOptions o;
        o.store = engine::StorePolicy::memory();
        session = std::make_unique<engine::Session>(game::modules(), o);
        // Level 4 starts unarmed: the stick is shown.
        ASSERT_EQ(app::render::bring_to_scene(*session, game::SceneName::Game, "04", 0), "");
        game::find_mission(session->world())->ObjectiveContinue();
        session->driver().frame();
    }
    app::render::Picture draw(float opacity) {
        app::render::Picture p(1280, 720);
        app::render::render_frame(p, session->world(), *text, opacity);
        return p;
    }
    std::unique_ptr<app::render::TextRenderer> text;
    std::unique_ptr<engine::Session> session;
};

TEST_F(TouchFade, TheStickFadesOutOfThePictureAndNothingElseChanges) {
    engine::World& world = session->world();
    engine::GameObject* stick = world.find("Joystick");
    ASSERT_NE(stick, nullptr);
    app::render::Box box;
    for (const app::render::UiBox& b : app::render::layout_ui(world, 1280, 720)) {
        if (b.object == stick) box = b.box;
    }
    ASSERT_GT(box.width(), 10);
    const app::render::Picture shown = draw(1), half = draw(0.5f), gone = draw(0);
    const auto sum = [&](const app::render::Picture& p) {
        long total = 0;
        for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1); ++y) {
            for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x) {
                const app::render::Rgba c = p.at(x, y);
                total += c.r + c.g + c.b;
            }
        }
        return total;
    };
    EXPECT_NE(sum(shown), sum(gone));
    // Half way is half way between, in every channel of every pixel (within the one step of its
    // rounding): a sum over the box would let a stick pale against a pale floor hide a fault.
    int worst = 0;
    for (int y = static_cast<int>(box.y0); y < static_cast<int>(box.y1); ++y) {
        for (int x = static_cast<int>(box.x0); x < static_cast<int>(box.x1); ++x) {
            const app::render::Rgba a = shown.at(x, y), b = gone.at(x, y), h = half.at(x, y);
            for (const auto [ca, cb, ch] : {std::array{a.r, b.r, h.r}, std::array{a.g, b.g, h.g}, std::array{a.b, b.b, h.b}}) {
                worst = std::max(worst, std::abs(2 * static_cast<int>(ch) - static_cast<int>(ca) - static_cast<int>(cb)));
            }
        }
    }
    EXPECT_LE(worst, 2) << "twice the distance of the half-faded stick from the midpoint, in one channel";
    // The stick object is still shown: only the drawing faded.
    EXPECT_TRUE(stick->active_in_hierarchy());
    // Outside its box the pictures are the same.
    int differing = 0;
    for (int y = 0; y < 720; y += 3) {
        for (int x = 0; x < 1280; x += 3) {
            if (box.contains(static_cast<float>(x), static_cast<float>(y))) continue;
            const app::render::Rgba a = shown.at(x, y), b = gone.at(x, y);
            differing += a.r != b.r || a.g != b.g || a.b != b.b ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace desktop_tests
