// The window's picture: what one frame costs the renderer at 1280x720, measured against the
// cheapest thing a frame can do, a plain fill of a frame buffer of the same size. Both are timed
// in alternating batches in one run, so the machine's state falls on both sides.
//
// Mission: level 10, the level with the most enemies, its objective panel dismissed, every
// soldier in the view from the player's start. Menu: the main menu after a first start.
// Counters: "ratio" (frame over fill), "frame_ms", and "budget" (the frame's share of one
// 60 Hz display refresh, 16.7 ms, which the window must leave mostly to the game and the
// display).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "apps/render/frame.h"
#include "apps/render/picture.h"
#include "apps/render/shot.h"
#include "apps/render/text.h"
#include "apps/render/view.h"
#include "engine/session.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"
#include "platform/fps/level_look.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kRefreshMs = 1000.0 / 60.0;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The baseline: every pixel of a frame buffer of the picture's size written once, as the
// cheapest frame there is.
void plain_fill(std::vector<std::uint32_t>& buffer, std::uint32_t value) {
    std::fill(buffer.begin(), buffer.end(), value);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
}

// Renders `world` against the plain fill, alternating batches, and sets the counters.
void frame_against_fill(benchmark::State& state, engine::World& world, app::render::TextRenderer& text) {
    app::render::Picture picture(kWidth, kHeight);
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(kWidth) * kHeight);
    // One frame first, so that the glyph caches hold what every later frame draws.
    app::render::render_frame(picture, world, text);
    constexpr int kBatch = 4;
    double frame_s = 0, fill_s = 0;
    std::uint64_t frames = 0;
    std::uint32_t value = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            app::render::render_frame(picture, world, text);
            benchmark::DoNotOptimize(picture.bytes().data());
        }
        frame_s += seconds_since(t0);
        t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) plain_fill(buffer, ++value);
        fill_s += seconds_since(t0);
        frames += kBatch;
    }
    const double frame_ms = frame_s * 1e3 / static_cast<double>(frames);
    const double fill_ms = fill_s * 1e3 / static_cast<double>(frames);
    state.counters["ratio"] = fill_ms > 0 ? frame_ms / fill_ms : 0;
    state.counters["frame_ms"] = frame_ms;
    state.counters["fill_ms"] = fill_ms;
    state.counters["budget"] = frame_ms / kRefreshMs;
}

// The font the window draws with, or why there is none.
bool open_font(benchmark::State& state, std::filesystem::path& font) {
    std::string error;
    font = app::render::find_font(error);
    if (font.empty()) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_MissionFrameVsFill(benchmark::State& state) {
    std::filesystem::path font;
    if (!open_font(state, font)) return;
    app::render::TextRenderer text(font);
    engine::Session session(game::modules(), {});
    engine::World& world = session.world();
    if (const std::string error = app::render::bring_to_scene(session, game::SceneName::Game, "10", 0);
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    game::GameManager* manager = game::find_mission(world);
    if (manager == nullptr) {
        state.SkipWithError("no GameManager in the scene Game");
        return;
    }
    manager->ObjectiveContinue();
    session.driver().run(10);
    frame_against_fill(state, world, text);
}
BENCHMARK(BM_MissionFrameVsFill)->MinTime(1.0);

void BM_MenuFrameVsFill(benchmark::State& state) {
    std::filesystem::path font;
    if (!open_font(state, font)) return;
    app::render::TextRenderer text(font);
    engine::Session session(game::modules(), {});
    if (const std::string error = app::render::bring_to_scene(session, game::SceneName::MainMenu, "01", 1.0);
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    frame_against_fill(state, session.world(), text);
}
BENCHMARK(BM_MenuFrameVsFill)->MinTime(1.0);

// Each layout's look against the industrial yard every layout had before looks: the same view of
// the same mission, from the player's start, drawn in alternating batches with the layout's
// LevelLook on and off. Counters: "ratio" (all layouts' time in their looks over their time in
// the yard's), "worst" (the dearest layout's ratio) and "worst_level", and each layout's own
// ratio as "level_NN".
void BM_LevelLooksVsYard(benchmark::State& state) {
    struct Layout {
        std::unique_ptr<engine::Session> session;
        fps::LevelLook* look = nullptr;
        double look_s = 0, yard_s = 0;
    };
    std::vector<Layout> layouts;
    for (int level = 1; level <= 11; ++level) {
        const std::string name = (level < 10 ? "0" : "") + std::to_string(level);
        Layout l{std::make_unique<engine::Session>(game::modules(), engine::SessionOptions{})};
        if (const std::string error = app::render::bring_to_scene(*l.session, game::SceneName::Game, name, 0);
            !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (game::GameManager* manager = game::find_mission(l.session->world())) manager->ObjectiveContinue();
        l.session->driver().run(10);
        fps::FloorPlan* plan = fps::FloorPlan::active(l.session->world());
        l.look = plan != nullptr ? plan->object().get<fps::LevelLook>() : nullptr;
        if (l.look == nullptr) {
            state.SkipWithError(("level " + name + " has no look").c_str());
            return;
        }
        layouts.push_back(std::move(l));
    }
    app::render::Picture picture(kWidth, kHeight);
    auto time_view = [&](Layout& l, bool in_look) {
        l.look->set_enabled(in_look);
        const auto t0 = Clock::now();
        app::render::draw_world_view(picture, l.session->world());
        benchmark::DoNotOptimize(picture.bytes().data());
        (in_look ? l.look_s : l.yard_s) += seconds_since(t0);
    };
    for (auto _ : state) {
        for (Layout& l : layouts) {
            time_view(l, true);
            time_view(l, false);
        }
    }
    double look_s = 0, yard_s = 0, worst = 0;
    int worst_level = 0;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        look_s += layouts[i].look_s;
        yard_s += layouts[i].yard_s;
        const double ratio = layouts[i].yard_s > 0 ? layouts[i].look_s / layouts[i].yard_s : 0;
        state.counters["level_" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)] = ratio;
        if (ratio > worst) {
            worst = ratio;
            worst_level = static_cast<int>(i) + 1;
        }
    }
    state.counters["ratio"] = yard_s > 0 ? look_s / yard_s : 0;
    state.counters["worst"] = worst;
    state.counters["worst_level"] = worst_level;
}
BENCHMARK(BM_LevelLooksVsYard)->MinTime(0.5);  // each round already draws every layout twice

}  // namespace
