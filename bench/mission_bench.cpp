// The mission's cost per frame and per mission.
//
// Frame: the mission controller's per-frame step (clock, ammunition, grenade and health-pack
// labels) on level 10, the level with the most enemies, measured against the floor of simply
// formatting the same numbers with std::to_chars. Both are timed in alternating batches inside
// one benchmark, so machine noise falls on both sides. The whole frame (World::tick: enemies,
// player, contacts, sequences, store) is timed in the same way and reported beside it, with the
// allocations of a frame in which no label changes.
//
// Mission: a whole scenario script (boot the first scene, load "Game" at a level, clear it, wait
// for the complete screen) run headless; the counter is simulated seconds per wall second.

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "apps/render/shot.h"
#include "engine/registry.h"
#include "engine/script.h"
#include "engine/session.h"
#include "engine/store.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "game/data/SceneName.h"
#include "game/mission/GameManager.h"
#include "game/mission/mission_hooks.h"
#include "game/modules.h"
#include "platform/fps/fps.h"

// ---- Allocation counter (whole program; read around the code under test) ----

namespace {
std::atomic<std::uint64_t> g_allocations{0};

// Out of line, so that the compiler never sees free() meet a pointer from operator new.
[[gnu::noinline]] void* counted_malloc(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void counted_free(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_malloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted_malloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_malloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kBusiestLevel = "10";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The game as the program runs it, with the mission scene set up at one level and the objective
// panel dismissed.
class MissionWorld {
public:
    explicit MissionWorld(const char* level) {
        world_ = &session_.world();
        if (error_ = app::render::bring_to_scene(session_, game::SceneName::Game, level, 0); !error_.empty()) return;
        manager_ = game::find_mission(*world_);
        if (manager_ == nullptr) {
            error_ = "no GameManager in the scene Game";
            return;
        }
        manager_->ObjectiveContinue();
        session_.driver().run(10);
    }

    /// Why the mission could not be set up; "" when it was.
    [[nodiscard]] const std::string& error() const { return error_; }
    engine::World& world() { return *world_; }
    engine::FrameDriver& driver() { return session_.driver(); }
    game::GameManager& manager() { return *manager_; }

    // Keeps the clock far from running out, so the mission never ends under the benchmark.
    void keep_clock_running() {
        if (manager_->timeLeft < 100.0f) manager_->timeLeft = 230.5f;
    }

    // The texts of the labels the per-frame step writes, to tell a frame that changed none.
    std::string labels() const {
        std::string out;
        for (const engine::Text* t :
             {manager_->levelTimeText.get(), manager_->bulletsAmmoCountText.get(), manager_->bulletsLeftCountText.get(),
              manager_->grenadeText.get(), manager_->healthpackText.get(), manager_->levelEnemyCountText.get()}) {
            out += t != nullptr ? t->text : std::string("-");
            out += '|';
        }
        return out;
    }

private:
    engine::Session session_{game::modules(), {}};
    engine::World* world_ = nullptr;
    game::GameManager* manager_ = nullptr;
    std::string error_;
};

// The floor: the same six numbers turned into text with std::to_chars into fixed buffers,
// "mm:ss " for the time and plain decimals for the rest.
struct LabelFloor {
    char time[24], enemies[16], ammo[16], left[16], grenades[16], packs[16];

    static char* two_digits(char* p, char* end, int v) {
        if (v >= 0 && v < 10) *p++ = '0';
        return std::to_chars(p, end, v).ptr;
    }
    void format(float time_left, int enemy_count, int ammo_count, int bullets_left, int grenade_count,
                int health_packs) {
        const int t = static_cast<int>(time_left);
        char* p = two_digits(time, time + sizeof time - 2, t / 60);
        *p++ = ':';
        p = two_digits(p, time + sizeof time - 1, t % 60);
        *p = ' ';
        two_digits(enemies, enemies + sizeof enemies, enemy_count);
        std::to_chars(ammo, ammo + sizeof ammo, ammo_count);
        std::to_chars(left, left + sizeof left, bullets_left);
        std::to_chars(grenades, grenades + sizeof grenades, grenade_count);
        std::to_chars(packs, packs + sizeof packs, health_packs);
    }
};

void BM_MissionFrameVsFormatting(benchmark::State& state) {
    MissionWorld mission(kBusiestLevel);
    if (!mission.error().empty()) {
        state.SkipWithError(mission.error().c_str());
        return;
    }
    engine::World& world = mission.world();
    engine::FrameDriver& driver = mission.driver();
    game::GameManager& manager = mission.manager();
    fps::WeaponSet* weapons = manager.weaponSet();
    fps::Weapon* grenade = manager.grenade ? manager.grenade->get<fps::Weapon>() : nullptr;
    if (weapons == nullptr || weapons->current() == nullptr || grenade == nullptr) {
        state.SkipWithError("level 10 starts without a weapon in hand or without grenades");
        return;
    }

    constexpr int kBatch = 200;
    LabelFloor floor{};
    double step_s = 0, floor_s = 0, tick_s = 0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        mission.keep_clock_running();
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) manager.update();
        step_s += seconds_since(t0);

        t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            // The same reads the step makes, so the floor pays for finding the numbers too.
            fps::Weapon* current = weapons->current();
            floor.format(manager.timeLeft, manager.levelEnemyCount, current->ammo, current->bulletsLeft, grenade->ammo,
                         world.store().get_int("UserHealthPack", 0));
            benchmark::DoNotOptimize(floor);
        }
        floor_s += seconds_since(t0);

        t0 = Clock::now();
        for (int i = 0; i < kBatch / 20; ++i) driver.frame();
        tick_s += seconds_since(t0);
        steps += kBatch;
    }
    const double step_ns = step_s * 1e9 / static_cast<double>(steps);
    const double floor_ns = floor_s * 1e9 / static_cast<double>(steps);
    const double tick_ns = tick_s * 1e9 / (static_cast<double>(steps) / 20.0);
    state.counters["ratio"] = floor_ns > 0 ? step_ns / floor_ns : 0;
    state.counters["step_ns"] = step_ns;
    state.counters["floor_ns"] = floor_ns;
    state.counters["tick_us"] = tick_ns / 1000.0;
    state.counters["tick_ratio"] = floor_ns > 0 ? tick_ns / floor_ns : 0;

