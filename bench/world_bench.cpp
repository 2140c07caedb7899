// Building and destroying a world is linear in its objects: a scene of 1,000,000 top-level
// objects is loaded and torn down against one of 100,000, timed in alternation within one run.
// The "ratio" counter is the larger scene's time over the smaller's; linear work keeps it near
// 10 (a little above where the larger scene no longer reuses the pages the smaller one warmed),
// and a walk over the roots per root would put it near 100.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

namespace fs = std::filesystem;

// An assets folder of its own holding scenes/Roots<N>.json with N empty top-level objects.
// The objects are as small as a scene file allows, so that a million fit in the file limit.
class RootScenes {
public:
    RootScenes() : dir_(fs::temp_directory_path() / ("sortie_world_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "scenes");
    }
    ~RootScenes() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    RootScenes(const RootScenes&) = delete;
    RootScenes& operator=(const RootScenes&) = delete;

    std::string write(int count) {
        const std::string name = "Roots" + std::to_string(count);
        std::ofstream out(dir_ / "scenes" / (name + ".json"));
        out << "{\"objects\":[";
        for (int i = 0; i < count; ++i) out << (i == 0 ? "" : ",") << "{\"name\":\"o\"}";
        out << "]}";
        return name;
    }
    [[nodiscard]] const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Loads `scene` into a fresh world and destroys the world; false when the load failed.
bool build_and_tear_down(const fs::path& assets, const std::string& scene, std::size_t expected) {
    engine::ComponentRegistry registry;
    engine::Store store;
    engine::Log log{engine::Log::null_sink()};
    auto world = std::make_unique<engine::World>(registry, store, log, engine::WorldOptions{.assets = assets});
    if (!world->load_scene_now(scene).empty()) return false;
    const bool complete = world->roots().size() == expected;
    world.reset();
    return complete;
}

void BM_BuildAndTearDownMillionRoots_VsHundredThousand(benchmark::State& state) {
    constexpr int kSmall = 100'000;
    constexpr int kLarge = 1'000'000;
    RootScenes scenes;
    const std::string small = scenes.write(kSmall);
    const std::string large = scenes.write(kLarge);
    using clock = std::chrono::steady_clock;
    clock::duration small_time{};
    clock::duration large_time{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        const bool small_ok = build_and_tear_down(scenes.dir(), small, kSmall);
        const auto t1 = clock::now();
        const bool large_ok = build_and_tear_down(scenes.dir(), large, kLarge);
        const auto t2 = clock::now();
        if (!small_ok || !large_ok) {
            state.SkipWithError("a scene did not load whole");
            return;
        }
        small_time += t1 - t0;
        large_time += t2 - t1;
    }
    const auto ms = [&](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["ratio"] = ms(large_time) / ms(small_time);
    state.counters["small_ms"] = ms(small_time);
    state.counters["large_ms"] = ms(large_time);
}
BENCHMARK(BM_BuildAndTearDownMillionRoots_VsHundredThousand)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