    // Allocations of one frame in which no label changes: the controller's step alone, and the
    // whole frame around it. A frame where a second ticks over changes the time label; skip it.
    std::uint64_t step_allocations = 0, tick_allocations = 0;
    bool measured = false;
    for (int attempt = 0; attempt < 120 && !measured; ++attempt) {
        mission.keep_clock_running();
        const std::string before = mission.labels();
        const std::uint64_t a0 = g_allocations.load(std::memory_order_relaxed);
        driver.frame();
        const std::uint64_t a1 = g_allocations.load(std::memory_order_relaxed);
        manager.update();
        const std::uint64_t a2 = g_allocations.load(std::memory_order_relaxed);
        if (mission.labels() != before) continue;
        tick_allocations = a1 - a0;
        step_allocations = a2 - a1;
        measured = true;
    }
    if (!measured) {
        state.SkipWithError("every frame changed a label");
        return;
    }
    state.counters["step_allocs"] = static_cast<double>(step_allocations);
    state.counters["tick_allocs"] = static_cast<double>(tick_allocations);
}
BENCHMARK(BM_MissionFrameVsFormatting)->MinTime(1.0);

// A mission from the first scene to the complete screen, as a scenario script plays it.
void BM_ScriptedMission(benchmark::State& state) {
    constexpr double kPlaySeconds = 30.0;  // before the last enemy falls
    constexpr double kAfterSeconds = 2.5;  // the complete screen comes 2 s after the last kill
    std::ostringstream script;
    script << "store string LevelToPlay \"" << kBusiestLevel << "\"\n"
           << "start-at Game\n"
           << "tap Canvas/LevelObjective/Panel/ContinueButton\n"
           << "wait " << kPlaySeconds << "\n"
           << "kill-all head\n"
           << "wait " << kAfterSeconds << "\n"
           << "expect-active Canvas/LevelComplete true\n"
           << "expect-log \"闯关成功=================\"\n";
    const std::string text = script.str();
    // start-at runs two frames (the first scene's, then the switch); waits run whole frames.
    const double frames =
        2.0 + std::llround(kPlaySeconds / engine::kFrameStep) + std::llround(kAfterSeconds / engine::kFrameStep);
    const double simulated_per_run = frames * engine::kFrameStep;

    engine::ScriptOptions options;
    options.modules = game::modules();
    const engine::ScriptCommands commands = engine::script_commands(options.modules);
    double wall = 0;
    std::uint64_t runs = 0;
    for (auto _ : state) {
        std::ostringstream out;
        const auto t0 = Clock::now();
        const engine::Tally tally = engine::run_script("mission_bench", text, options, commands, out);
        wall += seconds_since(t0);
        ++runs;
        if (tally.failed != 0) {
            state.SkipWithError(("the scripted mission did not run: " + out.str()).c_str());
            return;
        }
    }
    state.counters["sim_s_per_wall_s"] = wall > 0 ? simulated_per_run * static_cast<double>(runs) / wall : 0;
    state.counters["sim_s_per_run"] = simulated_per_run;
}
BENCHMARK(BM_ScriptedMission)->Unit(benchmark::kMillisecond);

}  // namespace
